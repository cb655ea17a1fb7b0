/*
 * Turns the values CLI11 bound for one subcommand into a checked Options, raising UsageError with
 * that subcommand's usage line on the first problem found. CheckOptions moves the bound Options
 * out of Bindings and runs the checks in a fixed order: mode, key sources, identify's samples and
 * IV candidates, TEXT, --expect, and the record-form options. Given uses CLI11's count to tell
 * options the user typed from bound defaults, so only typed values become sources. ParseSize reads
 * --max-line's byte count.
 */
#include "OptionChecks.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <utility>

#include <Tarquel/ModeNames.h>

#include "KeyOptions.h"
#include "Prompt.h"

namespace tarquel::cli {

namespace {

/// The value of option `Name` of `Sub` if it was given.
std::optional<std::string> Given(const CLI::App& Sub, const std::string& Name, const std::string& Value) {
    // A subcommand that has no such option gives null, which counts as not given.
    const CLI::Option* Opt = Sub.get_option_no_throw(Name);
    if (!Opt || Opt->count() == 0) return std::nullopt;
    // Only the option's count decides; the bound Value itself may be a default.
    return Value;
}

void CheckMode(Options& O, const std::string& Mode) {
    const std::optional<TCipherMode> Parsed = CipherModeFromName(Mode);
    if (!Parsed) throw UsageError("--mode: '" + Mode + "' is not one of ecb, cbc, cfb, ofb", O.Usage);
    O.Mode = *Parsed;
}

/// The key and IV sources, hexadecimal ones checked; without any key source
/// a terminal must be there to ask for the key text.
void CheckKeySources(const CLI::App& Sub, Options& O, const KeyValues& K, bool Candidates) {
    KeySources& S = O.Keys;
    S.KeyHex = Given(Sub, "--key", K.KeyHex);
    S.KeyText = Given(Sub, "--key-text", K.KeyText);
    S.KeyFile = Given(Sub, "--key-file", K.KeyFile);
    S.KeyEnv = Given(Sub, "--key-env", K.KeyEnv);
    // identify's IV options are candidates of its own, not the IV source.
    if (!Candidates) {
        S.IVHex = Given(Sub, "--iv", K.IVHex);
        S.IVText = Given(Sub, "--iv-text", K.IVText);
        S.IVFile = Given(Sub, "--iv-file", K.IVFile);
    }
    // The hex values are checked here so DecodeHex later sees only even runs of valid digits; an
    // empty --key passes this check.
    if (S.KeyHex && !IsHexBytes(*S.KeyHex)) throw UsageError("--key: expected hexadecimal digits in pairs", O.Usage);
    if (S.IVHex && !IsHexBytes(*S.IVHex)) throw UsageError("--iv: expected hexadecimal digits in pairs", O.Usage);
    // The test applies only to subcommands that define --key. With no key source, KeyMaterial
    // would prompt for the key text, so a terminal must be present.
    const bool Keyed = Sub.get_option_no_throw("--key") != nullptr;
    if (Keyed && !S.KeyHex && !S.KeyText && !S.KeyFile && !S.KeyEnv && !HaveTerminal())
        throw UsageError("a key is required: --key, --key-text, --key-file or --key-env", O.Usage);
}

/// identify: its IV candidates, and exactly one kind of samples.
void CheckSamples(Options& O, const KeyValues& K) {
    const std::pair<const std::vector<std::string>*, IVCandidate::Kind> Lists[] = {
        {&K.IVHexList, IVCandidate::Kind::Hex},
        {&K.IVTextList, IVCandidate::Kind::Text},
        {&K.IVFileList, IVCandidate::Kind::File}};
    for (const auto& [List, Kind] : Lists)
        for (std::size_t I = 0; I < List->size(); ++I) {
            if (Kind == IVCandidate::Kind::Hex && !IsHexBytes((*List)[I]))
                throw UsageError("--iv: expected hexadecimal digits in pairs", O.Usage);
            // Each candidate keeps its 1-based position within its own list, so the second
            // --iv-text is number 2 whatever other IV options came between.
            O.IVCandidates.push_back({Kind, (*List)[I], I + 1});
        }
    // Each of --lines, --csv and FILEs counts one. For example, --lines with FILEs counts 2 and is
    // refused, and giving none counts 0.
    const int Sources = (O.Lines ? 1 : 0) + (O.Csv.empty() ? 0 : 1) + (O.Files.empty() ? 0 : 1);
    if (Sources != 1) throw UsageError("give the samples as exactly one of --lines, --csv COLUMN or FILEs", O.Usage);
    if (!O.Files.empty() && O.Input != "-") throw UsageError("FILEs and --input exclude each other", O.Usage);
    if (O.Csv.find(',') != std::string::npos) throw UsageError("--csv: one column only", O.Usage);
}

void CheckText(const CLI::App& Sub, Options& O, const std::string& Text) {
    O.Text = Given(Sub, "TEXT", Text);
    if (O.Text && O.Input != "-") throw UsageError("TEXT and --input exclude each other", O.Usage);
    if (O.Text && !O.Csv.empty()) throw UsageError("TEXT and --csv exclude each other: --csv reads IN", O.Usage);
}

void CheckExpect(const CLI::App& Sub, Options& O, const std::string& Expect) {
    if (!Given(Sub, "--expect", Expect)) return;
    if (Expect != "utf8" && Expect != "utf-8" && Expect != "UTF-8")
        throw UsageError("--expect: '" + Expect + "' is not utf8", O.Usage);
    O.ExpectUtf8 = true;
}

/// --keep-going, --delimiter and --max-line of the record forms.
void CheckRecordForms(const CLI::App& Sub, Options& O, std::string Delimiter, const std::string& MaxLine) {
    // A tab is hard to type: "\t" and "tab" name it.
    if (Delimiter == "\\t" || Delimiter == "tab") Delimiter = "\t";
    if (O.KeepGoing && !O.Lines && O.Csv.empty()) throw UsageError("--keep-going needs --lines or --csv", O.Usage);
    // After the tab aliases, the delimiter must be a single byte. The double quote and line breaks
    // are excluded because CSV uses them for quoting and for ending records.
    if (Delimiter.size() != 1 || Delimiter == "\"" || Delimiter == "\n" || Delimiter == "\r")
        throw UsageError("--delimiter: expected one byte other than a double quote or a line break", O.Usage);
    O.Delimiter = Delimiter[0];
    // --max-line is parsed only when typed, so O.MaxLine otherwise keeps the value it was bound
    // with; zero is refused.
    if (Given(Sub, "--max-line", MaxLine)) {
        const std::optional<std::uint64_t> Size = ParseSize(MaxLine);
        if (!Size || *Size == 0)
            throw UsageError("--max-line: expected a positive number of bytes, with K, M or G for binary units",
                             O.Usage);
        O.MaxLine = *Size;
    }
}

} // namespace

std::optional<std::uint64_t> ParseSize(const std::string& Text) {
    std::uint64_t Value = 0;
    std::size_t I = 0;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I) {
        // With Value at most (UINT64_MAX - 9) / 10, Value * 10 plus any digit still fits, so a
        // larger Value is refused before the multiply could wrap.
        if (Value > (UINT64_MAX - 9) / 10) return std::nullopt;
        Value = Value * 10 + static_cast<std::uint64_t>(Text[I] - '0');
    }
    if (I == 0) return std::nullopt;
    int Shift = 0;
    // One suffix letter, in either case, may follow the digits: "64k" gives 64 << 10 = 65536 and
    // "1M" gives 1048576, while "1KB" or "1.5M" is refused.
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
    // The shifted value must still fit in 64 bits; with G, any count above UINT64_MAX >> 30 is
    // refused.
    if (Value > (UINT64_MAX >> Shift)) return std::nullopt;
    return Value << Shift;
}

Options CheckOptions(const CLI::App& Sub, const CommandEntry& C, Bindings& B) {
    Options O = std::move(B.O);
    O.Command = &C;
    O.Usage = UsageLine(C.Name);
    CheckMode(O, B.Mode);
    // Commands flagged kIVCandidates (identify) take their IV options as candidates, not as the IV
    // source, and get their samples checked.
    const bool Candidates = (C.Takes & kIVCandidates) != 0;
    CheckKeySources(Sub, O, B.K, Candidates);
    if (Candidates) CheckSamples(O, B.K);
    CheckText(Sub, O, B.Text);
    CheckExpect(Sub, O, B.Expect);
    CheckRecordForms(Sub, O, B.Delimiter, B.MaxLine);
    return O;
}

} // namespace tarquel::cli
