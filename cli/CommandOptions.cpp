/*
 * Turns one row of the command table into CLI11 options on that command's subcommand.
 * DeclareOptions reads the row's Takes bits and calls one helper per group of options, and every
 * helper binds its options to fields of one shared Bindings. Options that rule each other out are
 * wired with excludes in both directions, and options that only modify another carry needs on it.
 * The help footer is built from the row's own Details and then the shared HelpText paragraphs
 * picked by the same bits. KeyValues receives the key and IV texts and wipes them when it is
 * destroyed.
 */
#include "CommandOptions.h"

#include <CLI/CLI.hpp>
#include <initializer_list>

#include "HelpText.h"
#include "KeyOptions.h"

namespace tarquel::cli {

KeyValues::~KeyValues() {
    // Only the strings that hold key or IV bytes themselves are wiped; KeyFile, KeyEnv, IVFile and
    // IVFileList hold where the bytes come from and are left to their own destructors.
    for (std::string* S : {&KeyHex, &KeyText, &IVHex, &IVText}) WipeString(*S);
    // identify may repeat --iv and --iv-text, so each candidate in the lists is wiped one by one.
    for (std::vector<std::string>* L : {&IVHexList, &IVTextList})
        for (std::string& S : *L) WipeString(S);
}

namespace {

// Makes every option of the group exclude every other in both directions, so any two given
// together are a parse error; n options set n*(n-1) exclusions, for example 12 for the four key
// options.
void Exclusive(std::initializer_list<CLI::Option*> Opts) {
    for (CLI::Option* A : Opts)
        for (CLI::Option* B : Opts)
            if (A != B) A->excludes(B);
}

void AddKeyOptions(CLI::App& Sub, KeyValues& K) {
    // The group name only places the options together in the help; the declarations below refuse
    // any two together, but do not check that one was given at all.
    const std::string Group = "Key (exactly one)";
    Exclusive({
        Sub.add_option("--key", K.KeyHex, "the key's bytes in hexadecimal")->type_name("HEX")->group(Group),
        Sub.add_option("--key-text", K.KeyText, "the bytes of TEXT")->type_name("TEXT")->group(Group),
        Sub.add_option("--key-file", K.KeyFile, "the file's bytes, less one trailing line break")
            ->type_name("PATH")
            ->group(Group),
        Sub.add_option("--key-env", K.KeyEnv, "the environment variable's bytes")->type_name("NAME")->group(Group),
    });
}

void AddIVOption(CLI::App& Sub, KeyValues& K) {
    // Like the key options but with no environment form; the group name says the IV is needed
    // unless the mode is ecb, and nothing in these declarations checks that.
    const std::string Group = "IV (one; needed unless the mode is ecb)";
    Exclusive({
        Sub.add_option("--iv", K.IVHex, "the IV's bytes in hexadecimal")->type_name("HEX")->group(Group),
        Sub.add_option("--iv-text", K.IVText, "the bytes of TEXT")->type_name("TEXT")->group(Group),
        Sub.add_option("--iv-file", K.IVFile, "the file's bytes, less one trailing line break")
            ->type_name("PATH")
            ->group(Group),
    });
}

void AddIVCandidates(CLI::App& Sub, KeyValues& K) {
    // Binds the same option names as AddIVOption, but to vectors so each may repeat; no row of the
    // command table sets both kIVOption and kIVCandidates, so the names never meet on one
    // subcommand.
    const std::string Group = "IV candidates (any number; the all-zero IV is always tried)";
    // allow_extra_args(false) makes each occurrence take exactly one value, so in "--iv A B" the B
    // is left for the FILE positional rather than taken as a second IV.
    Sub.add_option("--iv", K.IVHexList, "an IV's bytes in hexadecimal")
        ->type_name("HEX")
        ->group(Group)
        ->allow_extra_args(false);
    Sub.add_option("--iv-text", K.IVTextList, "the bytes of TEXT")
        ->type_name("TEXT")
        ->group(Group)
        ->allow_extra_args(false);
    Sub.add_option("--iv-file", K.IVFileList, "the file's bytes, less one trailing line break")
        ->type_name("PATH")
        ->group(Group)
        ->allow_extra_args(false);
}

void AddProgressOptions(CLI::App& Sub, Options& O) {
    // With neither flag set, both stay false and the choice falls to the terminal and input size
    // described in encrypt's help.
    auto* Progress = Sub.add_flag("--progress", O.Progress, "always show the progress line");
    auto* Quiet = Sub.add_flag("--quiet", O.Quiet, "never show the progress line");
    Progress->excludes(Quiet);
    Quiet->excludes(Progress);
}

/// encrypt-string's and decrypt-string's forms: --raw, --lines, --csv.
void AddStringForms(CLI::App& Sub, Bindings& B) {
    Options& O = B.O;
    auto* Raw = Sub.add_flag("--raw", O.Raw, "raw bytes instead of printable text");
    auto* Lines = Sub.add_flag("--lines", O.Lines, "one string per line");
    auto* Chain = Sub.add_flag("--chain", O.Chain, "with --lines: run the chain on from line to line");
    // --raw and --lines rule each other out, and --chain, -z and --max-line need --lines, so the
    // modifiers cannot ride on --raw or on a single string.
    Raw->excludes(Lines);
    Lines->excludes(Raw);
    Chain->needs(Lines);
    Sub.add_flag("-z,--null", O.Null, "with --lines: records end in NUL bytes, in and out")->needs(Lines);
    // --keep-going carries no needs(), so CLI11 also accepts it without --lines or --csv.
    Sub.add_flag("--keep-going", O.KeepGoing,
                 "with --lines or --csv: an empty line or field for a bad one, exit status 1 at the end");
    auto* Csv =
        Sub.add_option("--csv", O.Csv, "convert these columns of a CSV file (names or numbers)")->type_name("COLUMNS");
    // --csv is shut out from both other forms in both directions, matching the three alternatives
    // of the synopsis.
    Csv->excludes(Raw);
    Csv->excludes(Lines);
    Raw->excludes(Csv);
    Lines->excludes(Csv);
    Sub.add_flag("--no-header", O.NoHeader, "with --csv: no header row")->needs(Csv);
    // Kept as text in Bindings, like MaxLine with its K, M and G suffixes, for a later check and
    // conversion; "\t" and "tab" are both accepted spellings of a tab.
    Sub.add_option("--delimiter", B.Delimiter, "with --csv: the field separator, one byte, or \\t or tab; default ','")
        ->type_name("C")
        ->needs(Csv);
    Sub.add_option("--max-line", B.MaxLine, "with --lines: the longest record in bytes (K, M, G); default 64M")
        ->type_name("SIZE")
        ->needs(Lines);
}

/// identify's samples: lines, one CSV column or whole files.
void AddSampleForms(CLI::App& Sub, Bindings& B) {
    // The same flags as AddStringForms minus --raw, --chain and --keep-going; here --csv names a
    // single column.
    Options& O = B.O;
    auto* Lines = Sub.add_flag("--lines", O.Lines, "one sample per line");
    Sub.add_flag("-z,--null", O.Null, "with --lines: records end in NUL bytes")->needs(Lines);
    Sub.add_option("--max-line", B.MaxLine, "with --lines: the longest record in bytes (K, M, G); default 64M")
        ->type_name("SIZE")
        ->needs(Lines);
    auto* Csv =
        Sub.add_option("--csv", O.Csv, "the samples are this CSV column (a name or a number)")->type_name("COLUMN");
    Csv->excludes(Lines);
    Lines->excludes(Csv);
    Sub.add_flag("--no-header", O.NoHeader, "with --csv: no header row")->needs(Csv);
    Sub.add_option("--delimiter", B.Delimiter, "with --csv: the field separator, one byte; default ','")
        ->type_name("C")
        ->needs(Csv);
    Sub.add_flag("--json", O.Json, "the ranking as JSON");
    // The FILE positional collects every argument left over into O.Files. Nothing here excludes it
    // from --lines or --csv.
    Sub.add_option("FILE", O.Files, "whole files as samples")->type_name("");
}

void AddDecryptChecks(CLI::App& Sub, Bindings& B) {
    Sub.add_flag("--lax-padding", B.O.LaxPadding, "the component's own padding rule instead of the strict one");
    // Kept as text, like Mode, so that its one accepted value, utf8, can be checked later.
    Sub.add_option("--expect", B.Expect, "utf8: a plaintext (line, field) that is not UTF-8 text fails")
        ->type_name("utf8");
}

/// The help's closing paragraphs: the command's own, then those on the
/// mode, the key, the IV and TEXT where it takes them.
std::string Footer(const CommandEntry& C) {
    // For example, decrypt (mode, key and IV bits) gets its Details, a line break, kModeHelp,
    // kKeyHelp, kIVHelp and kIVNeeded. mac has no mode, so it ends in kIVHelp and a plain line
    // break. identify gets kKeyHelp and kIVCandidatesHelp only.
    std::string Footer = std::string("\n") + C.Details;
    const bool Moded = (C.Takes & kModeOption) != 0;
    if (C.Takes & kIVCandidates)
        Footer += std::string("\n") + help::kKeyHelp + help::kIVCandidatesHelp;
    else if (C.Takes & kKeyOptions)
        Footer += std::string("\n") + (Moded ? help::kModeHelp : "") + help::kKeyHelp + help::kIVHelp +
                  (Moded ? help::kIVNeeded : "\n");
    // Added after the key paragraphs, so encode and decode, which take no key, get their Details
    // followed by kTextHelp alone.
    if (C.Takes & kTextArgument) Footer += help::kTextHelp;
    return Footer;
}

} // namespace

void DeclareOptions(CLI::App& Sub, const CommandEntry& C, Bindings& B) {
    Options& O = B.O;
    const unsigned T = C.Takes;
    // help's row carries no other bit. Returning here leaves it with its COMMAND positional and no
    // footer.
    if (T & kTopicArgument) {
        Sub.add_option("COMMAND", B.HelpTopic, "the command to explain")->type_name("");
        return;
    }
    Sub.footer(Footer(C));
    if (T & kModeOption)
        Sub.add_option("-m,--mode", B.Mode, "ecb, cbc, cfb or ofb (any case); default cbc")->type_name("MODE");
    if (T & kKeyOptions) AddKeyOptions(Sub, B.K);
    if (T & kIVOption) AddIVOption(Sub, B.K);
    if (T & kIVCandidates) AddIVCandidates(Sub, B.K);
    // The -i help comes from the row, so identify's IN is described as --lines or --csv input
    // rather than as a file to encrypt.
    if (T & kInputOption) Sub.add_option("-i,--input", O.Input, C.InputHelp)->type_name("IN");
    if (T & kOutputOption)
        Sub.add_option("-o,--output", O.Output, "output file; default or '-': standard output")->type_name("OUT");
    if (T & kForceOption) Sub.add_flag("--force", O.Force, "write raw ciphertext to a terminal all the same");
    if (T & kProgressOptions) AddProgressOptions(Sub, O);
    if (T & kStringForms) AddStringForms(Sub, B);
    if (T & kSampleForms) AddSampleForms(Sub, B);
    if (T & kDecryptChecks) AddDecryptChecks(Sub, B);
    // Declared last of all the options. It is a positional, so any word left over after the
    // options fills B.Text.
    if (T & kTextArgument) Sub.add_option("TEXT", B.Text, "the text; without it, standard input")->type_name("");
}

} // namespace tarquel::cli
