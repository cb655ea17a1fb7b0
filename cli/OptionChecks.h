// The checks of a parsed command line that CLI11 cannot make, and the
// conversion of the option values into the run's options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandOptions.h"

namespace tarquel::cli {

/// The options of command `C`, parsed on `Sub`, from the values in `B`
/// (moved out). UsageError for a mistake.
Options CheckOptions(const CLI::App& Sub, const CommandEntry& C, Bindings& B);

/// A byte count: digits, optionally followed by K, M or G (powers of 1024).
std::optional<std::uint64_t> ParseSize(const std::string& Text);

} // namespace tarquel::cli
