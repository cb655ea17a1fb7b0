// Component exceptions as Python exceptions, messages unchanged.
#include "Errors.h"

#include <Tarquel/TarquelErrors.h>

namespace tarquel::python {

namespace py = pybind11;

namespace {

// The classes live as long as the interpreter; the module keeps a reference.
PyObject* ErrorClass = nullptr;
PyObject* KeyErrorClass = nullptr;
PyObject* FileErrorClass = nullptr;
PyObject* InputErrorClass = nullptr;
PyObject* ConvertErrorClass = nullptr;

PyObject* add_class(py::module_& M, const char* Name, PyObject* Base, const char* Doc) {
    const std::string Qualified = std::string("tarquel.") + Name;
    PyObject* Class = PyErr_NewExceptionWithDoc(Qualified.c_str(), Doc, Base, nullptr);
    if (Class == nullptr) throw py::error_already_set();
    M.add_object(Name, py::handle(Class));
    return Class;
}

void translate(std::exception_ptr P) {
    try {
        if (P) std::rethrow_exception(P);
    } catch (const EKeyError& E) {
        PyErr_SetString(KeyErrorClass, E.what());
    } catch (const EFileError& E) {
        PyErr_SetString(FileErrorClass, E.what());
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

} // namespace

void register_errors(py::module_& M) {
    ErrorClass = add_class(M, "Error", PyExc_Exception, "Base of every error the Tarquel component raises.");
    KeyErrorClass = add_class(M, "TarquelKeyError", ErrorClass,
                              "Key or IV missing or of a bad length, or a CBC-MAC asked for outside CBC mode.");
    FileErrorClass = add_class(M, "FileError", ErrorClass, "A file could not be opened, created or written.");
    InputErrorClass =
        add_class(M, "InputError", ErrorClass, "Input data that cannot be a ciphertext of this component.");
    ConvertErrorClass =
        add_class(M, "ConvertError", ErrorClass, "A character outside the alphabet of the printable text.");
    py::register_exception_translator(translate);
}

void raise_with_note(std::exception_ptr P, const std::string& Note) {
    translate(P);
    py::error_already_set Raised;
    if (py::hasattr(Raised.value(), "add_note")) Raised.value().attr("add_note")(Note);
    throw Raised;
}

} // namespace tarquel::python
