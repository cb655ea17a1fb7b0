// Files (opened by the Python layer, handed over as descriptors) and file
// objects, processed without the interpreter lock.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"
#include "FdStream.h"
#include "Pump.h"
#include "PyStream.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

using StreamOp = void (TTarquel::*)(framework::TStream&, framework::TStream&);
using PumpOp = void (*)(TTarquel&, framework::TStream&, framework::TStream&, TSignalCheck&);

int to_fd(py::handle Obj, const char* What) {
    if (!PyLong_Check(Obj.ptr())) throw py::type_error(std::string(What) + " must be int, not " + type_name(Obj));
    return Obj.cast<int>();
}

// Both descriptors through the pieces pump. A failed read is the system's
// OSError on the input; a failed write the component's "Error writing
// output file", which is also an OSError naming the output.
void run_fds(PyTarquel& Self, py::handle InFd, py::handle OutFd, py::handle InName, py::handle OutName, py::handle IV,
             PumpOp Op) {
    TFdStream In(to_fd(InFd, "input descriptor"));
    TFdStream Out(to_fd(OutFd, "output descriptor"));
    auto Lease = Self.Use();
    load_iv_unless_none(Self, IV);
    try {
        py::gil_scoped_release Unlocked;
        TSignalCheck Signals;
        Op(*Lease, In, Out, Signals);
    } catch (const TFdError& E) {
        if (E.Writing) raise_file_error("Tarquel: Error writing output file", E.Errno, OutName);
        raise_os_error(E.Errno, InName);
    }
}

// Seekable file objects: the component's own stream operation, from the
// first byte of each.
void run_stream_op(PyTarquel& Self, py::handle Input, py::handle Output, py::handle IV, StreamOp Op) {
    auto Lease = Self.Use();
    // The adapters hold Python references: made and dropped under the lock.
    TPyStream In(py::reinterpret_borrow<py::object>(Input), false, true);
    TPyStream Out(py::reinterpret_borrow<py::object>(Output), true, true);
    load_iv_unless_none(Self, IV);
    py::gil_scoped_release Unlocked;
    ((*Lease).*Op)(In, Out);
}

// File objects that cannot seek: from where each stands, piece by piece.
void run_pipe(PyTarquel& Self, py::handle Input, py::handle Output, py::handle IV, PumpOp Op) {
    auto Lease = Self.Use();
    TPyStream In(py::reinterpret_borrow<py::object>(Input), false, false);
    TPyStream Out(py::reinterpret_borrow<py::object>(Output), true, false);
    load_iv_unless_none(Self, IV);
    py::gil_scoped_release Unlocked;
    TSignalCheck Signals;
    Op(*Lease, In, Out, Signals);
}

} // namespace

void bind_files(CoreClass& C) {
    C.def("encrypt_fds",
          [](py::handle Self, py::handle InFd, py::handle OutFd, py::handle InName, py::handle OutName, py::handle IV) {
              run_fds(self_of(Self), InFd, OutFd, InName, OutName, IV, &pump_encrypt);
          });
    C.def("decrypt_fds",
          [](py::handle Self, py::handle InFd, py::handle OutFd, py::handle InName, py::handle OutName, py::handle IV) {
              run_fds(self_of(Self), InFd, OutFd, InName, OutName, IV, &pump_decrypt);
          });
    C.def("encrypt_stream", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_stream_op(self_of(Self), In, Out, IV, &TTarquel::EncryptStream);
    });
    C.def("decrypt_stream", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_stream_op(self_of(Self), In, Out, IV, &TTarquel::DecryptStream);
    });
    C.def("encrypt_pipe", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_pipe(self_of(Self), In, Out, IV, &pump_encrypt);
    });
    C.def("decrypt_pipe", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_pipe(self_of(Self), In, Out, IV, &pump_decrypt);
    });
}

} // namespace tarquel::python
