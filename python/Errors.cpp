// Component exceptions as Python exceptions, messages unchanged.
#include "Errors.h"

#include <Tarquel/TarquelErrors.h>

#include <cstring>

namespace tarquel::python {

namespace py = pybind11;

namespace {

// The classes live as long as the interpreter; the module keeps a reference.
PyObject* ErrorClass = nullptr;
// Strong references taken by take(), never released, so PyErr_SetString can use them at any time.
PyObject* KeyErrorClass = nullptr;
PyObject* InputErrorClass = nullptr;
PyObject* ConvertErrorClass = nullptr;
PyObject* FileErrorFactory = nullptr;

// With a nonzero errno the factory gets the message, errno and file name; otherwise only the
// message. The factory's result decides the class that is raised.
void set_file_error(const std::string& Message, int Errno, py::handle FileName) {
    const py::object Factory = py::reinterpret_borrow<py::object>(FileErrorFactory);
    const py::object Err = Errno != 0 ? Factory(Message, Errno, FileName) : Factory(Message);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(Err.ptr())), Err.ptr());
}

// Catch clauses are tried in order, so a derived class must precede its base. An exception
// matching none escapes, leaving it to pybind11's other translators. A null P sets nothing.
void translate(std::exception_ptr P) {
    try {
        if (P) std::rethrow_exception(P);
    } catch (const EKeyError& E) {
        PyErr_SetString(KeyErrorClass, E.what());
    } catch (const EFileError& E) {
        set_file_error(E.what(), 0, py::none());
    } catch (const EInputError& E) {
        PyErr_SetString(InputErrorClass, E.what());
    } catch (const EConvertError& E) {
        PyErr_SetString(ConvertErrorClass, E.what());
    } catch (const EInOutError& E) {
        // OSError(errno, text) picks the matching subclass, for instance
        // FileNotFoundError or PermissionError.
        const py::tuple Args = py::make_tuple(E.ErrorCode(), E.Message());
        PyErr_SetObject(PyExc_OSError, Args.ptr());
    } catch (const Exception& E) {
        PyErr_SetString(ErrorClass, E.what());
    }
}

// Gets the attribute, exposes it on M under the same name, and hands back a reference kept for the
// interpreter's lifetime.
PyObject* take(const py::module_& From, py::module_& M, const char* Name) {
    py::object Obj = From.attr(Name);
    M.add_object(Name, Obj);
    return Obj.release().ptr();
}

} // namespace

void register_errors(py::module_& M) {
    // A failed import raises here, so the module fails to load instead of leaving null classes.
    const py::module_ Classes = py::module_::import("tarquel._errors");
    ErrorClass = take(Classes, M, "Error");
    KeyErrorClass = take(Classes, M, "TarquelKeyError");
    InputErrorClass = take(Classes, M, "InputError");
    ConvertErrorClass = take(Classes, M, "ConvertError");
    // FileError is exposed only by name; instances come from the file_error factory.
    take(Classes, M, "FileError");
    FileErrorFactory = py::object(Classes.attr("file_error")).release().ptr();
    py::register_exception_translator(translate);
}

void raise_with_note(std::exception_ptr P, const std::string& Note) {
    translate(P);
    py::error_already_set Raised;
    // The note is added only where the exception has add_note; otherwise it is raised without one.
    if (py::hasattr(Raised.value(), "add_note")) Raised.value().attr("add_note")(Note);
    throw Raised;
}

void raise_file_error(const std::string& Message, int Errno, py::handle FileName) {
    set_file_error(Message, Errno, FileName);
    throw py::error_already_set();
}

void raise_os_error(int Errno, py::handle FileName) {
    // PyErr_SetFromErrnoWithFilenameObject reads errno, so it is set first; the resulting OSError
    // subclass carries the system's text and the file name.
    errno = Errno;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, FileName.ptr());
    throw py::error_already_set();
}

} // namespace tarquel::python
