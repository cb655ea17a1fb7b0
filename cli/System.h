// What the tool alone asks of the operating system: the terminal, the
// command line and the environment, the standard descriptors, the start of
// the process. SystemPosix.cpp answers on Linux and other POSIX systems,
// SystemWin32.cpp on Windows. Files and descriptors are the framework's
// system layer (framework/SystemFiles.h), seen here under the same names.
// Failures return false or -1 with the reason in errno, as POSIX calls do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <framework/SystemFiles.h>

namespace tarquel::cli::sys {

using namespace framework::sys;

/// Puts the file of `Fd` in place of the descriptor `Std` (0, 1 or 2).
bool Redirect(int Fd, int Std) noexcept;
/// Puts the null device in place of standard input, letting go of the file
/// it had (Windows replaces no file that is still open).
void DetachStandardInput() noexcept;

/// True when `Path` names a terminal (a console on Windows).
bool IsTerminalPath(const std::string& Path) noexcept;
/// Writes a message to standard error as the terminal shows text best (on
/// a Windows console, as wide characters); false when the system refuses.
bool WriteError(std::string_view Text) noexcept;
/// Writes all of `Text` to `Fd`; false when the system refuses part of it.
bool WriteText(int Fd, std::string_view Text) noexcept;

/// The value of the environment variable `Name` as UTF-8, if it is set.
std::optional<std::string> Environment(const std::string& Name);

/// The command line as UTF-8 words, whatever the system's code page.
std::vector<std::string> Arguments(int Argc, char** Argv);

/// Done first in main: descriptors 0, 1 and 2 made safe to use (a closed one
/// opened on the null device; binary mode where text mode exists), and the
/// process's memory kept out of core dumps and other processes' reach
/// where the system allows.
void PrepareProcess() noexcept;

} // namespace tarquel::cli::sys
