// The file layer's system calls on Windows: UTF-8 paths opened with
// CreateFileW, shared for reading, writing and deleting, and held as C
// runtime descriptors; ReadFile and WriteFile on the handles behind them;
// 64-bit sizes and positions; same-file detection by volume serial number
// and file index. Windows errors are carried as errno values.
#include "SystemFiles.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <system_error>

#include "Exceptions.h"
#include "OSError.h"
#include "Win32Files.h"

namespace framework {

namespace sys {

namespace {

HANDLE HandleOf(int Fd) {
    return static_cast<HANDLE>(win32::OsHandle(Fd));
}

bool Identify(HANDLE H, BY_HANDLE_FILE_INFORMATION& Info) {
    return ::GetFileInformationByHandle(H, &Info) != 0;
}

[[noreturn]] void RaiseLastWin32Error() {
    RaiseOSError(win32::ErrnoFromWin32(::GetLastError()));
}

} // namespace

int OpenFile(const std::string& Path, bool Read, bool Write, TCreate How, int& Error) {
    Error = 0;
    std::wstring Wide;
    try {
        Wide = win32::WidePath(Path);
    } catch (const Exception&) {
        Error = EINVAL;
        return -1;
    }
    if (Wide.empty()) {
        Error = ENOENT;
        return -1;
    }
    // CreateFileW refuses a directory with "access denied"; name the real
    // reason, as the POSIX build does.
    const DWORD Attr = ::GetFileAttributesW(Wide.c_str());
    if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Error = EISDIR;
        return -1;
    }
    DWORD Access = 0;
    if (Read) Access |= GENERIC_READ;
    if (Write) Access |= GENERIC_WRITE;
    DWORD Disposition = OPEN_EXISTING;
    if (How == TCreate::OpenAlways) Disposition = OPEN_ALWAYS;
    if (How == TCreate::CreateAlways) Disposition = CREATE_ALWAYS;
    const HANDLE H = ::CreateFileW(Wide.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H == INVALID_HANDLE_VALUE) {
        Error = win32::ErrnoFromWin32(::GetLastError());
        return -1;
    }
    int Flags = _O_BINARY | _O_NOINHERIT;
    Flags |= Read && Write ? _O_RDWR : Write ? _O_WRONLY : _O_RDONLY;
    const int Fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(H), Flags);
    if (Fd < 0) {
        ::CloseHandle(H);
        Error = EMFILE;
        return -1;
    }
    return Fd;
}

int CloseFile(int Fd) {
    return ::_close(Fd) != 0 ? errno : 0;
}

bool IsDirectory(int) {
    // OpenFile refuses directories before opening them.
    return false;
}

std::int64_t ReadSome(int Fd, std::uint8_t* Buffer, std::int64_t Count, int& Error) {
    Error = 0;
    DWORD N = 0;
    if (!::ReadFile(HandleOf(Fd), Buffer, static_cast<DWORD>(Count), &N, nullptr)) {
        const DWORD Why = ::GetLastError();
        // The writer of a pipe has gone: the input ends there.
        if (Why == ERROR_BROKEN_PIPE || Why == ERROR_HANDLE_EOF) return 0;
        Error = win32::ErrnoFromWin32(Why);
        return -1;
    }
    return N;
}

std::int64_t WriteSome(int Fd, const std::uint8_t* Buffer, std::int64_t Count, int& Error) {
    Error = 0;
    DWORD N = 0;
    if (!::WriteFile(HandleOf(Fd), Buffer, static_cast<DWORD>(Count), &N, nullptr)) {
        Error = win32::ErrnoFromWin32(::GetLastError());
        return -1;
    }
    return N;
}

std::int64_t Seek(int Fd, std::int64_t Offset, TSeekOrigin Origin) {
    DWORD Method = FILE_BEGIN;
    switch (Origin) {
    case soBeginning: Method = FILE_BEGIN; break;
    case soCurrent: Method = FILE_CURRENT; break;
    case soEnd: Method = FILE_END; break;
    }
    const HANDLE H = HandleOf(Fd);
    // A pipe or console has no position; POSIX says so with ESPIPE.
    if (::GetFileType(H) != FILE_TYPE_DISK) RaiseOSError(ESPIPE);
    LARGE_INTEGER Move{};
    Move.QuadPart = Offset;
    LARGE_INTEGER Pos{};
    if (!::SetFilePointerEx(H, Move, &Pos, Method)) RaiseLastWin32Error();
    return static_cast<std::int64_t>(Pos.QuadPart);
}

void TruncateHere(int Fd) {
    if (!win32::IsDiskFile(Fd)) return;
    if (!::SetEndOfFile(HandleOf(Fd))) RaiseLastWin32Error();
}

std::optional<std::int64_t> RegularFileSize(int Fd) {
    if (!win32::IsDiskFile(Fd)) return std::nullopt;
    LARGE_INTEGER Size{};
    if (!::GetFileSizeEx(HandleOf(Fd), &Size)) RaiseLastWin32Error();
    return static_cast<std::int64_t>(Size.QuadPart);
}

bool SameFile(int Fd, const std::string& Path) {
    if (!win32::IsDiskFile(Fd)) return false;
    BY_HANDLE_FILE_INFORMATION Mine{};
    if (!Identify(HandleOf(Fd), Mine)) return false;
    std::wstring Wide;
    try {
        Wide = win32::WidePath(Path);
    } catch (const Exception&) {
        return false;
    }
    // Opened for no access at all: only its identity is read.
    const HANDLE Other = ::CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION Theirs{};
    const bool Known = Identify(Other, Theirs);
    ::CloseHandle(Other);
    return Known && Mine.dwVolumeSerialNumber == Theirs.dwVolumeSerialNumber &&
           Mine.nFileIndexHigh == Theirs.nFileIndexHigh && Mine.nFileIndexLow == Theirs.nFileIndexLow;
}

} // namespace sys

} // namespace framework
