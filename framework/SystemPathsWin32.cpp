// The system layer's calls on Windows by path and on what a descriptor is:
// UTF-8 paths handed to the wide-character calls, file identity by volume
// serial number and file index, temporary files replaced over their
// targets. Windows errors are carried as the errno values of the POSIX
// build.
#include "SystemFiles.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <random>

#include "Exceptions.h"
#include "Win32Files.h"

namespace framework::sys {

namespace {

HANDLE HandleOf(int Fd) noexcept {
    const intptr_t H = ::_get_osfhandle(Fd);
    return H == -1 || H == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(H);
}

bool Fail() noexcept {
    errno = win32::ErrnoFromWin32(::GetLastError());
    return false;
}

bool FillFromHandle(HANDLE H, FileInfo& Info) noexcept {
    Info = {};
    ::SetLastError(NO_ERROR); // FILE_TYPE_UNKNOWN is a failure only with an error set
    switch (::GetFileType(H)) {
    case FILE_TYPE_CHAR: Info.Kind = FileInfo::TKind::Device; return true;
    case FILE_TYPE_PIPE: Info.Kind = FileInfo::TKind::Other; return true;
    case FILE_TYPE_DISK: break;
    default:
        if (::GetLastError() != NO_ERROR) return Fail();
        return true;
    }
    BY_HANDLE_FILE_INFORMATION Data{};
    if (!::GetFileInformationByHandle(H, &Data)) {
        // Some handles say what they are but not where (under wine, a
        // standard handle made of a file opened by the shell): no identity.
        FILE_STANDARD_INFO Standard{};
        if (!::GetFileInformationByHandleEx(H, FileStandardInfo, &Standard, sizeof(Standard))) return Fail();
        Info.Kind = Standard.Directory ? FileInfo::TKind::Directory : FileInfo::TKind::Regular;
        if (!Standard.Directory) Info.Size = static_cast<std::uint64_t>(Standard.EndOfFile.QuadPart);
        Info.Mode = 0666;
        return true;
    }
    const bool Directory = (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Info.Kind = Directory ? FileInfo::TKind::Directory : FileInfo::TKind::Regular;
    if (!Directory) Info.Size = (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
    Info.HasId = true;
    Info.Volume = Data.dwVolumeSerialNumber;
    Info.Index = (static_cast<std::uint64_t>(Data.nFileIndexHigh) << 32) | Data.nFileIndexLow;
    Info.Mode = (Data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return true;
}

// Where the folder part of a Windows path ends: after its last separator,
// or after a drive's colon ("C:name").
std::size_t NameStart(const std::string& Path) {
    const std::size_t Sep = Path.find_last_of("/\\");
    if (Sep != std::string::npos) return Sep + 1;
    return Path.size() >= 2 && Path[1] == ':' ? 2 : 0;
}

} // namespace

bool Stat(const std::string& Path, FileInfo& Info) noexcept {
    std::wstring W;
    if (!win32::TryWidePath(Path, W)) return false;
    // Opened for no access at all, links followed: only what it is is read.
    const HANDLE H = ::CreateFileW(W.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (H == INVALID_HANDLE_VALUE) return Fail();
    const bool Ok = FillFromHandle(H, Info);
    ::CloseHandle(H);
    return Ok;
}

bool Stat(int Fd, FileInfo& Info) noexcept {
    const HANDLE H = HandleOf(Fd);
    if (H == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return FillFromHandle(H, Info);
}

bool IsLink(const std::string&) noexcept {
    // A symbolic link is replaced itself: Windows programs seldom meet them.
    return false;
}

int OpenRead(const std::string& Path) noexcept {
    int Error = 0;
    const int Fd = OpenFile(Path, true, false, TCreate::OpenExisting, Error);
    if (Fd < 0) errno = Error;
    return Fd;
}

int OpenWrite(const std::string& Path) noexcept {
    int Error = 0;
    const int Fd = OpenFile(Path, false, true, TCreate::OpenExisting, Error);
    if (Fd < 0) errno = Error;
    return Fd;
}

int OpenPipeNow(const std::string&, bool) noexcept {
    // Named pipes live outside the file system here (\\.\pipe\...).
    errno = ENOSYS;
    return -1;
}

bool SetBlocking(int) noexcept {
    return true;
}

int WaitReady(int, bool, int) noexcept {
    // Reads and writes wait as they always did.
    return 1;
}

void Pause(int Milliseconds) noexcept {
    ::Sleep(static_cast<DWORD>(Milliseconds));
}

int Duplicate(int Fd) noexcept {
    const int Copy = ::_dup(Fd);
    if (Copy >= 0) ::_setmode(Copy, _O_BINARY);
    return Copy;
}

bool Close(int Fd) noexcept {
    return ::_close(Fd) == 0;
}

std::int64_t Position(int Fd) noexcept {
    const HANDLE H = HandleOf(Fd);
    if (H == INVALID_HANDLE_VALUE || ::GetFileType(H) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER Zero{};
    LARGE_INTEGER At{};
    if (!::SetFilePointerEx(H, Zero, &At, FILE_CURRENT)) return -1;
    return At.QuadPart;
}

bool IsTerminal(int Fd) noexcept {
    DWORD Mode = 0;
    const HANDLE H = HandleOf(Fd);
    return H != INVALID_HANDLE_VALUE && ::GetConsoleMode(H, &Mode) != 0;
}

std::optional<int> DescriptorName(const std::string&) {
    // Windows names no descriptor by path; CON and NUL are devices.
    return std::nullopt;
}

std::string FolderOf(const std::string& Path) {
    const std::size_t Start = NameStart(Path);
    if (Start == 0) return ".";
    // "C:\name" and "\name": the root itself; "C:name": the drive's folder.
    if (Path[Start - 1] == ':' || Start == 1 || (Start == 3 && Path[1] == ':')) return Path.substr(0, Start);
    return Path.substr(0, Start - 1);
}

std::string NameOf(const std::string& Path) {
    return Path.substr(NameStart(Path));
}

std::string ResolveLinks(const std::string& Path) {
    return Path;
}

std::optional<std::string> DanglingTarget(const std::string&) {
    return std::nullopt;
}

int CreateTemporary(std::string& Template, const FileInfo* Old) noexcept {
    (void)Old; // the new file takes the folder's permissions, as every new file there does
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t At = Template.size() - 6;
    try {
        std::random_device Random;
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            for (std::size_t I = At; I < Template.size(); ++I) Template[I] = kChars[Random() % (sizeof(kChars) - 1)];
            std::wstring W;
            if (!win32::TryWidePath(Template, W)) return -1;
            // Shared for deletion: Ctrl-C can remove it while it is open.
            const HANDLE H =
                ::CreateFileW(W.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (H == INVALID_HANDLE_VALUE) {
                const DWORD Code = ::GetLastError();
                if (Code == ERROR_FILE_EXISTS || Code == ERROR_ALREADY_EXISTS) continue;
                errno = win32::ErrnoFromWin32(Code);
                return -1;
            }
            const int Fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(H), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
            if (Fd < 0) {
                ::CloseHandle(H);
                ::DeleteFileW(W.c_str());
                errno = EMFILE;
            }
            return Fd;
        }
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

bool Sync(int Fd) noexcept {
    const HANDLE H = HandleOf(Fd);
    return H != INVALID_HANDLE_VALUE && (::FlushFileBuffers(H) || Fail());
}

bool Replace(const std::string& From, const std::string& To) noexcept {
    std::wstring F, T;
    if (!win32::TryWidePath(From, F) || !win32::TryWidePath(To, T)) return false;
    return ::MoveFileExW(F.c_str(), T.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) || Fail();
}

void SyncFolder(const std::string&) noexcept {
    // MOVEFILE_WRITE_THROUGH has put the rename on the disk.
}

bool Remove(const std::string& Path) noexcept {
    std::wstring W;
    return win32::TryWidePath(Path, W) && (::DeleteFileW(W.c_str()) || Fail());
}

} // namespace framework::sys
