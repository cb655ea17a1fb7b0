// The parts of the module, each bound by one function.
#pragma once

#include <pybind11/pybind11.h>

#include "PyTarquel.h"

namespace tarquel::python {

using TarquelClass = pybind11::class_<PyTarquel>;

/// Construction, the two modes, key and IV, blocks, strings, CBC-MAC, Burn
/// and the version.
void bind_component(TarquelClass& C);
/// encrypt_strings and decrypt_strings.
void bind_bulk(TarquelClass& C);
/// encrypt_file, decrypt_file, encrypt_stream and decrypt_stream.
void bind_files(TarquelClass& C);
/// encode and decode, the printable text as module functions.
void bind_text(pybind11::module_& M);

} // namespace tarquel::python
