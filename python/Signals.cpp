// The signal check between pieces of work.
#include "Signals.h"

#include <pybind11/pybind11.h>

namespace tarquel::python {

void check_signals_unlocked() {
    pybind11::gil_scoped_acquire Gil;
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

TSignalCancel::~TSignalCancel() {
    // References kept by Check and never handed back by Raise are dropped here; Py_XDECREF skips
    // the null ones.
    Py_XDECREF(static_cast<PyObject*>(FType));
    Py_XDECREF(static_cast<PyObject*>(FValue));
    Py_XDECREF(static_cast<PyObject*>(FTrace));
}

std::function<bool()> TSignalCancel::Hook() {
    return [this] { return Check(); };
}

bool TSignalCancel::Check() {
    // Once a handler has raised, the answer stays true without asking again, so the kept exception
    // is not replaced.
    if (Raised()) return true;
    if (!FCheck.Due()) return false;
    pybind11::gil_scoped_acquire Gil;
    if (PyErr_CheckSignals() == 0) return false;
    PyObject *Type = nullptr, *Value = nullptr, *Trace = nullptr;
    // The fetch takes the exception out of the interpreter, so none is left pending when the lock
    // goes back.
    PyErr_Fetch(&Type, &Value, &Trace);
    FType = Type;
    FValue = Value;
    FTrace = Trace;
    return true;
}

void TSignalCancel::Raise() {
    PyErr_Restore(static_cast<PyObject*>(FType), static_cast<PyObject*>(FValue), static_cast<PyObject*>(FTrace));
    // PyErr_Restore took the references, so they are cleared to keep the destructor from dropping
    // them a second time.
    FType = FValue = FTrace = nullptr;
    throw pybind11::error_already_set();
}

} // namespace tarquel::python
