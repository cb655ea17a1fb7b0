// The tarquel command-line tool: the parsed command line and the errors the
// tool reports besides the component's own.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Tarquel/TarquelTypes.h>

namespace tarquel::cli {

struct CommandEntry;

/// Where the key and the IV come from: at most one source each, hexadecimal
/// ones already checked. With no key source, the key text is asked for on
/// the terminal.
struct KeySources {
    std::optional<std::string> KeyHex, KeyText, KeyFile, KeyEnv;
    std::optional<std::string> IVHex, IVText, IVFile;
};

/// One IV candidate of identify: given by --iv (hexadecimal, checked),
/// --iv-text or --iv-file; `Number` counts the options of its kind from 1.
struct IVCandidate {
    enum class Kind { Hex, Text, File };
    Kind From = Kind::Hex;
    std::string Value;
    std::size_t Number = 1;
};

struct Options {
    const CommandEntry* Command = nullptr; // the command, from the command table
    TCipherMode Mode = CBC;
    KeySources Keys;
    std::string Input = "-";
    std::string Output = "-";
    bool Progress = false;
    bool Quiet = false;
    bool Raw = false;
    bool Lines = false;
    bool Chain = false;
    bool LaxPadding = false;             // the component's own padding rule instead of the strict one
    bool Null = false;                   // --lines: records end in NUL bytes instead of line breaks
    bool KeepGoing = false;              // --lines: a failed record gives an empty line, the run goes on
    std::uint64_t MaxLine = 64ull << 20; // --lines: the longest record taken, in bytes
    std::optional<std::string> Text;
    bool Force = false;    // raw ciphertext written to a terminal all the same
    std::string Csv;       // --csv: the columns to convert, names or 1-based numbers; empty: no CSV
    bool NoHeader = false; // --csv: the first record is data too
    char Delimiter = ',';  // --csv: the field separator
    // identify
    std::vector<IVCandidate> IVCandidates; // besides the all-zero IV
    std::vector<std::string> Files;        // whole files as samples
    bool Json = false;                     // the ranking as JSON

    // --expect utf8: a plaintext (a value, line or field) that is not UTF-8 text fails.
    bool ExpectUtf8 = false;
    // The command's usage line, for mistakes found once the input is read (ambiguous COLUMNS).
    std::string Usage;
};

/// A mistake on the command line: reported with the command's usage line,
/// exit status 2.
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& Msg, std::string UsageText) : std::runtime_error(Msg), FUsage(std::move(UsageText)) {}
    const std::string& Usage() const noexcept { return FUsage; }

private:
    std::string FUsage;
};

/// A failure of the tool outside the component (an unreadable key file, a
/// missing environment variable...): its message, exit status 1.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int RunEncrypt(const Options& O);
int RunDecrypt(const Options& O);
int RunMac(const Options& O);
int RunEncryptString(const Options& O);
int RunDecryptString(const Options& O);
int RunEncode(const Options& O);
int RunDecode(const Options& O);
int RunVersion(const Options& O);
int RunIdentify(const Options& O);

} // namespace tarquel::cli
