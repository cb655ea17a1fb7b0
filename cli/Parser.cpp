#include "Parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <vector>

#include <Tarquel/Tarquel.h>

#include "Io.h"
#include "KeyOptions.h"
#include "Prompt.h"

namespace tarquel::cli {

const char* const kSynopsis =
    "tarquel encrypt        [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--force]\n"
    "tarquel decrypt        [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--lax-padding]\n"
    "tarquel encrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--raw [--force] | --lines [--chain] [-z] "
    "[--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]\n"
    "tarquel decrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--lax-padding] [--raw | --lines [--chain] [-z] "
    "[--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]\n"
    "tarquel mac            KEY IV [-i IN]\n"
    "tarquel identify       KEY [IV]... [-i IN] (--lines [-z] [--max-line SIZE] | --csv COLUMN [--no-header] "
    "[--delimiter C] | FILE...) [--json]\n"
    "tarquel encode         [TEXT]\n"
    "tarquel decode         [TEXT]\n"
    "tarquel version\n"
    "tarquel help           [COMMAND]\n";

namespace {

struct CommandInfo {
    const char* Name;
    Command Cmd;
    const char* Args;
    const char* Summary;
    const char* Details;
};

constexpr const char* kKeyHelp =
    "KEY is exactly one of --key HEX (the key's bytes in hexadecimal), --key-text TEXT (the text's bytes),\n"
    "--key-file PATH (the file's bytes, less one trailing line break, \"\\n\" or \"\\r\\n\", and less a UTF-8\n"
    "byte-order mark in front, with a note on standard error, so that a key written with echo or a Windows\n"
    "editor works; a binary key starting or ending in those bytes goes by --key) or --key-env\n"
    "NAME (the variable's bytes); 1 to 56 bytes.\n"
    "With none of them the key text is asked for without echo on the terminal (/dev/tty), even when\n"
    "standard input is a pipe; twice when encrypting.\n"
    "Prefer --key-file or --key-env: a key in the arguments is visible to other users of the machine.\n";

constexpr const char* kIVHelp =
    "IV is one of --iv HEX, --iv-text TEXT or --iv-file PATH (read as --key-file is), of any length: its bytes\n"
    "are folded onto 8 bytes by XOR. An empty IV is refused unless the mode is ecb: an all-zero IV is given\n"
    "on purpose as --iv 0000000000000000.";
constexpr const char* kIVNeeded = " It is needed unless the mode is ecb.\n";

constexpr const char* kIVCandidatesHelp =
    "IV candidates: --iv HEX, --iv-text TEXT and --iv-file PATH, each as often as needed, read as for the\n"
    "other commands and folded onto 8 bytes by XOR; the all-zero IV is always tried.\n";
constexpr const char* kTextHelp =
    "\nTEXT is the last argument and taken literally. A printable TEXT (decrypt-string, decode) may begin with\n"
    "'-', as one ciphertext in 64 does: a last argument made of the printable alphabet is TEXT unless it is\n"
    "exactly one of the command's options (as -h or --raw) or the value of the option before it. A plain TEXT\n"
    "(encrypt-string, encode) beginning with one '-' is TEXT likewise; one beginning with \"--\" must follow\n"
    "'--'. Any TEXT may follow '--'.\n";

constexpr const char* kModeHelp = "MODE is ecb, cbc, cfb or ofb, in any case; the default is cbc.\n";

const CommandInfo kCommands[] = {
    {"encrypt", Command::Encrypt, "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--force]",
     "Encrypt a file or a pipe",
     "Encrypts IN (default: standard input) into OUT (default: standard output): the data with block padding\n"
     "(1 to 8 bytes, each holding their count), encrypted block by block, with no header. The result is the\n"
     "same whether IN and OUT are files or pipes. For 16-byte keys it equals the output of\n"
     "'openssl enc -bf-cbc -K KEY -iv IV' in cbc mode and of 'openssl enc -bf-ecb -K KEY' in ecb mode.\n"
     "A progress line goes to standard error when it is a terminal and IN holds at least 64 MiB, or\n"
     "always with --progress; never with --quiet.\n"
     "An OUT that is a regular file or a new path is written under a temporary name in its folder, flushed\n"
     "to disk and renamed over OUT only on success, keeping OUT's permission bits; on a failure, or on\n"
     "SIGINT, SIGTERM or SIGHUP, the temporary file is removed and an old OUT stays as it was. Other\n"
     "outputs (standard output, pipes, devices) are written directly. An OUT that is the key or IV file\n"
     "is refused. A regular IN that changes size while it is read fails the run. Raw ciphertext is not\n"
     "written to a terminal unless --force.\n"},
    {"decrypt", Command::Decrypt, "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--lax-padding]",
     "Decrypt a file or a pipe",
     "Decrypts IN (default: standard input) into OUT (default: standard output) and removes the padding.\n"
     "The key, mode and IV must be those of the encryption. Progress and OUT as for encrypt.\n"
     "The padding is checked strictly: the last block must end in a count p from 1 to 8 repeated p times,\n"
     "which catches most wrong keys and modes and most ciphertexts cut short (about 1 in 256 passes), but\n"
     "never a wrong IV in cbc or cfb mode: that garbles only the first block and leaves the padding valid.\n"
     "--lax-padding applies the component's own rule instead: only a count longer than the data fails.\n"
     "--expect utf8 makes a plaintext that is not UTF-8 text a failure, which catches most wrong IVs on text\n"
     "(not a one-character slip in a cbc IV, which may change one byte to another valid one); the plaintext\n"
     "is checked in OUT, which must then be a file, before OUT is put in place.\n"},
    {"encrypt-string", Command::EncryptString,
     "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--raw [--force] | --lines [--chain] [-z] [--keep-going] [--max-line SIZE] "
     "| --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]",
     "Encrypt a string into printable text",
     "Encrypts TEXT, or without it all of standard input taken exactly, and prints the ciphertext as\n"
     "printable text followed by a line break. With --raw the ciphertext is written as raw bytes instead.\n"
     "With --lines every input line is a string of its own and every output line its printable ciphertext;\n"
     "the IV is loaded afresh before each line, or with --chain the chain runs on from line to line. A bad\n"
     "line stops the run with its line number. A line break is \"\\n\" or \"\\r\\n\"; a line holding any other\n"
     "carriage return is a bad line, since its plaintext could not come back as one line. With -z (--null) records "
     "end\n"
     "in NUL bytes instead, in and out. With --keep-going a bad record gives an empty output line, is named\n"
     "on standard error and the run goes on, ending with exit status 1. A record longer than --max-line\n"
     "SIZE bytes (default 64M; suffixes K, M, G) is a bad record.\n"
     "With --csv COLUMNS the input is a CSV file (RFC 4180; a header row unless --no-header; fields\n"
     "separated by --delimiter, default ',', or '\\t' or 'tab' for a tab) and the fields of the COLUMNS (header\n"
     "names, or positions from 1 as 2 or #2, separated by commas) are converted in every record, each a string\n"
     "of its own. A name the header holds twice, a plain number that is also a header name (write #2 for the\n"
     "position) and a column asked for twice are usage errors. With positions only and a header, the header\n"
     "row is shown on standard error, so that a forgotten --no-header is seen. A UTF-8 byte-order mark before\n"
     "the first record is kept in front of the output. Every field is written with its bytes unchanged,\n"
     "quoted only where it must be; records end as they ended in the input (\"\\n\", \"\\r\\n\" or \"\\r\").\n"
     "A bad field stops the run with its record and column; with --keep-going it is written empty.\n"
     "Input from IN (default: standard input; not with TEXT), output to OUT as for encrypt. Raw ciphertext\n"
     "is not written to a terminal unless --force.\n"},
    {"decrypt-string", Command::DecryptString,
     "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--lax-padding] [--raw | --lines [--chain] [-z] [--keep-going] "
     "[--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]",
     "Decrypt a string from printable text",
     "Decrypts TEXT, or without it standard input, written by encrypt-string with the same options, and\n"
     "writes the plaintext exactly, with nothing added. Printable input may end with one line break; with\n"
     "--raw the input is raw bytes taken exactly. --lines, --chain, -z, --keep-going and --max-line work as\n"
     "for encrypt-string, one plaintext per output line: a plaintext holding a line break (with -z, a NUL\n"
     "byte) is a bad record. --csv and its options, -i and -o work as for encrypt-string. The padding is\n"
     "checked strictly unless --lax-padding, as for decrypt; it never catches a wrong IV in cbc or cfb mode.\n"
     "--expect utf8 makes a plaintext (a value, line or field) that is not UTF-8 text a bad one, which\n"
     "catches most wrong IVs on text.\n"},
    {"mac", Command::Mac, "KEY IV [-i IN]", "Print the CBC-MAC of a file or a pipe",
     "Encrypts IN (default: standard input) in cbc mode, padded as encrypt pads, into nothing and prints\n"
     "the CBC-MAC, the last ciphertext block, as 16 capital hexadecimal digits and a line break.\n"},
    {"identify", Command::Identify,
     "KEY [IV]... [-i IN] (--lines [-z] [--max-line SIZE] | --csv COLUMN [--no-header] [--delimiter C] | FILE...) "
     "[--json]",
     "Find the mode, form and IV that encrypted some values",
     "Given the key and samples of data written by an unknown program, tries every mode (ecb, cbc, cfb,\n"
     "ofb), every form a value may hold its ciphertext in (the component's printable text, hexadecimal,\n"
     "standard Base64, and for FILEs their raw bytes), the all-zero IV and every IV given, and ranks the\n"
     "combinations by how many samples decode to whole blocks with valid padding under the strict rule and\n"
     "by how plausible their plaintexts are (valid UTF-8, printable, the same character classes throughout).\n"
     "A combination whose first block looks garbled while the rest reads well has the right mode and a\n"
     "wrong IV, and is named so. Samples are the lines of IN (--lines; -z and --max-line as for\n"
     "decrypt-string), the fields of one CSV column of IN (--csv; --no-header and --delimiter as for\n"
     "decrypt-string), or whole FILEs. At most 256 samples, spread over the input, are looked at, fewer when\n"
     "the answer is clear early.\n"
     "Prints the ranking and, when one combination stands out, the command that decrypts the data that\n"
     "way; with --json the same as one JSON object. Exit status 0 when one combination stands out, 1 when\n"
     "none does (nothing fits, a tie, or only a wrong IV), 2 on a usage error. Keys and IVs are never\n"
     "printed: the command names them as given, or as $KEY and $IV where they were given as text.\n"},
    {"encode", Command::Encode, "[TEXT]", "Bytes to printable text",
     "Prints TEXT, or all of standard input, in the component's printable form and a line break.\n"},
    {"decode", Command::Decode, "[TEXT]", "Printable text to bytes",
     "Writes the bytes of the printable TEXT, or of standard input (which may end with one line break),\n"
     "exactly.\n"},
    {"version", Command::Version, "", "Print the component's version", "Prints the component's version text.\n"},
    {"help", Command::Version, "[COMMAND]", "Explain the tool or one command",
     "Prints the help of COMMAND, or of the tool.\n"},
};

constexpr const char* kExamples =
    "\nExamples:\n"
    "  echo 'my secret key' > key && chmod 600 key\n"
    "  tarquel encrypt --key-file key --iv-text 'iv bytes' -i notes.txt -o notes.bf\n"
    "  tar c docs | tarquel encrypt --key-file key --iv-text 'iv bytes' > docs.tar.bf\n"
    "  tarquel decrypt --key-file key --iv-text 'iv bytes' -i notes.bf -o notes.txt\n"
    "  tarquel decrypt-string --key-file key --iv-text 'iv bytes' --lines < column.txt > clear.txt\n"
    "  tarquel encrypt-string --key-file key --iv-text 'iv bytes' --csv email,3 -i people.csv -o people.bf.csv\n"
    "  tarquel identify --key-file key --iv-text 'old iv' --iv-text 'iv bytes' --csv email -i people.bf.csv\n"
    "  tarquel help decrypt-string\n";

/// The edit distance between two words, for suggesting a command.
std::size_t Distance(const std::string& A, const std::string& B) {
    std::vector<std::size_t> Row(B.size() + 1);
    for (std::size_t J = 0; J <= B.size(); ++J) Row[J] = J;
    for (std::size_t I = 1; I <= A.size(); ++I) {
        std::size_t Diagonal = Row[0];
        Row[0] = I;
        for (std::size_t J = 1; J <= B.size(); ++J) {
            const std::size_t Above = Row[J];
            Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (A[I - 1] == B[J - 1] ? 0 : 1)});
            Diagonal = Above;
        }
    }
    return Row[B.size()];
}

