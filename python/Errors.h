// The package's exception classes (tarquel/_errors.py) and the translation
// of the component's exceptions into them.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

namespace tarquel::python {

/// Looks up the classes in tarquel._errors and registers the translation:
/// each component exception becomes the Python class of the same meaning
/// with the same message, the runtime's input/output error becomes OSError
/// with its errno.
void register_errors(pybind11::module_& M);

/// Raises the Python form of the component exception `P` with `Note` added
/// to it (shown below the message in a traceback; the message itself stays
/// the component's).
[[noreturn]] void raise_with_note(std::exception_ptr P, const std::string& Note);

/// Raises tarquel.FileError (of the subclass matching `Errno`, when not 0)
/// with the component's `Message`, naming `FileName`.
[[noreturn]] void raise_file_error(const std::string& Message, int Errno, pybind11::handle FileName);

/// Raises OSError for the system error `Errno` on `FileName`.
[[noreturn]] void raise_os_error(int Errno, pybind11::handle FileName);

} // namespace tarquel::python
