// Reads and writes on a descriptor, with signal checks while waiting.
#include "FdStream.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarquel::python {

namespace {

// A poll wakes up this often to look for signals.
constexpr int kPollMs = 50;

} // namespace

TFdStream::TFdStream(int Fd) : FFd(Fd) {
    struct stat St {};
    FRegular = fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
}

void TFdStream::Wait(short Events, bool Writing) {
    for (;;) {
        pollfd P{FFd, Events, 0};
        const int R = poll(&P, 1, kPollMs);
        if (R > 0) return; // ready, at its end or failed: the next call tells
        if (R < 0 && errno != EINTR) throw TFdError{errno, Writing};
        check_signals_unlocked();
    }
}

std::int64_t TFdStream::Read(void* Buffer, std::int64_t Count) {
    auto* Out = static_cast<char*>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        FSignals.Poll();
        // A FIFO opened without blocking reads as ended until its writer
        // comes, so it is read only once poll says something is there.
        if (!FRegular) Wait(POLLIN, false);
        const ssize_t N = read(FFd, Out + Done, static_cast<std::size_t>(Count - Done));
        if (N > 0) {
            Done += N;
        } else if (N == 0) {
            break;
        } else if (errno == EINTR) {
            check_signals_unlocked();
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw TFdError{errno, false};
        }
    }
    return Done;
}

std::int64_t TFdStream::Write(const void* Buffer, std::int64_t Count) {
    const auto* In = static_cast<const char*>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        FSignals.Poll();
        if (!FRegular) Wait(POLLOUT, true);
        const ssize_t N = write(FFd, In + Done, static_cast<std::size_t>(Count - Done));
        if (N > 0) {
            Done += N;
        } else if (N < 0 && errno == EINTR) {
            check_signals_unlocked();
        } else if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            throw TFdError{N == 0 ? ENOSPC : errno, true};
        }
    }
    return Done;
}

std::int64_t TFdStream::Seek(std::int64_t, framework::TSeekOrigin) {
    throw framework::EStreamError("this stream cannot seek");
}

} // namespace tarquel::python
