// The parts of the compiled core tarquel._tarquel, each bound by one
// function. The package's Python layer (tarquel/__init__.py) gives the
// public names, keyword arguments and documentation; the core takes its
// arguments in a fixed order and checks each one's type itself, so that an
// error names the argument and its type and never shows a value.
#pragma once

#include <pybind11/pybind11.h>

#include "PyTarquel.h"

namespace tarquel::python {

using CoreClass = pybind11::class_<PyTarquel>;

/// The object behind `Self`; TypeError when its constructor never ran (an
/// object made by __new__ alone) or when it is no core at all.
PyTarquel& self_of(pybind11::handle Self);

/// Loads `IV` into the leased component unless it is None.
void load_iv_unless_none(PyTarquel& Self, pybind11::handle IV);

/// Construction, the modes, key and IV, blocks, strings, CBC-MAC and burn.
void bind_component(CoreClass& C);
/// encrypt_strings and decrypt_strings.
void bind_bulk(CoreClass& C);
/// Files (by descriptor) and file objects, seekable or not.
void bind_files(CoreClass& C);
/// The Stream class and Core.encryptor/decryptor: data in pieces.
void bind_streams(pybind11::module_& M, CoreClass& C);
/// encode and decode, the printable text as module functions.
void bind_text(pybind11::module_& M);
/// identify: the mode, form and IV that wrote a set of values.
void bind_identify(pybind11::module_& M);

} // namespace tarquel::python
