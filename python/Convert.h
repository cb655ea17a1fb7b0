// Conversions between Python objects and the component's byte strings, and
// the names of the two modes as the Python API spells them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include <Tarquel/TarquelTypes.h>

namespace tarquel::python {

namespace py = pybind11;

/// A byte string taken from a Python argument (see to_bytes). Its bytes are
/// wiped when it goes, since keys, IVs and plaintexts pass through it.
struct ByteArg {
    std::string Data;
    ByteArg() = default;
    explicit ByteArg(std::string D) : Data(std::move(D)) {}
    ByteArg(const ByteArg&) = default;
    ByteArg& operator=(const ByteArg&) = default;
    ~ByteArg();
};

/// A string result: `str` when it is the component's printable text, `bytes`
/// otherwise.
struct TextOrBytes {
    std::string Data;
    bool IsText = false;
};

/// The bytes of `Obj` (str as UTF-8, or a bytes-like object); TypeError
/// naming the argument `What` and the type given, never the value, for
/// anything else.
std::string to_bytes(py::handle Obj, const char* What);
/// The name of the type of `Obj`, for error texts that must not show values.
std::string type_name(py::handle Obj);
/// `Data` as a Python str (printable text, all ASCII) or bytes.
py::object from_bytes(const std::string& Data, bool AsText);

/// In string mode "normal" a ciphertext is raw bytes: a str there is almost
/// certainly printable text given to the wrong object, so it is refused
/// with TypeError.
void check_ciphertext_type(bool FromText, TStringMode Mode);

/// The text of `Obj`; TypeError naming the argument `What` and the type
/// given for anything but str.
std::string to_name(py::handle Obj, const char* What);

/// "ecb", "cbc", "cfb", "ofb" in any case; ValueError for any other name.
TCipherMode cipher_mode_from_name(std::string_view Name);
std::string cipher_mode_name(TCipherMode Mode);
/// "encode", "normal" in any case; ValueError for any other name.
TStringMode string_mode_from_name(std::string_view Name);
std::string string_mode_name(TStringMode Mode);

} // namespace tarquel::python

namespace pybind11::detail {

template <> struct type_caster<tarquel::python::TextOrBytes> {
    PYBIND11_TYPE_CASTER(tarquel::python::TextOrBytes, const_name("Union[str, bytes]"));
    static handle cast(const tarquel::python::TextOrBytes& Src, return_value_policy, handle);
};

} // namespace pybind11::detail