const CommandInfo* FindCommand(const std::string& Name) {
    for (const CommandInfo& C : kCommands)
        if (Name == C.Name) return &C;
    return nullptr;
}

std::string UsageLine(const std::string& Name) {
    const CommandInfo* C = FindCommand(Name);
    if (!C) return kSynopsis;
    return std::string("tarquel ") + C->Name + (*C->Args ? " " : "") + C->Args + "\n";
}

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

struct Bound {
    CLI::App* Sub = nullptr;
    const CommandInfo* Info = nullptr;
};

/// The value of option `Name` of `Sub` if it was given.
std::optional<std::string> Given(const CLI::App* Sub, const std::string& Name, const std::string& Value) {
    const CLI::Option* Opt = Sub->get_option_no_throw(Name);
    if (!Opt || Opt->count() == 0) return std::nullopt;
    return Value;
}

/// The values of the key and IV options. Every command binds the same
/// strings; only the one command parsed fills them.
struct KeyValues {
    std::string KeyHex, KeyText, KeyFile, KeyEnv, IVHex, IVText, IVFile;
    std::vector<std::string> IVHexList, IVTextList, IVFileList; // identify's candidates
    ~KeyValues() {
        for (std::string* S : {&KeyHex, &KeyText, &IVHex, &IVText}) WipeString(*S);
        for (std::vector<std::string>* L : {&IVHexList, &IVTextList})
            for (std::string& S : *L) WipeString(S);
    }
};

