// Asking for a secret on the terminal.
#pragma once

#include <string>

namespace tarquel::cli {

/// True when the process has a terminal to ask on (/dev/tty opens; on
/// Windows, the console's input, CONIN$).
bool HaveTerminal() noexcept;

/// Shows `Prompt` on standard error and reads one line from the terminal
/// (/dev/tty; on Windows the console, as UTF-8) with echo turned off,
/// whatever standard input is; the line break is not part of the result.
/// Echo comes back on return, and also when a signal (Ctrl-C) ends the tool
/// while it waits. The caller wipes the result.
std::string ReadHiddenLine(const char* Prompt);

} // namespace tarquel::cli
