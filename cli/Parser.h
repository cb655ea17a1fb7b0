// The command line of the tarquel tool.
#pragma once

#include <optional>

#include "Options.h"

namespace tarquel::cli {

/// Parses and checks the command line. Prints the help text and returns
/// nothing when help was asked for; raises UsageError for a mistake.
std::optional<Options> ParseCommandLine(int Argc, char** Argv);

} // namespace tarquel::cli
