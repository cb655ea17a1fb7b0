// The words of the command line before CLI11 sees them, and the words it
// could not place.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tarquel::cli {

/// The edit distance between two words, for suggesting a command.
std::size_t Distance(const std::string& A, const std::string& B);

/// The argument names CLI11 could not place, without values: a stray word
/// may well be a key typed without its option.
std::string DescribeExtras(const std::vector<std::string>& Args);

/// TEXT is the last word and taken literally: puts "--" before a last word
/// of `Words` that is TEXT although it begins with '-'. `Printable`: the
/// command's TEXT is the component's printable text.
void ProtectLastText(const CLI::App& Sub, bool Printable, std::vector<std::string>& Words);

} // namespace tarquel::cli
