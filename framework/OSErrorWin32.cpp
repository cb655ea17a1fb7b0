// The framework's whole transfers on Windows: ReadFile and WriteFile on the
// handle behind a C runtime descriptor, the errors as errno values.
#include "OSError.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Exceptions.h"
#include "Win32Files.h"

namespace framework {

namespace {

// Largest transfer handed to one ReadFile or WriteFile call (a DWORD count).
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

} // namespace

std::string SysErrorMessage(int Code) {
    // The C runtime's text for the errno value, as strerror gives it.
    return std::generic_category().message(Code);
}

void RaiseOSError(int Code) {
    throw EInOutError(SysErrorMessage(Code), Code);
}

void RaiseLastOSError() {
    RaiseOSError(errno);
}

std::int64_t ReadFully(int Fd, std::uint8_t* Buffer, std::int64_t Count) {
    const HANDLE H = static_cast<HANDLE>(win32::OsHandle(Fd));
    std::int64_t Done = 0;
    while (Done < Count) {
        const auto Want = static_cast<DWORD>(std::min(Count - Done, kMaxTransfer));
        DWORD N = 0;
        if (!::ReadFile(H, Buffer + Done, Want, &N, nullptr)) {
            const DWORD Why = ::GetLastError();
            // The writer of a pipe has gone: the input ends there.
            if (Why == ERROR_BROKEN_PIPE || Why == ERROR_HANDLE_EOF) break;
            RaiseOSError(win32::ErrnoFromWin32(Why));
        }
        if (N == 0) break;
        Done += N;
    }
    return Done;
}

std::int64_t WriteFully(int Fd, const std::uint8_t* Buffer, std::int64_t Count) {
    const HANDLE H = static_cast<HANDLE>(win32::OsHandle(Fd));
    std::int64_t Done = 0;
    while (Done < Count) {
        const auto Want = static_cast<DWORD>(std::min(Count - Done, kMaxTransfer));
        DWORD N = 0;
        if (!::WriteFile(H, Buffer + Done, Want, &N, nullptr)) {
            const int Code = win32::ErrnoFromWin32(::GetLastError());
            if (Code == ENOSPC || Code == EFBIG) {
                errno = Code;
                break;
            }
            RaiseOSError(Code);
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
