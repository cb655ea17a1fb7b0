// encrypt_strings and decrypt_strings: a whole column in one call, processed
// without the interpreter lock.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Copies every item of `Items` into a byte string, under the interpreter
// lock; in "normal" mode a str is refused where a ciphertext is expected.
std::vector<std::string> collect(const py::iterable& Items, bool Ciphertexts, TStringMode Mode) {
    std::vector<std::string> Out;
    const Py_ssize_t Hint = PyObject_LengthHint(Items.ptr(), 0);
    if (Hint > 0) Out.reserve(static_cast<std::size_t>(Hint));
    for (py::handle Item : Items) {
        if (Ciphertexts) check_ciphertext_type(PyUnicode_Check(Item.ptr()), Mode);
        Out.push_back(to_bytes(Item, "each item"));
    }
    return Out;
}

py::list to_list(const std::vector<std::string>& Items, bool AsText) {
    py::list Out(Items.size());
    for (std::size_t I = 0; I < Items.size(); ++I)
        PyList_SET_ITEM(Out.ptr(), static_cast<Py_ssize_t>(I), from_bytes(Items[I], AsText).release().ptr());
    return Out;
}

template <class Fn> py::list run_bulk(PyTarquel& Self, const py::iterable& Items, bool Encrypt, Fn&& Work) {
    auto Lease = Self.Use();
    const TStringMode Mode = Lease->GetStringMode();
    std::vector<std::string> Data = collect(Items, !Encrypt, Mode);
    std::size_t Done = 0;
    try {
        py::gil_scoped_release Unlocked;
        Work(Data, Done);
    } catch (const Exception&) {
        raise_with_note(std::current_exception(), "at item " + std::to_string(Done) + " (counting from 0)");
    }
    return to_list(Data, Encrypt && Mode == smEncode);
}

constexpr const char* kEncryptStringsDoc = R"(Encrypts every string of an iterable; returns a list.

Each item is encrypted as by encrypt_string (bytes, or str taken as UTF-8),
to printable text (str) in string_mode "encode" and raw bytes in "normal".
With reset_iv (the default) the IV last given to load_iv is loaded again
before each item, so each ciphertext stands alone; with reset_iv=False the
items form one chained message. The interpreter lock is released while the
items are processed. An error names the failing item in a note.)";

constexpr const char* kDecryptStringsDoc = R"(Decrypts every string of an iterable; returns a list of bytes.

The counterpart of encrypt_strings: each item is decrypted as by
decrypt_string, with the IV loaded again before each item unless
reset_iv=False. One call handles a whole column of a million strings, with
the interpreter lock released while they are processed. An error names the
failing item in a note; its message is the component's.)";

} // namespace

void bind_bulk(TarquelClass& C) {
    C.def(
        "encrypt_strings",
        [](PyTarquel& Self, const py::iterable& Items, bool ResetIV) {
            return run_bulk(Self, Items, true, [&](std::vector<std::string>& Data, std::size_t& Done) {
                Self.EncryptStrings(Data, ResetIV, Done);
            });
        },
        py::arg("items"), py::arg("reset_iv") = true, kEncryptStringsDoc);
    C.def(
        "decrypt_strings",
        [](PyTarquel& Self, const py::iterable& Items, bool ResetIV) {
            return run_bulk(Self, Items, false, [&](std::vector<std::string>& Data, std::size_t& Done) {
                Self.DecryptStrings(Data, ResetIV, Done);
            });
        },
        py::arg("items"), py::arg("reset_iv") = true, kDecryptStringsDoc);
}

} // namespace tarquel::python
