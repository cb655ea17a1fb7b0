// A framework stream over a Python binary file object.
#pragma once

#include <pybind11/pybind11.h>

#include <framework/Streams.h>

namespace tarquel::python {

/// Presents a binary file object (io.BytesIO, a file opened "rb", "wb" or
/// "r+b", a pipe, or any object with read or write, and seek when it is to
/// seek) as a TStream, so the component's stream operations, or the pieces
/// pump for objects that cannot seek, run on it unchanged.
///
/// The operations run without the interpreter lock; each Read, Write and
/// Seek takes the lock back for the one call into Python it makes, and
/// runs pending signal handlers (Ctrl-C) while it holds it. An
/// exception raised by the file object passes through unchanged. Create
/// and destroy the adapter with the lock held.
class TPyStream : public framework::TStream {
public:
    /// `ForWriting` selects the method checked: write or read; `Seekable`
    /// asks for seek() too.
    TPyStream(pybind11::object File, bool ForWriting, bool Seekable);
    ~TPyStream() override;

    /// Reads until `Count` bytes have come or the file ends.
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    /// Writes all `Count` bytes, carrying on after a short write.
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, framework::TSeekOrigin Origin) override;

private:
    pybind11::object FFile;
    pybind11::object FRead;
    pybind11::object FWrite;
    pybind11::object FSeek;
};

} // namespace tarquel::python