void Exclusive(std::initializer_list<CLI::Option*> Opts) {
    for (CLI::Option* A : Opts)
        for (CLI::Option* B : Opts)
            if (A != B) A->excludes(B);
}

void AddKeyOptions(CLI::App* Sub, KeyValues& K) {
    const std::string Group = "Key (exactly one)";
    Exclusive({
        Sub->add_option("--key", K.KeyHex, "the key's bytes in hexadecimal")->type_name("HEX")->group(Group),
        Sub->add_option("--key-text", K.KeyText, "the bytes of TEXT")->type_name("TEXT")->group(Group),
        Sub->add_option("--key-file", K.KeyFile, "the file's bytes, less one trailing line break")
            ->type_name("PATH")
            ->group(Group),
        Sub->add_option("--key-env", K.KeyEnv, "the environment variable's bytes")->type_name("NAME")->group(Group),
    });
}

void AddIVOptions(CLI::App* Sub, KeyValues& K) {
    const std::string Group = "IV (one; needed unless the mode is ecb)";
    Exclusive({
        Sub->add_option("--iv", K.IVHex, "the IV's bytes in hexadecimal")->type_name("HEX")->group(Group),
        Sub->add_option("--iv-text", K.IVText, "the bytes of TEXT")->type_name("TEXT")->group(Group),
        Sub->add_option("--iv-file", K.IVFile, "the file's bytes, less one trailing line break")
            ->type_name("PATH")
            ->group(Group),
    });
}

