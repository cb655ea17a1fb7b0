#include "Parser.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <vector>

#include "CommandOptions.h"
#include "CommandTable.h"
#include "HelpText.h"
#include "Io.h"
#include "KeyOptions.h"
#include "OptionChecks.h"
#include "Words.h"

namespace tarquel::cli {

namespace {

/// Help with the command's own usage line in place of CLI11's.
class Formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* App, std::string) const override {
        const std::string Usage = UsageLine(App->get_name());
        return "\nUsage:\n" + std::string(FindCommand(App->get_name()) ? "  " + Usage : Indent(Usage)) + "\n";
    }

    // The value's name only: which options exclude which is in the usage line.
    std::string make_option_opts(const CLI::Option* Opt) const override {
        return Opt->get_type_size() != 0 && !Opt->get_type_name().empty() ? " " + Opt->get_type_name() : "";
    }

private:
    static std::string Indent(const std::string& Text) {
        std::string Out;
        for (std::size_t Pos = 0; Pos < Text.size();) {
            const std::size_t End = Text.find('\n', Pos);
            Out += "  " + Text.substr(Pos, End - Pos + 1);
            Pos = End + 1;
        }
        return Out;
    }
};

/// The tool's CLI11 application: one subcommand per row of the command
/// table, its values in `B`.
class ToolApp {
public:
    explicit ToolApp(Bindings& B) : FApp(help::kToolDescription, "tarquel") {
        FApp.formatter(std::make_shared<Formatter>());
        FApp.require_subcommand(1);
        FApp.footer(std::string("\n") + help::kModeHelp + help::kKeyHelp + help::kIVHelp + help::kIVNeeded +
                    help::kToolFooterEnd + help::kExamples);
        FApp.set_version_flag("-V,--version", VersionText(), "print the component's version and exit");
        for (const CommandEntry& C : CommandTable()) DeclareOptions(*FApp.add_subcommand(C.Name, C.Summary), C, B);
    }

    CLI::App& App() noexcept { return FApp; }

    /// The subcommand of `C`.
    CLI::App& Sub(const CommandEntry& C) { return *FApp.get_subcommand(C.Name); }

    /// The command parsed, or null.
    const CommandEntry* Parsed() const {
        for (const CommandEntry& C : CommandTable())
            if (FApp.get_subcommand(C.Name)->parsed()) return &C;
        return nullptr;
    }

private:
    CLI::App FApp;
};

/// A word in the command's place that names no command: named, with the
/// nearest one suggested.
void RefuseUnknownCommand(int Argc, char** Argv) {
    if (Argc <= 1 || Argv[1][0] == '-' || FindCommand(Argv[1])) return;
    const std::string Word = Argv[1];
    const CommandEntry* Nearest = &CommandTable().front();
    for (const CommandEntry& C : CommandTable())
        if (Distance(Word, C.Name) < Distance(Word, Nearest->Name)) Nearest = &C;
    throw UsageError("unknown command '" + Word + "'; did you mean '" + Nearest->Name + "'?", kSynopsis);
}

/// The words may hold a key text: the copy is wiped on the way out.
struct WipedWords {
    std::vector<std::string> List;
    ~WipedWords() {
        for (std::string& W : List) WipeString(W);
    }
};

/// Runs CLI11 on the words. False when help or the version was asked for
/// and printed; UsageError for a mistake.
bool Parse(ToolApp& Tool, std::vector<std::string>& Words) {
    std::vector<char*> Pointers;
    for (std::string& W : Words) Pointers.push_back(W.data());
    CLI::App& App = Tool.App();
    try {
        App.parse(static_cast<int>(Pointers.size()), Pointers.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << App.help();
        return false;
    } catch (const CLI::CallForVersion&) {
        std::cout << VersionText() << "\n";
        return false;
    } catch (const CLI::ParseError& E) {
        const CommandEntry* C = Tool.Parsed();
        const std::string Usage = UsageLine(C ? C->Name : "");
        std::string Msg = E.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&E)) {
            Msg = DescribeExtras(C ? Tool.Sub(*C).remaining() : App.remaining());
        } else if (!C && dynamic_cast<const CLI::RequiredError*>(&E)) {
            Msg = "a command is required";
        }
        throw UsageError(Msg, Usage);
    }
    return true;
}

/// tarquel help [COMMAND].
void PrintHelp(ToolApp& Tool, const std::string& Topic) {
    if (Topic.empty()) {
        // App.help() would explain the parsed command: help itself.
        std::cout << Tool.App().get_formatter()->make_help(&Tool.App(), "", CLI::AppFormatMode::Normal);
        return;
    }
    const CommandEntry* C = FindCommand(Topic);
    if (!C) throw UsageError("unknown command '" + Topic + "'", UsageLine("help"));
    std::cout << Tool.Sub(*C).help();
}

} // namespace

std::optional<Options> ParseCommandLine(int Argc, char** Argv) {
    Bindings B;
    ToolApp Tool(B);
    RefuseUnknownCommand(Argc, Argv);

    WipedWords Words{{Argv, Argv + Argc}};
    if (const CommandEntry* C = Argc > 1 ? FindCommand(Argv[1]) : nullptr; C && (C->Takes & kTextArgument))
        ProtectLastText(Tool.Sub(*C), C->PrintableText, Words.List);
    if (!Parse(Tool, Words.List)) return std::nullopt;

    const CommandEntry& C = *Tool.Parsed();
    if (!C.Run) {
        PrintHelp(Tool, B.HelpTopic);
        return std::nullopt;
    }
    return CheckOptions(Tool.Sub(C), C, B);
}

} // namespace tarquel::cli
