// encrypt_strings and decrypt_strings: a whole column in one call, processed
// without the interpreter lock.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"
#include "Signals.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Copies every item of `Items` into a byte string, under the interpreter
// lock; None stays none. In "normal" mode a str is refused where a
// ciphertext is expected.
std::vector<TItem> collect(const py::handle Items, bool Ciphertexts, TStringMode Mode) {
    if (PyUnicode_Check(Items.ptr()) || PyBytes_Check(Items.ptr()) || PyByteArray_Check(Items.ptr()))
        throw py::type_error("items must be an iterable of strings, not " + type_name(Items));
    const py::iterator It = py::iter(Items); // TypeError naming the type when not iterable
    std::vector<TItem> Out;
    const Py_ssize_t Hint = PyObject_LengthHint(Items.ptr(), 0);
    if (Hint > 0) Out.reserve(static_cast<std::size_t>(Hint));
    for (py::handle Item : It) {
        if (Item.is_none()) {
            Out.emplace_back();
            continue;
        }
        const std::string Name = "item " + std::to_string(Out.size());
        if (Ciphertexts && PyUnicode_Check(Item.ptr()) && Mode == smNormal)
            throw py::type_error(Name + ": in string_mode \"normal\" a ciphertext is bytes, not str");
        if (!PyUnicode_Check(Item.ptr()) && !PyObject_CheckBuffer(Item.ptr()))
            throw py::type_error(Name + " must be bytes, str or None, not " + type_name(Item));
        Out.emplace_back(to_bytes(Item, Name.c_str()));
    }
    return Out;
}

py::list to_list(const std::vector<TItem>& Items, bool AsText) {
    py::list Out(Items.size());
    for (std::size_t I = 0; I < Items.size(); ++I) {
        PyObject* Obj = Items[I] ? from_bytes(*Items[I], AsText).release().ptr() : py::none().release().ptr();
        PyList_SET_ITEM(Out.ptr(), static_cast<Py_ssize_t>(I), Obj);
    }
    return Out;
}

bool keep_going(const py::handle Errors) {
    const std::string Name = to_name(Errors, "errors");
    if (Name == "raise") return false;
    if (Name == "none") return true;
    throw py::value_error("errors must be \"raise\" or \"none\"");
}

py::list run_bulk(PyTarquel& Self, const py::handle Items, const py::handle ResetIV, const py::handle Errors,
                  bool Encrypt) {
    if (!PyBool_Check(ResetIV.ptr())) throw py::type_error("reset_iv must be bool, not " + type_name(ResetIV));
    const bool Reset = ResetIV.ptr() == Py_True;
    const bool KeepGoing = keep_going(Errors);
    auto Lease = Self.Use();
    const TStringMode Mode = Lease->GetStringMode();
    std::vector<TItem> Data = collect(Items, !Encrypt, Mode);
    std::size_t Done = 0;
    try {
        py::gil_scoped_release Unlocked;
        TSignalCheck Signals;
        if (Encrypt)
            Self.EncryptStrings(Data, Reset, KeepGoing, Done, Signals);
        else
            Self.DecryptStrings(Data, Reset, KeepGoing, Done, Signals);
    } catch (const Exception&) {
        raise_with_note(std::current_exception(), "at item " + std::to_string(Done) + " (counting from 0)");
    }
    return to_list(Data, Encrypt && Mode == smEncode);
}

} // namespace

void bind_bulk(CoreClass& C) {
    C.def("encrypt_strings", [](py::handle Self, py::handle Items, py::handle ResetIV, py::handle Errors) {
        return run_bulk(self_of(Self), Items, ResetIV, Errors, true);
    });
    C.def("decrypt_strings", [](py::handle Self, py::handle Items, py::handle ResetIV, py::handle Errors) {
        return run_bulk(self_of(Self), Items, ResetIV, Errors, false);
    });
}

} // namespace tarquel::python
