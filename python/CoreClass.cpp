// The core of tarquel.Tarquel: construction, the modes, key and IV, blocks,
// strings, the CBC-MAC and burn.
#include <algorithm>
#include <memory>

#include "Bindings.h"
#include "Convert.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Goes through a ByteArg, so the copy of the caller's bytes is wiped on return and on the
// ValueError. A str counts in UTF-8 bytes: "abcdefgé" is 8 characters but 9 bytes, so it is
// refused with "a block has 8 bytes, not 9".
TBlock to_block(py::handle Obj) {
    ByteArg Block(to_bytes(Obj, "block"));
    if (Block.Data.size() != 8) throw py::value_error("a block has 8 bytes, not " + std::to_string(Block.Data.size()));
    TBlock Out;
    std::copy_n(Block.Data.begin(), 8, Out.begin());
    return Out;
}

py::bytes block_bytes(const TBlock& Block) {
    return {reinterpret_cast<const char*>(Block.data()), Block.size()};
}

// Only a real bool passes. 1, 0 or None raise TypeError naming the argument, so no truthiness
// conversion ever happens.
bool to_flag(py::handle Obj, const char* What) {
    if (!PyBool_Check(Obj.ptr())) throw py::type_error(std::string(What) + " must be bool, not " + type_name(Obj));
    return Obj.ptr() == Py_True;
}

} // namespace

// The isinstance check comes first, so a foreign object never reaches the instance cast below.
PyTarquel& self_of(py::handle Self) {
    if (!py::isinstance<PyTarquel>(Self)) throw py::type_error("not a tarquel core object");
    auto* Inst = reinterpret_cast<py::detail::instance*>(Self.ptr());
    // With throw_if_missing false, a missing value slot comes back empty and is refused by the
    // check below, not by an error from pybind11.
    auto VH = Inst->get_value_and_holder(py::detail::get_type_info(typeid(PyTarquel)), false);
    // pybind11 would hand out the storage of an object whose constructor
    // never ran (made by __new__ alone); its methods must raise instead.
    if (!VH.holder_constructed() || VH.value_ptr() == nullptr)
        throw py::type_error("this Tarquel object was never initialised: create it by calling Tarquel(...)");
    return *static_cast<PyTarquel*>(VH.value_ptr());
}

void load_iv_unless_none(PyTarquel& Self, py::handle IV) {
    // A temporary ByteArg holds the IV bytes and wipes them once LoadIV returns. None leaves
    // whatever IV the component already holds.
    if (!IV.is_none()) Self.LoadIV(ByteArg(to_bytes(IV, "iv")).Data);
}

