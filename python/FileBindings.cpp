// Files by name, through the library's file job, and file objects,
// processed without the interpreter lock.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"
#include "Pump.h"
#include "PyStream.h"
#include "Signals.h"

#include <Tarquel/FileJob.h>

namespace tarquel::python {

namespace py = pybind11;

namespace {

using StreamOp = void (TTarquel::*)(framework::TStream&, framework::TStream&);
using PumpOp = void (*)(TTarquel&, framework::TStream&, framework::TStream&, TSignalCheck&);

// A path (str, bytes or os.PathLike) in the file system's encoding, as
// os.fsencode gives it.
std::string fs_path(py::handle Path, const char* What) {
    const auto Given = py::reinterpret_steal<py::object>(PyOS_FSPath(Path.ptr()));
    if (!Given) {
        PyErr_Clear();
        throw py::type_error(std::string(What) + " must be str, bytes or os.PathLike, not " + type_name(Path));
    }
    if (PyBytes_Check(Given.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(Given));
    const auto Encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(Given.ptr()));
    if (!Encoded) throw py::error_already_set();
    return std::string(py::reinterpret_borrow<py::bytes>(Encoded));
}

// A file refused by the job names the file it concerns: the input for
// "Input file not found" and "Input changed size", the output otherwise.
[[noreturn]] void raise_job_file_error(const EFileError& E, py::handle InName, py::handle OutName) {
    const std::string_view Message = E.what();
    const bool AboutInput = Message == msg::InputFileNotFound || Message == msg::InputChanged;
    raise_file_error(E.what(), E.SystemError(), AboutInput ? InName : OutName);
}

// One file into another by the library's file job, with the component's
// key, chain, mode and padding rule; Ctrl-C cancels it.
void run_file(PyTarquel& Self, bool Encrypt, py::handle InName, py::handle OutName, py::handle IV) {
    TFileJob Job;
    Job.Input.Path = fs_path(InName, "input_file");
    Job.Output.Path = fs_path(OutName, "output_file");
    Job.Encrypt = Encrypt;
    TSignalCancel Signals;
    Job.Cancel = Signals.Hook();
    auto Lease = Self.Use();
    load_iv_unless_none(Self, IV);
    try {
        py::gil_scoped_release Unlocked;
        RunFileJob(*Lease, Job);
    } catch (const ECancelled&) {
        if (Signals.Raised()) Signals.Raise();
        throw;
    } catch (const EFileError& E) {
        raise_job_file_error(E, InName, OutName);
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
    C.def("encrypt_file", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_file(self_of(Self), true, In, Out, IV);
    });
    C.def("decrypt_file", [](py::handle Self, py::handle In, py::handle Out, py::handle IV) {
        run_file(self_of(Self), false, In, Out, IV);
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
