// The help text's paragraphs that several commands share, and the tool's
// own description and closing paragraphs.
#pragma once

namespace tarquel::cli::help {

extern const char* const kKeyHelp;
extern const char* const kIVHelp;
extern const char* const kIVNeeded;
extern const char* const kIVCandidatesHelp;
extern const char* const kTextHelp;
extern const char* const kModeHelp;
extern const char* const kToolDescription;
/// What follows the list of commands in the tool's help.
extern const char* const kToolFooterEnd;
extern const char* const kExamples;

} // namespace tarquel::cli::help
