// The module's exception classes and the translation of the component's
// exceptions into them.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

namespace tarquel::python {

/// Adds Error, TarquelKeyError, FileError, InputError and ConvertError to
/// `M` and registers the translation: each component exception becomes the
/// Python class of the same meaning with the same message, the runtime's
/// input/output error becomes OSError with its errno.
void register_errors(pybind11::module_& M);

/// Raises the Python form of the component exception `P` with `Note` added
/// to it (shown below the message in a traceback; the message itself stays
/// the component's).
[[noreturn]] void raise_with_note(std::exception_ptr P, const std::string& Note);

} // namespace tarquel::python
