// The framework's input/output exception and its whole transfers, on the
// operating system's single reads and writes (SystemFiles.h).
#include "OSError.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Exceptions.h"
#include "SystemFiles.h"

namespace framework {

namespace {

// Errors that mean the device has no room for more: the transfer ends early.
bool IsNoRoom(int Code) {
#ifdef EDQUOT
    if (Code == EDQUOT) return true;
#endif
    return Code == ENOSPC || Code == EFBIG;
}

} // namespace

std::string sys::ErrorText(int Code) {
    // The C runtime's text for the errno value, as strerror gives it.
    return std::generic_category().message(Code);
}

void RaiseOSError(int Code) {
    throw EInOutError(sys::ErrorText(Code), Code);
}

void RaiseLastOSError() {
    RaiseOSError(errno);
}

std::int64_t sys::ReadFull(int Fd, std::uint8_t* Buffer, std::int64_t Count) {
    std::int64_t Done = 0;
    while (Done < Count) {
        int Error = 0;
        const std::int64_t N = sys::ReadSome(Fd, Buffer + Done, std::min(Count - Done, sys::kMaxTransfer), Error);
        if (N < 0) RaiseOSError(Error);
        if (N == 0) break;
        Done += N;
    }
    return Done;
}

std::int64_t sys::WriteAll(int Fd, const std::uint8_t* Buffer, std::int64_t Count) {
    std::int64_t Done = 0;
    while (Done < Count) {
        int Error = 0;
        const std::int64_t N = sys::WriteSome(Fd, Buffer + Done, std::min(Count - Done, sys::kMaxTransfer), Error);
        if (N < 0) {
            if (!IsNoRoom(Error)) RaiseOSError(Error);
            errno = Error;
            break;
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
