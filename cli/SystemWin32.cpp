// The tool's system calls on Windows: UTF-8 paths handed to the wide-character
// calls, files held as C runtime descriptors in binary mode, Windows errors
// carried as the errno values of the POSIX build.
#include "System.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <random>

#include <framework/Exceptions.h>

#include "SystemFiles.h"
#include "Win32Files.h"

namespace tarquel::cli::sys {

namespace {

bool Wide(const std::string& Path, std::wstring& Out) noexcept {
    try {
        Out = framework::win32::WidePath(Path);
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

std::string Narrow(const wchar_t* Text, std::size_t Len) {
    if (Len == 0) return {};
    const int N = ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Len), nullptr, 0, nullptr, nullptr);
    std::string Out(static_cast<std::size_t>(N > 0 ? N : 0), '\0');
    if (N > 0) ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Len), Out.data(), N, nullptr, nullptr);
    return Out;
}

HANDLE HandleOf(int Fd) noexcept {
    const intptr_t H = ::_get_osfhandle(Fd);
    return H == -1 || H == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(H);
}

bool Fail() noexcept {
    errno = framework::win32::ErrnoFromWin32(::GetLastError());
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

} // namespace

bool Stat(const std::string& Path, FileInfo& Info) noexcept {
    std::wstring W;
    if (!Wide(Path, W)) return false;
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

int OpenRead(const std::string& Path) noexcept {
    int Error = 0;
    const int Fd = framework::sys::OpenFile(Path, true, false, framework::sys::TCreate::OpenExisting, Error);
    if (Fd < 0) errno = Error;
    return Fd;
}

int OpenWrite(const std::string& Path) noexcept {
    int Error = 0;
    const int Fd = framework::sys::OpenFile(Path, false, true, framework::sys::TCreate::OpenExisting, Error);
    if (Fd < 0) errno = Error;
    return Fd;
}

bool Close(int Fd) noexcept {
    return ::_close(Fd) == 0;
}

// One transfer through the framework's file calls, which carry Windows
// errors as errno values.
template <typename Call> std::int64_t Transfer(Call&& C, std::size_t Len) noexcept {
    int Error = 0;
    std::int64_t N = -1;
    try {
        N = C(static_cast<std::int64_t>(std::min<std::size_t>(Len, framework::sys::kMaxTransfer)), Error);
    } catch (...) {
        Error = EBADF;
    }
    if (N < 0) errno = Error;
    return N;
}

std::int64_t ReadSome(int Fd, void* Buf, std::size_t Len) noexcept {
    return Transfer(
        [&](std::int64_t Count, int& Error) {
            return framework::sys::ReadSome(Fd, static_cast<std::uint8_t*>(Buf), Count, Error);
        },
        Len);
}

std::int64_t WriteSome(int Fd, const void* Buf, std::size_t Len) noexcept {
    const std::int64_t N = Transfer(
        [&](std::int64_t Count, int& Error) {
            return framework::sys::WriteSome(Fd, static_cast<const std::uint8_t*>(Buf), Count, Error);
        },
        Len);
    // Nothing taken of something: the device is full.
    if (N == 0 && Len > 0) {
        errno = ENOSPC;
        return -1;
    }
    return N;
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

bool IsTerminalPath(const std::string& Path) noexcept {
    FileInfo Info;
    if (!Stat(Path, Info) || Info.Kind != FileInfo::TKind::Device) return false;
    std::wstring W;
    if (!Wide(Path, W)) return false;
    const HANDLE H = ::CreateFileW(W.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE) return false;
    DWORD Mode = 0;
    const bool Console = ::GetConsoleMode(H, &Mode) != 0;
    ::CloseHandle(H);
    return Console;
}

bool WriteError(std::string_view Text) noexcept {
    const HANDLE H = HandleOf(kStderr);
    if (H == INVALID_HANDLE_VALUE) return false;
    DWORD Mode = 0;
    if (::GetConsoleMode(H, &Mode)) {
        // The console shows UTF-8 bytes right only in the UTF-8 code page:
        // wide characters, whatever the page.
        std::wstring W;
        try {
            const int N = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
            W.assign(static_cast<std::size_t>(N > 0 ? N : 0), L'\0');
            if (N > 0) ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), W.data(), N);
        } catch (...) {
            return false;
        }
        DWORD Put = 0;
        if (W.empty() || ::WriteConsoleW(H, W.data(), static_cast<DWORD>(W.size()), &Put, nullptr) != 0) return true;
        // Not a console after all: the bytes, as to a file or pipe.
    }
    return WriteAll(kStderr, Text.data(), Text.size());
}

