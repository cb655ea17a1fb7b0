// The options of a command declared to CLI11 from its row in the command
// table, and the values they fill.
#pragma once

#include <string>
#include <vector>

#include "CommandTable.h"
#include "Options.h"

namespace CLI {
class App;
}

namespace tarquel::cli {

/// The key and IV options' values; wiped when they go, as they may hold a
/// key text.
struct KeyValues {
    std::string KeyHex, KeyText, KeyFile, KeyEnv, IVHex, IVText, IVFile;
    std::vector<std::string> IVHexList, IVTextList, IVFileList; // identify's candidates
    ~KeyValues();
};

/// Every value an option fills: those that need a check or a conversion
/// as text, the rest straight into the options. Every command binds the
/// same strings; only the one command parsed fills them.
struct Bindings {
    Options O;
    KeyValues K;
    std::string Mode = "cbc";
    std::string Text;
    std::string MaxLine;
    std::string Delimiter = ",";
    std::string HelpTopic;
    std::string Expect;
};

/// Declares the options of `C` on its subcommand `Sub`, and its help's
/// closing paragraphs.
void DeclareOptions(CLI::App& Sub, const CommandEntry& C, Bindings& B);

} // namespace tarquel::cli
