// The tool's own system calls on Windows: the standard descriptors, the
// console, the wide command line and environment, the start of the process.
#include "System.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include <framework/Win32Files.h>

namespace tarquel::cli::sys {

namespace {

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
} // namespace

bool IsTerminalPath(const std::string& Path) noexcept {
    FileInfo Info;
    if (!Stat(Path, Info) || Info.Kind != FileInfo::TKind::Device) return false;
    std::wstring W;
    if (!framework::win32::TryWidePath(Path, W)) return false;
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
    return WriteText(kStderr, Text);
}

std::optional<std::string> Environment(const std::string& Name) {
    std::wstring W;
    if (!framework::win32::TryWidePath(Name, W)) return std::nullopt;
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