void AddIVCandidateOptions(CLI::App* Sub, KeyValues& K) {
    const std::string Group = "IV candidates (any number; the all-zero IV is always tried)";
    Sub->add_option("--iv", K.IVHexList, "an IV's bytes in hexadecimal")
        ->type_name("HEX")
        ->group(Group)
        ->allow_extra_args(false);
    Sub->add_option("--iv-text", K.IVTextList, "the bytes of TEXT")
        ->type_name("TEXT")
        ->group(Group)
        ->allow_extra_args(false);
    Sub->add_option("--iv-file", K.IVFileList, "the file's bytes, less one trailing line break")
        ->type_name("PATH")
        ->group(Group)
        ->allow_extra_args(false);
}

std::optional<TCipherMode> ParseMode(std::string Name) {
    static constexpr std::pair<const char*, TCipherMode> kModes[] = {
        {"ecb", ECB}, {"cbc", CBC}, {"cfb", CFB}, {"ofb", OFB}};
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    for (const auto& [Known, M] : kModes)
        if (Name == Known) return M;
    return std::nullopt;
}

/// A byte count: digits, optionally followed by K, M or G (powers of 1024).
std::optional<std::uint64_t> ParseSize(const std::string& Text) {
    std::uint64_t Value = 0;
    std::size_t I = 0;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I) {
        if (Value > (UINT64_MAX - 9) / 10) return std::nullopt;
        Value = Value * 10 + static_cast<std::uint64_t>(Text[I] - '0');
    }
    if (I == 0) return std::nullopt;
    int Shift = 0;
    if (I + 1 == Text.size()) {
        switch (std::toupper(static_cast<unsigned char>(Text[I]))) {
        case 'K': Shift = 10; break;
        case 'M': Shift = 20; break;
        case 'G': Shift = 30; break;
        default: return std::nullopt;
        }
    } else if (I != Text.size()) {
        return std::nullopt;
    }
    if (Value > (UINT64_MAX >> Shift)) return std::nullopt;
    return Value << Shift;
}

