/*
 * Converts UTF-8 paths to UTF-16 for the wide Windows calls, turns Windows error codes into errno
 * values, and finds the OS handle behind a C runtime descriptor. WidePath raises its failures
 * through RaiseOSError. TryWidePath wraps it for callers that report through errno. IsDiskFile
 * builds on OsHandle.
 */
#include "Win32Files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

#include <cerrno>

#include "OSError.h"

namespace framework::win32 {

std::wstring WidePath(const std::string& Path) {
    // An empty path returns early, because a zero-length conversion would fail and be reported as
    // invalid UTF-8.
    if (Path.empty()) return {};
    // A first call with no buffer asks only for the length in wide characters.
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0, which is raised as EINVAL.
    const int Len =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), static_cast<int>(Path.size()), nullptr, 0);
    if (Len <= 0) RaiseOSError(EINVAL);
    std::wstring Wide(static_cast<std::size_t>(Len), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), static_cast<int>(Path.size()), Wide.data(), Len);
    return Wide;
}

bool TryWidePath(const std::string& Path, std::wstring& Out) noexcept {
    try {
        Out = WidePath(Path);
        // Only an empty Path gives an empty result here, since any other path either converts to
        // at least one character or throws.
        if (Out.empty()) {
            errno = ENOENT;
            return false;
        }
        return true;
    } catch (...) {
        errno = EINVAL;
        return false;
    }
}

int ErrnoFromWin32(unsigned long Code) {
    switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE: return ESPIPE;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    // Codes not listed above all map to the generic EIO.
    default: return EIO;
    }
}

void* OsHandle(int Fd) {
    const intptr_t H = ::_get_osfhandle(Fd);
    // _get_osfhandle returns -1 or -2 when the descriptor has no usable handle, and both are
    // reported as EBADF.
    if (H == -1 || H == -2) RaiseOSError(EBADF);
    return reinterpret_cast<void*>(H);
}

bool IsDiskFile(int Fd) {
    return ::GetFileType(static_cast<HANDLE>(OsHandle(Fd))) == FILE_TYPE_DISK;
}

} // namespace framework::win32
