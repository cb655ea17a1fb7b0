// A framework stream over an open file descriptor that the caller owns,
// for the file calls. Pipes, FIFOs and terminals are waited on in short
// polls, so that Ctrl-C is seen while no data comes.
#pragma once

#include <framework/Streams.h>

#include <cstdint>

#include "Signals.h"

namespace tarquel::python {

/// What failed and how, for the caller to name the file: the system's
/// error number of a failed read or write.
struct TFdError {
    int Errno;
    bool Writing;
};

class TFdStream : public framework::TStream {
public:
    /// `Fd` may be in non-blocking mode (a FIFO is opened so, to wait for
    /// its other end without blocking): reads and writes then poll.
    explicit TFdStream(int Fd);

    /// Reads until `Count` bytes have come or the input ends.
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    /// Writes all `Count` bytes.
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    /// Not used by the pieces pump: raises EStreamError.
    std::int64_t Seek(std::int64_t Offset, framework::TSeekOrigin Origin) override;

private:
    // Waits until `Events` are ready on the descriptor, checking for
    // signals meanwhile.
    void Wait(short Events, bool Writing);

    int FFd;
    bool FRegular;
    TSignalCheck FSignals;
};

} // namespace tarquel::python
