// Asking for a secret on the Windows console: CONIN$ read as wide
// characters with echo off, the line given back as UTF-8.
#include "Prompt.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <Tarquel/SecureWipe.h>

#include "Options.h"
#include "System.h"

namespace tarquel::cli {

namespace {

// Lines longer than this are cut; no key text comes near it.
constexpr DWORD kMaxLine = 4096;

// The console mode to give back, read by the handler that runs when
// Ctrl-C or the closing window ends the tool during the prompt.
HANDLE gConsole = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;
volatile LONG gEchoOff = 0;

BOOL WINAPI RestoreConsole(DWORD) {
    if (gEchoOff) ::SetConsoleMode(gConsole, gSavedMode);
    // The next handler (the one that removes a temporary output) or the
    // system's own ends the process.
    return FALSE;
}

HANDLE OpenConsoleInput() noexcept {
    return ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

[[noreturn]] void Fail(const char* What) {
    throw ToolError(std::string("tarquel: ") + What + " (Windows error " + std::to_string(::GetLastError()) + ")");
}

struct ConsoleGuard {
    HANDLE H;
    ~ConsoleGuard() {
        if (gEchoOff) ::SetConsoleMode(H, gSavedMode);
        gEchoOff = 0;
        ::SetConsoleCtrlHandler(RestoreConsole, FALSE);
        ::CloseHandle(H);
    }
};

} // namespace

bool HaveTerminal() noexcept {
    const HANDLE H = OpenConsoleInput();
    if (H == INVALID_HANDLE_VALUE) return false;
    DWORD Mode = 0;
    const bool Console = ::GetConsoleMode(H, &Mode) != 0;
    ::CloseHandle(H);
    return Console;
}

std::string ReadHiddenLine(const char* Prompt) {
    const HANDLE In = OpenConsoleInput();
    if (In == INVALID_HANDLE_VALUE) Fail("cannot open the console");
    DWORD Saved = 0;
    if (!::GetConsoleMode(In, &Saved)) {
        ::CloseHandle(In);
        Fail("cannot prepare the console");
    }
    gConsole = In;
    gSavedMode = Saved;
    ::SetConsoleCtrlHandler(RestoreConsole, TRUE);
    ConsoleGuard Guard{In};
    gEchoOff = 1;
    ::SetConsoleMode(In, (Saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    // The prompt comes once echo is off, so nothing typed after it shows.
    sys::WriteError(Prompt);

    std::wstring Line;
    Line.reserve(kMaxLine); // no copy of a part of the key left behind by a reallocation
    wchar_t Chunk[256];
    for (;;) {
        DWORD Got = 0;
        if (!::ReadConsoleW(In, Chunk, static_cast<DWORD>(std::size(Chunk)), &Got, nullptr) || Got == 0) break;
        const std::wstring_view Part(Chunk, Got);
        const std::size_t End = Part.find_first_of(L"\r\n");
        if (Line.size() < kMaxLine) Line.append(Part.substr(0, std::min<std::size_t>(End, kMaxLine - Line.size())));
        if (End != std::wstring_view::npos) break;
    }
    SecureWipe(Chunk, sizeof(Chunk));
    sys::WriteError("\n");

    std::string Out;
    if (!Line.empty()) {
        const int Len =
            ::WideCharToMultiByte(CP_UTF8, 0, Line.data(), static_cast<int>(Line.size()), nullptr, 0, nullptr, nullptr);
        Out.assign(static_cast<std::size_t>(Len > 0 ? Len : 0), '\0');
        if (Len > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, Line.data(), static_cast<int>(Line.size()), Out.data(), Len, nullptr,
                                  nullptr);
    }
    SecureWipe(Line.data(), Line.size() * sizeof(wchar_t));
    return Out;
}

} // namespace tarquel::cli
