// The tool's commands, each in one row: its name, usage line, help text,
// the options it takes and the function that runs it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarquel::cli {

struct Options;

/// The groups of options a command takes. They are declared, and listed in
/// its help, in this order.
enum OptionGroup : unsigned {
    kModeOption = 1u << 0,      // -m MODE
    kKeyOptions = 1u << 1,      // --key, --key-text, --key-file, --key-env
    kIVOption = 1u << 2,        // one of --iv, --iv-text, --iv-file
    kIVCandidates = 1u << 3,    // any number of --iv, --iv-text, --iv-file (identify)
    kInputOption = 1u << 4,     // -i IN
    kOutputOption = 1u << 5,    // -o OUT
    kForceOption = 1u << 6,     // --force
    kProgressOptions = 1u << 7, // --progress | --quiet
    kStringForms = 1u << 8,     // --raw, --lines and its company, --csv and its company
    kSampleForms = 1u << 9,     // identify's --lines, --csv, --json and FILEs
    kDecryptChecks = 1u << 10,  // --lax-padding, --expect
    kTextArgument = 1u << 11,   // [TEXT]
    kTopicArgument = 1u << 12,  // help's [COMMAND]
};

struct CommandEntry {
    const char* Name;
    const char* Args;    // the usage line after the name
    const char* Summary; // its line in the list of commands
    const char* Details; // the first paragraph of its help
    unsigned Takes;      // OptionGroup bits
    const char* InputHelp;
    bool PrintableText;           // TEXT is the component's printable text
    int (*Run)(const Options& O); // null for help, which the parser answers
};

/// Every command, in the order of the help.
std::span<const CommandEntry> CommandTable();

/// The command called `Name`, or null.
const CommandEntry* FindCommand(std::string_view Name);

/// The usage lines of every command, one per line.
extern const char* const kSynopsis;

/// "tarquel NAME ARGS\n" for a known command, else the synopsis.
std::string UsageLine(std::string_view Name);

} // namespace tarquel::cli
