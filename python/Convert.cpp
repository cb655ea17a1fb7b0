// Python objects to byte strings and back, and the mode names.
#include "Convert.h"

#include <Tarquel/ModeNames.h>
#include <Tarquel/SecureWipe.h>

#include <optional>

namespace tarquel::python {

namespace {

/// The UTF-8 bytes of a str, or nothing for one that has none (a lone
/// surrogate, as os.environ gives for a byte that is not UTF-8). Python's
/// own UnicodeEncodeError would carry the whole string, a key perhaps, in
/// its text and its `object`: it is dropped here, and the caller raises an
/// error that names no character.
std::optional<std::string_view> utf8_of(py::handle Obj) {
    Py_ssize_t Len = 0;
    const char* Data = PyUnicode_AsUTF8AndSize(Obj.ptr(), &Len);
    if (Data == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string_view(Data, static_cast<std::size_t>(Len));
}

[[noreturn]] void refuse_unencodable(const char* What) {
    throw py::value_error(std::string(What) +
                          " is a str that has no UTF-8 form (it holds a lone surrogate, as os.environ gives for "
                          "bytes that are not UTF-8); pass bytes, for example os.environb");
}

// Takes the bytes of a str (as UTF-8) or of a bytes-like object; false for
// anything else.
bool take_bytes(py::handle Obj, std::string& Out, const char* What) {
    if (PyUnicode_Check(Obj.ptr())) {
        const std::optional<std::string_view> Data = utf8_of(Obj);
        if (!Data) refuse_unencodable(What);
        Out.assign(*Data);
        return true;
    }
    if (PyBytes_Check(Obj.ptr())) {
        Out.assign(PyBytes_AS_STRING(Obj.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(Obj.ptr())));
        return true;
    }
    if (PyObject_CheckBuffer(Obj.ptr())) {
        Py_buffer View;
        if (PyObject_GetBuffer(Obj.ptr(), &View, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            return false;
        }
        Out.assign(static_cast<const char*>(View.buf), static_cast<std::size_t>(View.len));
        PyBuffer_Release(&View);
        return true;
    }
    return false;
}

} // namespace

ByteArg::~ByteArg() {
    SecureWipe(Data.data(), Data.size());
}

std::string type_name(py::handle Obj) {
    return py::str(py::type::handle_of(Obj).attr("__name__"));
}

std::string to_bytes(py::handle Obj, const char* What) {
    std::string Out;
    if (!take_bytes(Obj, Out, What))
        throw py::type_error(std::string(What) + " must be bytes or str, not " + type_name(Obj));
    return Out;
}

std::string to_name(py::handle Obj, const char* What) {
    if (!PyUnicode_Check(Obj.ptr())) throw py::type_error(std::string(What) + " must be str, not " + type_name(Obj));
    const std::optional<std::string_view> Text = utf8_of(Obj);
    if (!Text) refuse_unencodable(What);
    std::string Name(*Text);
    for (char& C : Name)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return Name;
}

py::object from_bytes(const std::string& Data, bool AsText) {
    const auto Len = static_cast<Py_ssize_t>(Data.size());
    PyObject* Obj =
        AsText ? PyUnicode_DecodeASCII(Data.data(), Len, "strict") : PyBytes_FromStringAndSize(Data.data(), Len);
    if (Obj == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(Obj);
}

void check_ciphertext_type(bool FromText, TStringMode Mode) {
    if (FromText && Mode == smNormal) throw py::type_error("in string_mode \"normal\" a ciphertext is bytes, not str");
}

TCipherMode cipher_mode_from_name(std::string_view Name) {
    if (const std::optional<TCipherMode> Mode = CipherModeFromName(Name)) return *Mode;
    throw py::value_error("mode must be \"ecb\", \"cbc\", \"cfb\" or \"ofb\" (in any case)");
}

std::string cipher_mode_name(TCipherMode Mode) {
    return CipherModeName(Mode);
}

TStringMode string_mode_from_name(std::string_view Name) {
    if (Name == "encode") return smEncode;
    if (Name == "normal") return smNormal;
    throw py::value_error("string_mode must be \"encode\" or \"normal\" (in any case)");
}

std::string string_mode_name(TStringMode Mode) {
    return Mode == smNormal ? "normal" : "encode";
}

} // namespace tarquel::python

namespace pybind11::detail {

handle type_caster<tarquel::python::TextOrBytes>::cast(const tarquel::python::TextOrBytes& Src, return_value_policy,
                                                       handle) {
    return tarquel::python::from_bytes(Src.Data, Src.IsText).release();
}

} // namespace pybind11::detail
