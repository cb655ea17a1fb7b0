// TStream calls turned into calls of a Python file object's methods.
#include "PyStream.h"

#include "Convert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarquel::python {

namespace py = pybind11;

namespace {

void check_signals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

} // namespace

TPyStream::TPyStream(py::object File, bool ForWriting, bool Seekable) : FFile(std::move(File)) {
    if (py::isinstance(FFile, py::module_::import("io").attr("TextIOBase")))
        throw py::type_error("a binary file object is needed, not a text file (open it with \"rb\" or \"wb\")");
    const char* Needed = ForWriting ? "write" : "read";
    if (!py::hasattr(FFile, Needed) || (Seekable && !py::hasattr(FFile, "seek")))
        throw py::type_error(std::string("a binary file object with ") + Needed + "() is needed, not " +
                             type_name(FFile));
    (ForWriting ? FWrite : FRead) = FFile.attr(Needed);
    if (Seekable) FSeek = FFile.attr("seek");
}

TPyStream::~TPyStream() = default;

std::int64_t TPyStream::Read(void* Buffer, std::int64_t Count) {
    py::gil_scoped_acquire Gil;
    check_signals();
    if (!FRead) FRead = FFile.attr("read");
    auto* Out = static_cast<char*>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        const py::object Chunk = FRead(Count - Done);
        // A non-blocking file with nothing ready: taking it for the end
        // would cut the data short without a word.
        if (Chunk.is_none())
            throw py::value_error("read() returned None (a non-blocking file with no data ready); "
                                  "give a blocking file object");
        Py_buffer View;
        if (PyObject_GetBuffer(Chunk.ptr(), &View, PyBUF_SIMPLE) != 0)
            throw py::type_error("read() must return bytes, not " + type_name(Chunk));
        const std::int64_t Got = std::min<std::int64_t>(View.len, Count - Done);
        std::memcpy(Out + Done, View.buf, static_cast<std::size_t>(Got));
        PyBuffer_Release(&View);
        if (Got == 0) break;
        Done += Got;
    }
    return Done;
}

std::int64_t TPyStream::Write(const void* Buffer, std::int64_t Count) {
    py::gil_scoped_acquire Gil;
    check_signals();
    if (!FWrite) FWrite = FFile.attr("write");
    const auto* In = static_cast<const char*>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        // A copy, not a view of the component's buffer: the file object may
        // keep what it is given.
        const py::object Written = FWrite(py::bytes(In + Done, static_cast<std::size_t>(Count - Done)));
        // Writers that return nothing take everything, as buffered files do.
        const std::int64_t N = Written.is_none() ? Count - Done : Written.cast<std::int64_t>();
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

std::int64_t TPyStream::Seek(std::int64_t Offset, framework::TSeekOrigin Origin) {
    py::gil_scoped_acquire Gil;
    if (!FSeek) throw framework::EStreamError("this stream cannot seek");
    // The origins have the values of os.SEEK_SET, SEEK_CUR and SEEK_END.
    const py::object Pos = FSeek(Offset, static_cast<int>(Origin));
    if (!Pos.is_none()) return Pos.cast<std::int64_t>();
    return FFile.attr("tell")().cast<std::int64_t>();
}

} // namespace tarquel::python
