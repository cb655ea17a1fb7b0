/*
 * Turns the result of an identify run (ranked combinations of mode, sample form and IV, each with
 * fit counts) into a report for the user: a text table with a closing verdict, or a single JSON
 * object. It also builds the shell command that would decrypt the input with a chosen combination.
 * OutcomeOf classifies a result once, and both IdentifyText and IdentifyJson go through Verdict,
 * so the JSON "message" matches the text's last paragraph. IVs are labelled by the option and
 * ordinal that gave them. Values given by --key, --key-text, --iv or --iv-text appear only as the
 * placeholders $KEY and $IV; file paths and variable names are shell-quoted.
 */
#include "IdentifyReport.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tarquel::cli {

namespace {

// The text table stops after this many ranked rows; the JSON output lists every candidate.
constexpr std::size_t kRowsShown = 10;

// Ordinal(3) gives "#3"; it is used for IV option numbers and for "same plaintexts as" references.
std::string Ordinal(std::size_t N) {
    return "#" + std::to_string(N);
}

/// The IV a candidate tried, by the option that gave it.
std::string IVLabel(const Options& O, const TIdentifyCandidate& C) {
    // C.IV is 0 for the zero IV and otherwise a one-based index into O.IVCandidates, which at()
    // checks. For example, C.IV 2 reads IVCandidates[1]; if that came from --iv-text with Number
    // 1, the label is "--iv-text #1". ECB takes no IV, so its label is a dash.
    if (C.Mode == ECB) return "-";
    if (C.IV == 0) return "zero IV";
    const IVCandidate& V = O.IVCandidates.at(C.IV - 1);
    const char* Option = V.From == IVCandidate::Kind::Hex    ? "--iv"
                         : V.From == IVCandidate::Kind::Text ? "--iv-text"
                                                             : "--iv-file";
    return std::string(Option) + " " + Ordinal(V.Number);
}

std::string Fixed(double V, int Digits) {
    char Buf[32];
    // Rounds to Digits places, so Fixed(0.876, 2) gives "0.88"; 32 bytes is ample for the values
    // printed here.
    std::snprintf(Buf, sizeof Buf, "%.*f", Digits, V);
    return Buf;
}

std::string Pad(std::string S, std::size_t Width) {
    // Only widens: a longer string is kept whole and pushes the following columns right.
    if (S.size() < Width) S.append(Width - S.size(), ' ');
    return S;
}

/// `Word` as one shell word.
std::string ShellWord(std::string_view Word) {
    // An empty word starts as not plain, so it becomes '' and still counts as an argument.
    bool Plain = !Word.empty();
    for (const char C : Word) {
        const bool Safe = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                          std::string_view("_./,:=@%+-").find(C) != std::string_view::npos;
        Plain &= Safe;
    }
    if (Plain) return std::string(Word);
    std::string Out = "'";
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
    // 'it'\''s'.
    for (const char C : Word) Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Out + "'";
}

std::string KeyWords(const KeySources& K) {
    // The order matches one key source per run. A file path or variable name can be shown, but hex
    // or text key bytes are replaced by "$KEY".
    if (K.KeyFile) return " --key-file " + ShellWord(*K.KeyFile);
    if (K.KeyEnv) return " --key-env " + ShellWord(*K.KeyEnv);
    if (K.KeyHex) return " --key \"$KEY\"";
    if (K.KeyText) return " --key-text \"$KEY\"";
    return ""; // asked for on the terminal
}

std::string IVWords(const Options& O, const TIdentifyCandidate& C) {
    if (C.Mode == ECB) return "";
    // The zero IV is written as 16 hex zeros, the form the help asks for when an all-zero IV is
    // meant.
    if (C.IV == 0) return " --iv 0000000000000000";
    const IVCandidate& V = O.IVCandidates.at(C.IV - 1);
    switch (V.From) {
    case IVCandidate::Kind::Hex: return " --iv \"$IV\"";
    case IVCandidate::Kind::Text: return " --iv-text \"$IV\"";
    case IVCandidate::Kind::File: return " --iv-file " + ShellWord(V.Value);
    }
    return "";
}

// Reports through Key and IV whether DecryptCommand's text holds $KEY or $IV. This must agree with
// KeyWords and IVWords, or Verdict would explain a placeholder that is not there.
bool UsesPlaceholder(const Options& O, const TIdentifyCandidate& C, bool& Key, bool& IV) {
    Key = O.Keys.KeyHex || O.Keys.KeyText;
    IV = C.Mode != ECB && C.IV != 0 && O.IVCandidates.at(C.IV - 1).From != IVCandidate::Kind::File;
    return Key || IV;
}

// Repeats how the samples were read, so the suggested command reads the same column or lines.
// Standard input ("-") adds no -i, so the command also reads from standard input.
std::string InputWords(const Options& O) {
    std::string Out;
    if (!O.Csv.empty()) {
        Out += " --csv " + ShellWord(O.Csv);
        if (O.NoHeader) Out += " --no-header";
        if (O.Delimiter != ',') Out += " --delimiter " + ShellWord(std::string(1, O.Delimiter));
    } else {
        Out += " --lines";
        if (O.Null) Out += " -z";
    }
    if (O.Input != "-") Out += " -i " + ShellWord(O.Input);
    return Out;
}

// Only Hex and Base64 reach this function from DecryptCommand; anything other than Hex maps to
// base64 -d.
const char* Decoder(TSampleForm Form) {
    return Form == TSampleForm::Hex ? "xxd -r -p" : "base64 -d";
}

std::string JsonString(std::string_view S) {
    std::string Out = "\"";
    for (const char C : S) {
        const auto U = static_cast<unsigned char>(C);
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (U < 0x20) {
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\u%04x", U);
            Out += Buf;
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

// The raw form is tried only on files, so the list depends on whether files were given.
std::string FormsTried(const Options& O) {
    return O.Files.empty() ? "printable, hex, base64" : "raw, printable, hex, base64";
}

std::string IVsTried(const Options& O) {
    std::string Out = "zero IV";
    // A CBC candidate is used only so that IVLabel does not answer "-" for ECB; it lists the zero
    // IV and then every candidate in order.
    TIdentifyCandidate C;
    C.Mode = CBC;
    for (std::size_t I = 1; I <= O.IVCandidates.size(); ++I) {
        C.IV = I;
        Out += ", " + IVLabel(O, C);
    }
    return Out;
}

enum class Outcome { StandsOut, WrongIV, Tie, NothingFits, NoSamples };

Outcome OutcomeOf(const TIdentifyResult& R) {
    // No samples is checked first because R.Ranked.at(0) below throws on an empty ranking. A tie
    // needs the best candidate to fit at least nine tenths of the samples tried: 9 of 10 gives 90
    // >= 90, a tie; 8 of 10 gives 80 < 90, nothing fits.
    if (R.Samples == 0) return Outcome::NoSamples;
    if (R.StandsOut) return Outcome::StandsOut;
    if (R.WrongIV) return Outcome::WrongIV;
    const TIdentifyCandidate& Best = R.Ranked.at(0);
    if (Best.Fitting > 0 && 10 * Best.Fitting >= 9 * Best.Tried) return Outcome::Tie;
    return Outcome::NothingFits;
}

// These names are the "verdict" strings in the JSON output.
const char* OutcomeName(Outcome V) {
    switch (V) {
    case Outcome::StandsOut: return "stands out";
    case Outcome::WrongIV: return "wrong iv";
    case Outcome::Tie: return "tie";
    case Outcome::NothingFits: return "nothing fits";
    case Outcome::NoSamples: return "no samples";
    }
    return "";
}

std::string Describe(const Options& O, const TIdentifyCandidate& C) {
    std::string Out = std::string(CipherModeName(C.Mode)) + ", " + SampleFormName(C.Form) + " form";
    if (C.Mode != ECB) Out += ", " + IVLabel(O, C);
    return Out;
}

// The verdict ends in a line break; IdentifyJson strips it for its "message".
std::string Verdict(const Options& O, const TIdentifyResult& R) {
    const Outcome V = OutcomeOf(R);
    if (V == Outcome::NoSamples) return "Nothing to try: no sample holds any data.\n";
    const TIdentifyCandidate& Best = R.Ranked.at(0);
    const std::string Fits = std::to_string(Best.Fitting) + " of " + std::to_string(Best.Tried) + " samples";
    switch (V) {
    case Outcome::StandsOut: {
        std::string Out = "Stands out: " + Describe(O, Best) + " (" + Fits + " fit).\nDecrypt with:\n  " +
                          DecryptCommand(O, Best) + "\n";
        bool Key = false, IV = false;
        // Explains the placeholders only when the printed command contains them.
        if (UsesPlaceholder(O, Best, Key, IV)) {
            Out += "where";
            if (Key) Out += std::string(" $KEY is the key given by ") + (O.Keys.KeyHex ? "--key" : "--key-text");
            if (Key && IV) Out += " and";
            if (IV) Out += " $IV is the IV given by " + IVLabel(O, Best);
            Out += " (keys and IVs are never printed).\n";
        }
        return Out;
    }
    case Outcome::WrongIV:
        return "Right mode, wrong IV: " + std::string(CipherModeName(Best.Mode)) + " in the " +
               SampleFormName(Best.Form) + " form fits " + Fits +
               ", but the first block of most values is garbled while the rest reads well. "
               "The IV is none of those tried (" +
               IVsTried(O) + "); give more IV candidates.\n";
    case Outcome::Tie:
        return "No combination stands out: " + Describe(O, Best) + " fits " + Fits +
               ", and others fit about as well (random binary values cannot tell IVs apart; "
               "more samples, or samples of other lengths, may).\n";
    case Outcome::NothingFits:
    // NoSamples was already returned above and is listed only so the switch names every outcome;
    // NothingFits falls through to the final return.
    case Outcome::NoSamples: break;
    }
    return "Nothing fits: no combination of mode (ecb, cbc, cfb, ofb), form (" + FormsTried(O) + ") and IV (" +
           IVsTried(O) + ") decrypts the samples with valid padding; the best fits " + Fits +
           ". The key may be wrong, or the data was written another way.\n";
}

} // namespace

std::string DecryptCommand(const Options& O, const TIdentifyCandidate& C) {
    const std::string Settings = std::string(" -m ") + CipherModeName(C.Mode) + KeyWords(O.Keys) + IVWords(O, C);
    const std::string First = O.Files.empty() ? "" : ShellWord(O.Files.front());
    const bool Many = O.Files.size() > 1;
    switch (C.Form) {
    case TSampleForm::Raw:
        // The raw form writes FILE.clear beside the first file; with several files, a shell
        // comment asks for the command to be repeated per file.
        return "tarquel decrypt" + Settings + " -i " + First + " -o " + ShellWord(O.Files.front() + ".clear") +
               (Many ? "   # for each FILE" : "");
    case TSampleForm::Printable:
        if (!O.Files.empty())
            return "tarquel decrypt-string" + Settings + " -i " + First + (Many ? "   # for each FILE" : "");
        return "tarquel decrypt-string" + Settings + InputWords(O);
    case TSampleForm::Hex:
    case TSampleForm::Base64: break;
    }
    // The hex and base64 forms are first decoded by a system tool, and the resulting bytes go to
    // decrypt-string --raw.
    const std::string Decrypt = "tarquel decrypt-string" + Settings + " --raw";
    if (!O.Files.empty())
        return std::string(Decoder(C.Form)) + " " + First + " | " + Decrypt + (Many ? "   # for each FILE" : "");
    if (!O.Csv.empty())
        return "printf '%s' \"$VALUE\" | " + std::string(Decoder(C.Form)) + " | " + Decrypt +
               "   # for each value of column " + O.Csv;
    // For lines, a read loop decodes and decrypts each line, or each NUL-ended record with -d '';
    // echo restores the line break after each clear value.
    return std::string("while IFS= read -r ") + (O.Null ? "-d '' " : "") + "v; do printf '%s' \"$v\" | " +
           Decoder(C.Form) + " | " + Decrypt + "; echo; done" + (O.Input != "-" ? " < " + ShellWord(O.Input) : "");
}

std::string IdentifyText(const Options& O, const TIdentifyResult& R) {
    std::string Out = "Samples: " + std::to_string(R.Samples) + ", looked at " + std::to_string(R.Examined) +
                      ". Tried modes ecb, cbc, cfb, ofb; forms " + FormsTried(O) + "; IVs " + IVsTried(O) + ".\n";
    if (R.Samples > 0) {
        Out += "\n" + Pad("  #", 5) + Pad("mode", 6) + Pad("form", 11) + Pad("IV", 16) + Pad("fit", 11) +
               Pad("plausible", 11) + "note\n";
        // At most kRowsShown rows are printed; the heading is printed only when there are samples.
        for (std::size_t I = 0; I < R.Ranked.size() && I < kRowsShown; ++I) {
            const TIdentifyCandidate& C = R.Ranked[I];
            std::string Note;
            if (C.FirstBlockGarbled) Note = "first block garbled: wrong IV?";
            if (C.SameAs >= 0)
                Note += (Note.empty() ? "" : "; ") + std::string("same plaintexts as ") +
                        Ordinal(static_cast<std::size_t>(C.SameAs) + 1);
            std::string Rank = std::to_string(I + 1);
            // The rank is right-aligned in three characters and then padded to five, so rank 7
            // gives "  7  ". Plausibility shows "-" when nothing fits, and the padding after the
            // last value is trimmed before the line break.
            Out += Pad(std::string(3 - std::min<std::size_t>(3, Rank.size()), ' ') + Rank, 5) +
                   Pad(CipherModeName(C.Mode), 6) + Pad(SampleFormName(C.Form), 11) + Pad(IVLabel(O, C), 16) +
                   Pad(std::to_string(C.Fitting) + "/" + std::to_string(C.Tried), 11) +
                   Pad(C.Fitting ? Fixed(C.Plausibility, 2) : "-", 11) + Note;
            while (!Out.empty() && Out.back() == ' ') Out.pop_back();
            Out += "\n";
        }
        // Points to --json when rows were cut.
        if (R.Ranked.size() > kRowsShown)
            Out += "  (" + std::to_string(R.Ranked.size() - kRowsShown) + " more; --json lists them all)\n";
        Out += "\n";
    }
    return Out + Verdict(O, R);
}

std::string IdentifyJson(const Options& O, const TIdentifyResult& R) {
    const Outcome V = OutcomeOf(R);
    std::string Out = "{\"samples\": " + std::to_string(R.Samples) + ", \"examined\": " + std::to_string(R.Examined);
    Out += ", \"verdict\": " + JsonString(OutcomeName(V));
    Out += ", \"stands_out\": " + std::string(R.StandsOut ? "true" : "false");
    // A command is given only when one combination stands out, and it is built from the top-ranked
    // candidate.
    Out += ", \"command\": " + (R.StandsOut ? JsonString(DecryptCommand(O, R.Ranked.at(0))) : std::string("null"));
    std::string Message = Verdict(O, R);
    if (!Message.empty() && Message.back() == '\n') Message.pop_back();
    Out += ", \"message\": " + JsonString(Message);
    Out += ", \"candidates\": [";
    for (std::size_t I = 0; I < R.Ranked.size(); ++I) {
        const TIdentifyCandidate& C = R.Ranked[I];
        Out += I ? ", " : "";
        Out += "{\"rank\": " + std::to_string(I + 1) + ", \"mode\": " + JsonString(CipherModeName(C.Mode)) +
               ", \"form\": " + JsonString(SampleFormName(C.Form)) +
               ", \"iv\": " + (C.Mode == ECB ? std::string("null") : JsonString(IVLabel(O, C))) +
               ", \"fitting\": " + std::to_string(C.Fitting) + ", \"tried\": " + std::to_string(C.Tried) +
               ", \"whole_blocks\": " + std::to_string(C.WholeBlocks) +
               ", \"plausibility\": " + Fixed(C.Plausibility, 3) +
               ", \"first_block_garbled\": " + (C.FirstBlockGarbled ? "true" : "false") +
               ", \"same_as\": " + (C.SameAs < 0 ? std::string("null") : std::to_string(C.SameAs + 1)) +
               ", \"score\": " + Fixed(C.Score, 3) + "}";
    }
    return Out + "]}\n";
}

} // namespace tarquel::cli