namespace {

// Where the folder part of a Windows path ends: after its last separator,
// or after a drive's colon ("C:name").
std::size_t NameStart(const std::string& Path) {
    const std::size_t Sep = Path.find_last_of("/\\");
    if (Sep != std::string::npos) return Sep + 1;
    return Path.size() >= 2 && Path[1] == ':' ? 2 : 0;
}

} // namespace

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

std::optional<std::string> DanglingLinkTarget(const std::string&) {
    return std::nullopt;
}

int DescriptorNamed(const std::string&) noexcept {
    return -1;
}

std::string ResolveLinks(const std::string& Path) {
    // A symbolic link is replaced itself: Windows programs seldom meet them.
    return Path;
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
            if (!Wide(Template, W)) return -1;
            // Shared for deletion: Ctrl-C can remove it while it is open.
            const HANDLE H =
                ::CreateFileW(W.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (H == INVALID_HANDLE_VALUE) {
                const DWORD Code = ::GetLastError();
                if (Code == ERROR_FILE_EXISTS || Code == ERROR_ALREADY_EXISTS) continue;
                errno = framework::win32::ErrnoFromWin32(Code);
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
    if (!Wide(From, F) || !Wide(To, T)) return false;
    return ::MoveFileExW(F.c_str(), T.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) || Fail();
}

void SyncFolder(const std::string&) noexcept {
    // MOVEFILE_WRITE_THROUGH has put the rename on the disk.
}

bool Remove(const std::string& Path) noexcept {
    std::wstring W;
    return Wide(Path, W) && (::DeleteFileW(W.c_str()) || Fail());
}

std::string ErrorText(int Code) {
    return std::strerror(Code);
}

std::optional<std::string> Environment(const std::string& Name) {
    std::wstring W;
    if (!Wide(Name, W)) return std::nullopt;
    const wchar_t* Value = ::_wgetenv(W.c_str());
    if (!Value) return std::nullopt;
    return Narrow(Value, std::wcslen(Value));
}

std::vector<std::string> Arguments(int Argc, char** Argv) {
    // The narrow argv is in the ANSI code page, which may not hold every
    // character of a file name or key text: the wide command line does.
    int Count = 0;
    wchar_t** Words = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    if (!Words || Count != Argc) {
        if (Words) ::LocalFree(Words);
        return std::vector<std::string>(Argv, Argv + Argc);
    }
    std::vector<std::string> Out;
    for (int I = 0; I < Count; ++I) Out.push_back(Narrow(Words[I], std::wcslen(Words[I])));
    ::LocalFree(Words);
    return Out;
}

void PrepareProcess() noexcept {
    for (int Fd = kStdin; Fd <= kStderr; ++Fd) {
        // A descriptor with no handle behind it: the process's standard
        // handle, if the C runtime did not take it up, else (a program
        // started without standard handles) the null device. Should neither
        // open, the descriptor stays closed, and a read or write on it fails
        // with its own message.
        if (HandleOf(Fd) == INVALID_HANDLE_VALUE) {
            const HANDLE Std = ::GetStdHandle(Fd == kStdin    ? STD_INPUT_HANDLE
                                              : Fd == kStdout ? STD_OUTPUT_HANDLE
                                                              : STD_ERROR_HANDLE);
            const int Flags = (Fd == kStdin ? _O_RDONLY : _O_WRONLY) | _O_BINARY;
            HANDLE Copy = nullptr;
            int Found = -1;
            if (Std != nullptr && Std != INVALID_HANDLE_VALUE &&
                ::DuplicateHandle(::GetCurrentProcess(), Std, ::GetCurrentProcess(), &Copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS)) {
                Found = ::_open_osfhandle(reinterpret_cast<intptr_t>(Copy), Flags);
                if (Found < 0) ::CloseHandle(Copy);
            }
            if (Found < 0) Found = ::_wopen(L"NUL", Flags);
            if (Found >= 0 && Found != Fd) {
                ::_dup2(Found, Fd);
                ::_close(Found);
            }
        }
        // Bytes as they are: no "\r\n" made of "\n", no end at Ctrl-Z.
        ::_setmode(Fd, _O_BINARY);
    }
    // No error box and no report of a crash, which could carry a memory image
    // holding the key.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

} // namespace tarquel::cli::sys