/// The argument names CLI11 could not place, without values: a stray word
/// may well be a key typed without its option.
std::string DescribeExtras(const std::vector<std::string>& Args) {
    std::string Names;
    for (const std::string& A : Args) {
        if (A.size() < 2 || A[0] != '-') continue;
        Names += (Names.empty() ? "" : " ") + A.substr(0, A.find('='));
    }
    return Names.empty() ? "unexpected argument" : "unexpected argument: " + Names;
}

/// True when `Word` is exactly an option of `Sub`: a flag or a long option
/// by its name, or a long option with its value after '=' (never a
/// character of the printable alphabet). `TakesValue` tells whether a
/// separate value follows it.
bool IsOptionWord(const CLI::App* Sub, const std::string& Word, bool& TakesValue) {
    const bool Long = Word.rfind("--", 0) == 0;
    const std::size_t Eq = Long ? Word.find('=') : std::string::npos;
    const std::string Name = Word.substr(Long ? 2 : 1, Eq == std::string::npos ? std::string::npos : Eq - 2);
    const CLI::Option* Help = Sub->get_help_ptr();
    if (Word == "-h" || Word == "--help") {
        TakesValue = false;
        return Help != nullptr;
    }
    for (const CLI::Option* Opt : Sub->get_options()) {
        const std::vector<std::string>& Names = Long ? Opt->get_lnames() : Opt->get_snames();
        if (std::find(Names.begin(), Names.end(), Name) == Names.end()) continue;
        TakesValue = Opt->get_type_size() != 0 && Eq == std::string::npos;
        return Eq == std::string::npos || Opt->get_type_size() != 0;
    }
    return false;
}

/// TEXT is the last word and taken literally. A printable text (decrypt-string,
/// decode) may begin with '-': a last word made of the alphabet's characters
/// only is TEXT unless it is exactly one of the command's options. A plain
/// TEXT (encrypt-string, encode) that begins with one '-' is TEXT likewise;
/// one beginning with "--" is an option, as a mistyped option should be, and
/// goes after "--". Neither is TEXT when it is the value of the option
/// before it ("-o -x"). Puts "--" before a word found to be TEXT.
void ProtectLastText(const CLI::App* Sub, bool Printable, std::vector<std::string>& Words) {
    if (Words.size() < 3) return;
    const std::string& Last = Words.back();
    if (Last.size() < 2 || Last[0] != '-') return;
    for (std::size_t I = 2; I + 1 < Words.size(); ++I)
        if (Words[I] == "--") return;
    if (Printable) {
        for (const char Ch : Last)
            if (!std::isalnum(static_cast<unsigned char>(Ch)) && Ch != '+' && Ch != '-') return;
    } else if (Last[1] == '-') {
        return;
    }
    bool TakesValue = false;
    if (IsOptionWord(Sub, Last, TakesValue)) return;
    const std::string& Before = Words[Words.size() - 2];
    if (Before.size() > 1 && Before[0] == '-' && IsOptionWord(Sub, Before, TakesValue) && TakesValue) return;
    Words.insert(Words.end() - 1, "--");
}

} // namespace

