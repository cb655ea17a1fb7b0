#include "OSError.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Exceptions.h"

namespace framework {

namespace {

// Largest transfer handed to one read() or write() call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

} // namespace

std::string SysErrorMessage(int Code) {
    return std::system_category().message(Code);
}

void RaiseOSError(int Code) {
    throw EInOutError(SysErrorMessage(Code), Code);
}

void RaiseLastOSError() {
    RaiseOSError(errno);
}

std::int64_t ReadFully(int Fd, std::uint8_t* Buffer, std::int64_t Count) {
    std::int64_t Done = 0;
    while (Done < Count) {
        const auto Want = static_cast<std::size_t>(std::min(Count - Done, kMaxTransfer));
        const ssize_t N = ::read(Fd, Buffer + Done, Want);
        if (N < 0) {
            if (errno == EINTR) continue;
            RaiseLastOSError();
        }
        if (N == 0) {
            errno = ENOSPC; // a device that takes nothing more is full
            break;
        }
        Done += N;
    }
    return Done;
}

std::int64_t WriteFully(int Fd, const std::uint8_t* Buffer, std::int64_t Count) {
    std::int64_t Done = 0;
    while (Done < Count) {
        const auto Want = static_cast<std::size_t>(std::min(Count - Done, kMaxTransfer));
        const ssize_t N = ::write(Fd, Buffer + Done, Want);
        if (N < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            RaiseLastOSError();
        }
        if (N == 0) {
            errno = ENOSPC; // a device that takes nothing more is full
            break;
        }
        Done += N;
    }
    return Done;
}

} // namespace framework
