// Removing the temporary output on Ctrl-C, Ctrl-Break and the closing of
// the console window. Windows calls the handler on a thread of its own.
#include "Cleanup.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include <framework/Exceptions.h>
#include <framework/Win32Files.h>

namespace tarquel::cli {

namespace {

// Held by the main thread while the temporary file is created, put in place
// or removed; the handler takes it before it removes the file, and ends
// the process without giving it back.
SRWLOCK gLock = SRWLOCK_INIT;
std::wstring gTempPath;

BOOL WINAPI RemoveTempAndExit(DWORD Event) {
    switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    ::AcquireSRWLockExclusive(&gLock);
    // Every handle on it shares deletion: the name goes now, the data when
    // the last handle closes as the process ends.
    if (!gTempPath.empty()) ::DeleteFileW(gTempPath.c_str());
    // The status a console program ends with on Ctrl-C.
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

} // namespace

void InstallCleanupHandlers() noexcept {
    // Ctrl-C turned off by whoever started the tool stays off: Windows
    // then calls no handler for it.
    ::SetConsoleCtrlHandler(RemoveTempAndExit, TRUE);
}

void RemoveOnInterrupt(const std::string& Path) noexcept {
    try {
        gTempPath = Path.empty() ? std::wstring() : framework::win32::WidePath(Path);
    } catch (...) {
        gTempPath.clear();
    }
}

void HoldInterrupts() noexcept {
    ::AcquireSRWLockExclusive(&gLock);
}

void ReleaseInterrupts() noexcept {
    ::ReleaseSRWLockExclusive(&gLock);
}

} // namespace tarquel::cli