std::optional<Options> ParseCommandLine(int Argc, char** Argv) {
    Options O;
    KeyValues K;
    std::string Mode = "cbc";
    std::string Text;
    std::string MaxLine;
    std::string Delimiter = ",";
    std::string HelpTopic;
    std::string Expect;

    CLI::App App("tarquel: Blowfish encryption of files, pipes and strings in the formats of the Tarquel component\n"
                 "(ECB, CBC, CFB and OFB on whole 64-bit blocks, block padding, no header), its CBC-MAC and its\n"
                 "printable text.",
                 "tarquel");
    App.formatter(std::make_shared<Formatter>());
    App.require_subcommand(1);
    App.footer(std::string("\n") + kModeHelp + kKeyHelp + kIVHelp + kIVNeeded +
               "\nExit status: 0 on success; 1 on a failure, with the component's message on standard error, after\n"
               "the file concerned and before the system's reason (for example \"tarquel: notes.bf: Tarquel: Error\n"
               "writing output file (No space left on device)\"); 2 on a usage error. Keys and IVs are never printed.\n"
               "\n'tarquel help COMMAND' or 'tarquel COMMAND --help' explains each command.\n" +
               kExamples);
    App.set_version_flag("-V,--version", VersionText(), "print the component's version and exit");

    std::vector<Bound> Subs;
    for (const CommandInfo& C : kCommands) {
        CLI::App* Sub = App.add_subcommand(C.Name, C.Summary);
        Subs.push_back({Sub, &C});
        if (std::string(C.Name) == "help") {
            Sub->add_option("COMMAND", HelpTopic, "the command to explain")->type_name("");
            continue;
        }
        const bool Keyed = C.Cmd != Command::Encode && C.Cmd != Command::Decode && C.Cmd != Command::Version;
        const bool Identify = C.Cmd == Command::Identify;
        const bool Moded = Keyed && C.Cmd != Command::Mac && !Identify;
        std::string Footer = std::string("\n") + C.Details;
        if (Identify)
            Footer += std::string("\n") + kKeyHelp + kIVCandidatesHelp;
        else if (Keyed)
            Footer += std::string("\n") + (Moded ? kModeHelp : "") + kKeyHelp + kIVHelp + (Moded ? kIVNeeded : "\n");
        Sub->footer(Footer);
        if (Moded)
            Sub->add_option("-m,--mode", Mode, "ecb, cbc, cfb or ofb (any case); default cbc")->type_name("MODE");
        if (Keyed) {
            AddKeyOptions(Sub, K);
            if (Identify)
                AddIVCandidateOptions(Sub, K);
            else
                AddIVOptions(Sub, K);
        }
        if (Identify) {
            Sub->add_option("-i,--input", O.Input, "input of --lines or --csv; default or '-': standard input")
                ->type_name("IN");
            auto* Lines = Sub->add_flag("--lines", O.Lines, "one sample per line");
            Sub->add_flag("-z,--null", O.Null, "with --lines: records end in NUL bytes")->needs(Lines);
            Sub->add_option("--max-line", MaxLine, "with --lines: the longest record in bytes (K, M, G); default 64M")
                ->type_name("SIZE")
                ->needs(Lines);
            auto* Csv = Sub->add_option("--csv", O.Csv, "the samples are this CSV column (a name or a number)")
                            ->type_name("COLUMN");
            Csv->excludes(Lines);
            Lines->excludes(Csv);
            Sub->add_flag("--no-header", O.NoHeader, "with --csv: no header row")->needs(Csv);
            Sub->add_option("--delimiter", Delimiter, "with --csv: the field separator, one byte; default ','")
                ->type_name("C")
                ->needs(Csv);
            Sub->add_flag("--json", O.Json, "the ranking as JSON");
            Sub->add_option("FILE", O.Files, "whole files as samples")->type_name("");
            continue;
        }
        const bool Stringy = C.Cmd == Command::EncryptString || C.Cmd == Command::DecryptString;
        if (C.Cmd == Command::Encrypt || C.Cmd == Command::Decrypt || C.Cmd == Command::Mac || Stringy)
            Sub->add_option("-i,--input", O.Input, "input file; default or '-': standard input")->type_name("IN");
        if (C.Cmd == Command::Encrypt || C.Cmd == Command::Decrypt || Stringy)
            Sub->add_option("-o,--output", O.Output, "output file; default or '-': standard output")->type_name("OUT");
        if (C.Cmd == Command::Encrypt || C.Cmd == Command::EncryptString)
            Sub->add_flag("--force", O.Force, "write raw ciphertext to a terminal all the same");
        if (C.Cmd == Command::Encrypt || C.Cmd == Command::Decrypt) {
            auto* Progress = Sub->add_flag("--progress", O.Progress, "always show the progress line");
            auto* Quiet = Sub->add_flag("--quiet", O.Quiet, "never show the progress line");
            Progress->excludes(Quiet);
            Quiet->excludes(Progress);
        }
        if (C.Cmd == Command::EncryptString || C.Cmd == Command::DecryptString) {
            auto* Raw = Sub->add_flag("--raw", O.Raw, "raw bytes instead of printable text");
            auto* Lines = Sub->add_flag("--lines", O.Lines, "one string per line");
            auto* Chain = Sub->add_flag("--chain", O.Chain, "with --lines: run the chain on from line to line");
            Raw->excludes(Lines);
            Lines->excludes(Raw);
            Chain->needs(Lines);
            Sub->add_flag("-z,--null", O.Null, "with --lines: records end in NUL bytes, in and out")->needs(Lines);
            Sub->add_flag("--keep-going", O.KeepGoing,
                          "with --lines or --csv: an empty line or field for a bad one, exit status 1 at the end");
            auto* Csv = Sub->add_option("--csv", O.Csv, "convert these columns of a CSV file (names or numbers)")
                            ->type_name("COLUMNS");
            Csv->excludes(Raw);
            Csv->excludes(Lines);
            Raw->excludes(Csv);
            Lines->excludes(Csv);
            Sub->add_flag("--no-header", O.NoHeader, "with --csv: no header row")->needs(Csv);
            Sub->add_option("--delimiter", Delimiter,
                            "with --csv: the field separator, one byte, or \\t or tab; default ','")
                ->type_name("C")
                ->needs(Csv);
            Sub->add_option("--max-line", MaxLine, "with --lines: the longest record in bytes (K, M, G); default 64M")
                ->type_name("SIZE")
                ->needs(Lines);
        }
        if (C.Cmd == Command::Decrypt || C.Cmd == Command::DecryptString) {
            Sub->add_flag("--lax-padding", O.LaxPadding, "the component's own padding rule instead of the strict one");
            Sub->add_option("--expect", Expect, "utf8: a plaintext (line, field) that is not UTF-8 text fails")
                ->type_name("utf8");
        }
        if (C.Cmd != Command::Encrypt && C.Cmd != Command::Decrypt && C.Cmd != Command::Mac &&
            C.Cmd != Command::Version && !Identify) {
            Sub->add_option("TEXT", Text, "the text; without it, standard input")->type_name("");
            Sub->footer(Footer + kTextHelp);
        }
    }

    auto ParsedSub = [&]() -> const Bound* {
        for (const Bound& B : Subs)
            if (B.Sub->parsed()) return &B;
        return nullptr;
    };

    // A word in the command's place that names no command: named, with
    // the nearest one suggested.
    if (Argc > 1 && Argv[1][0] != '-' && !FindCommand(Argv[1])) {
        const std::string Word = Argv[1];
        const CommandInfo* Nearest = &kCommands[0];
        for (const CommandInfo& C : kCommands)
            if (Distance(Word, C.Name) < Distance(Word, Nearest->Name)) Nearest = &C;
        throw UsageError("unknown command '" + Word + "'; did you mean '" + Nearest->Name + "'?", kSynopsis);
    }

    // The words may hold a key text: the copy is wiped on the way out.
    struct WipedWords {
        std::vector<std::string> List;
        ~WipedWords() {
            for (std::string& W : List) WipeString(W);
        }
    } Words{{Argv, Argv + Argc}};
    if (Argc > 1)
        for (const Bound& B : Subs)
            if (Words.List[1] == B.Info->Name && B.Sub->get_option_no_throw("TEXT"))
                ProtectLastText(B.Sub, B.Info->Cmd == Command::DecryptString || B.Info->Cmd == Command::Decode,
                                Words.List);
    std::vector<char*> Pointers;
    for (std::string& W : Words.List) Pointers.push_back(W.data());

    try {
        App.parse(static_cast<int>(Pointers.size()), Pointers.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << App.help();
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        std::cout << VersionText() << "\n";
        return std::nullopt;
    } catch (const CLI::ParseError& E) {
        const Bound* B = ParsedSub();
        const std::string Usage = UsageLine(B ? B->Info->Name : "");
        std::string Msg = E.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&E)) {
            std::vector<std::string> Extras = B ? B->Sub->remaining() : App.remaining();
            Msg = DescribeExtras(Extras);
        } else if (!B && dynamic_cast<const CLI::RequiredError*>(&E)) {
            Msg = "a command is required";
        }
        throw UsageError(Msg, Usage);
    }

    const Bound* B = ParsedSub();
    if (std::string(B->Info->Name) == "help") {
        if (HelpTopic.empty()) {
            // App.help() would explain the parsed command: help itself.
            std::cout << App.get_formatter()->make_help(&App, "", CLI::AppFormatMode::Normal);
        } else {
            const Bound* Topic = nullptr;
            for (const Bound& S : Subs)
                if (HelpTopic == S.Info->Name) Topic = &S;
            if (!Topic) throw UsageError("unknown command '" + HelpTopic + "'", UsageLine("help"));
            std::cout << Topic->Sub->help();
        }
        return std::nullopt;
    }
    O.Cmd = B->Info->Cmd;
    const std::string Usage = UsageLine(B->Info->Name);

    const std::optional<TCipherMode> ParsedMode = ParseMode(Mode);
    if (!ParsedMode) throw UsageError("--mode: '" + Mode + "' is not one of ecb, cbc, cfb, ofb", Usage);
    O.Mode = *ParsedMode;

    KeySources& S = O.Keys;
    const CLI::App* Sub = B->Sub;
    S.KeyHex = Given(Sub, "--key", K.KeyHex);
    S.KeyText = Given(Sub, "--key-text", K.KeyText);
    S.KeyFile = Given(Sub, "--key-file", K.KeyFile);
    S.KeyEnv = Given(Sub, "--key-env", K.KeyEnv);
    // identify's IV options are candidates of its own, not the IV source.
    if (O.Cmd != Command::Identify) {
        S.IVHex = Given(Sub, "--iv", K.IVHex);
        S.IVText = Given(Sub, "--iv-text", K.IVText);
        S.IVFile = Given(Sub, "--iv-file", K.IVFile);
    }
    if (S.KeyHex && !IsHexBytes(*S.KeyHex)) throw UsageError("--key: expected hexadecimal digits in pairs", Usage);
    if (S.IVHex && !IsHexBytes(*S.IVHex)) throw UsageError("--iv: expected hexadecimal digits in pairs", Usage);
    const bool Keyed = Sub->get_option_no_throw("--key") != nullptr;
    if (Keyed && !S.KeyHex && !S.KeyText && !S.KeyFile && !S.KeyEnv && !HaveTerminal())
        throw UsageError("a key is required: --key, --key-text, --key-file or --key-env", Usage);
    if (O.Cmd == Command::Identify) {
        const std::pair<std::vector<std::string>*, IVCandidate::Kind> Lists[] = {
            {&K.IVHexList, IVCandidate::Kind::Hex},
            {&K.IVTextList, IVCandidate::Kind::Text},
            {&K.IVFileList, IVCandidate::Kind::File}};
        for (const auto& [List, Kind] : Lists)
            for (std::size_t I = 0; I < List->size(); ++I) {
                if (Kind == IVCandidate::Kind::Hex && !IsHexBytes((*List)[I]))
                    throw UsageError("--iv: expected hexadecimal digits in pairs", Usage);
                O.IVCandidates.push_back({Kind, (*List)[I], I + 1});
            }
        const int Sources = (O.Lines ? 1 : 0) + (O.Csv.empty() ? 0 : 1) + (O.Files.empty() ? 0 : 1);
        if (Sources != 1) throw UsageError("give the samples as exactly one of --lines, --csv COLUMN or FILEs", Usage);
        if (!O.Files.empty() && O.Input != "-") throw UsageError("FILEs and --input exclude each other", Usage);
        if (O.Csv.find(',') != std::string::npos) throw UsageError("--csv: one column only", Usage);
    }
    O.Text = Given(Sub, "TEXT", Text);
    if (O.Text && O.Input != "-") throw UsageError("TEXT and --input exclude each other", Usage);
    if (O.Text && !O.Csv.empty()) throw UsageError("TEXT and --csv exclude each other: --csv reads IN", Usage);
    if (Given(Sub, "--expect", Expect)) {
        if (Expect != "utf8" && Expect != "utf-8" && Expect != "UTF-8")
            throw UsageError("--expect: '" + Expect + "' is not utf8", Usage);
        O.ExpectUtf8 = true;
    }
    O.Usage = Usage;
    // A tab is hard to type: "\t" and "tab" name it.
    if (Delimiter == "\\t" || Delimiter == "tab") Delimiter = "\t";
    if (O.KeepGoing && !O.Lines && O.Csv.empty()) throw UsageError("--keep-going needs --lines or --csv", Usage);
    if (Delimiter.size() != 1 || Delimiter == "\"" || Delimiter == "\n" || Delimiter == "\r")
        throw UsageError("--delimiter: expected one byte other than a double quote or a line break", Usage);
    O.Delimiter = Delimiter[0];
    if (Given(Sub, "--max-line", MaxLine)) {
        const std::optional<std::uint64_t> Size = ParseSize(MaxLine);
        if (!Size || *Size == 0)
            throw UsageError("--max-line: expected a positive number of bytes, with K, M or G for binary units", Usage);
        O.MaxLine = *Size;
    }
    return O;
}

} // namespace tarquel::cli