void bind_component(CoreClass& C) {
    // Each argument is converted inside the factory, so a bad mode name or a non-bool raises
    // before any PyTarquel is made. Names are lowercased by to_name, so "CBC" and "cbc" give the
    // same mode.
    C.def(py::init([](py::handle Mode, py::handle StringMode, py::handle Strict) {
        return std::make_unique<PyTarquel>(cipher_mode_from_name(to_name(Mode, "mode")),
                                           string_mode_from_name(to_name(StringMode, "string_mode")),
                                           to_flag(Strict, "strict_padding"));
    }));

    C.def("get_mode", [](py::handle Self) { return cipher_mode_name(self_of(Self).Use()->GetCipherMode()); });
    C.def("set_mode", [](py::handle Self, py::handle Name) {
        // The name is checked before the lease is taken, so a bad name raises without touching the
        // component.
        const TCipherMode Mode = cipher_mode_from_name(to_name(Name, "mode"));
        self_of(Self).Use()->SetCipherMode(Mode);
    });
    C.def("get_string_mode", [](py::handle Self) { return string_mode_name(self_of(Self).Use()->GetStringMode()); });
    C.def("set_string_mode", [](py::handle Self, py::handle Name) {
        const TStringMode Mode = string_mode_from_name(to_name(Name, "string_mode"));
        self_of(Self).Use()->SetStringMode(Mode);
    });
    C.def("get_strict_padding", [](py::handle Self) { return self_of(Self).Use()->GetStrictPadding(); });
    C.def("set_strict_padding", [](py::handle Self, py::handle Value) {
        const bool Strict = to_flag(Value, "strict_padding");
        self_of(Self).Use()->SetStrictPadding(Strict);
    });
    C.def("key_loaded", [](py::handle Self) { return self_of(Self).Use()->KeyLoaded(); });
    C.def("iv_loaded", [](py::handle Self) { return self_of(Self).Use()->IVLoaded(); });
    C.def("check_keys", [](py::handle Self) { self_of(Self).Use()->CheckKeys(); });
    C.def("busy", [](py::handle Self) { return self_of(Self).Busy(); });

    C.def("initialise", [](py::handle Self, py::handle Key) {
        // The key stays in a ByteArg and is wiped when the lambda returns, whether
        // InitialiseString succeeds or throws.
        const ByteArg K(to_bytes(Key, "key"));
        self_of(Self).Use()->InitialiseString(K.Data);
    });
    C.def("load_iv", [](py::handle Self, py::handle IV) {
        auto& T = self_of(Self);
        const ByteArg V(to_bytes(IV, "iv"));
        // The lease is held only to cover T.LoadIV. The IV was converted first, so a bad argument
        // raises before the lease is taken.
        auto Lease = T.Use();
        T.LoadIV(V.Data);
    });
    C.def("burn", [](py::handle Self) {
        auto& T = self_of(Self);
        auto Lease = T.Use();
        T.Burn();
    });

    // The block is converted and length-checked before the lease. A given IV is loaded under that
    // same lease, so the block is processed from it, and the result overwrites the local copy in
    // place.
    C.def("encrypt_block", [](py::handle Self, py::handle Block, py::handle IV) {
        auto& T = self_of(Self);
        TBlock Out = to_block(Block);
        auto Lease = T.Use();
        load_iv_unless_none(T, IV);
        Lease->EncryptBlock(Out, Out);
        return block_bytes(Out);
    });
    C.def("decrypt_block", [](py::handle Self, py::handle Block, py::handle IV) {
        auto& T = self_of(Self);
        TBlock Out = to_block(Block);
        auto Lease = T.Use();
        load_iv_unless_none(T, IV);
        Lease->DecryptBlock(Out, Out);
        return block_bytes(Out);
    });

    C.def("encrypt_string", [](py::handle Self, py::handle Data, py::handle IV) {
        auto& T = self_of(Self);
        const ByteArg In(to_bytes(Data, "data"));
        auto Lease = T.Use();
        load_iv_unless_none(T, IV);
        // With string mode "encode" the ciphertext comes back as str (printable text); in "normal"
        // it comes back as bytes.
        return TextOrBytes{Lease->EncryptString(In.Data), Lease->GetStringMode() == smEncode};
    });
    C.def("decrypt_string", [](py::handle Self, py::handle Data, py::handle IV) {
        auto& T = self_of(Self);
        ByteArg In(to_bytes(Data, "data"));
        auto Lease = T.Use();
        // A str ciphertext in mode "normal" raises here, before the IV is loaded, so a refused
        // call leaves the loaded IV as it was.
        check_ciphertext_type(PyUnicode_Check(Data.ptr()), Lease->GetStringMode());
        load_iv_unless_none(T, IV);
        // The plaintext copy is wiped after py::bytes has made its own object from it.
        const ByteArg Out(Lease->DecryptString(In.Data));
        return py::bytes(Out.Data);
    });

    C.def("cbc_mac", [](py::handle Self) {
        std::string MAC;
        self_of(Self).Use()->CBCMACString(MAC);
        return MAC;
    });
    C.def("cbc_mac_bytes", [](py::handle Self) {
        // The MAC block starts zeroed and is filled by CBCMACBlock; cbc_mac returns the string
        // form through pybind11's std::string conversion.
        TBlock MAC{};
        self_of(Self).Use()->CBCMACBlock(MAC);
        return block_bytes(MAC);
    });
}

} // namespace tarquel::python
