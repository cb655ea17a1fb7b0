// The temporary output removed when the run is interrupted: by SIGINT,
// SIGTERM or SIGHUP on POSIX systems, by Ctrl-C, Ctrl-Break or the console
// window closing on Windows. The process then ends as the interruption would
// have ended it (on Windows with STATUS_CONTROL_C_EXIT), the old output
// untouched.
#pragma once

#include <string>

namespace tarquel::cli {

/// Done once at the start. An interruption that whoever started the tool
/// had turned off stays off.
void InstallCleanupHandlers() noexcept;

/// Names the file an interruption must remove (empty: none). Called while
/// interruptions are held back.
void RemoveOnInterrupt(const std::string& Path) noexcept;

/// Holds interruptions back while the temporary file is created, put in
/// place or removed, so that none can leave it behind unnoticed or remove a
/// file that has just become the output. Not nested.
void HoldInterrupts() noexcept;
void ReleaseInterrupts() noexcept;

struct InterruptsHeld {
    InterruptsHeld() noexcept { HoldInterrupts(); }
    ~InterruptsHeld() { ReleaseInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

} // namespace tarquel::cli
