// Asking for a secret on the terminal.
#pragma once

#include <string>

namespace tarquel::cli {

/// Shows `Prompt` on standard error and reads one line from the terminal on
/// standard input with echo turned off; the line break is not part of the
/// result. Echo comes back on return, and also when a signal ends the tool
/// while it waits. The caller wipes the result.
std::string ReadHiddenLine(const char* Prompt);

} // namespace tarquel::cli
