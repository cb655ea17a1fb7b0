// The signal check between pieces of work.
#include "Signals.h"

#include <pybind11/pybind11.h>

namespace tarquel::python {

void check_signals_unlocked() {
    pybind11::gil_scoped_acquire Gil;
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

} // namespace tarquel::python
