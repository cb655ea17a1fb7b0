#include "Words.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

namespace tarquel::cli {

namespace {

/// True when `Word` is exactly an option of `Sub`: a flag or a long option
/// by its name, or a long option with its value after '=' (never a
/// character of the printable alphabet). `TakesValue` tells whether a
/// separate value follows it.
bool IsOptionWord(const CLI::App& Sub, const std::string& Word, bool& TakesValue) {
    const bool Long = Word.rfind("--", 0) == 0;
    const std::size_t Eq = Long ? Word.find('=') : std::string::npos;
    const std::string Name = Word.substr(Long ? 2 : 1, Eq == std::string::npos ? std::string::npos : Eq - 2);
    const CLI::Option* Help = Sub.get_help_ptr();
    if (Word == "-h" || Word == "--help") {
        TakesValue = false;
        return Help != nullptr;
    }
    for (const CLI::Option* Opt : Sub.get_options()) {
        const std::vector<std::string>& Names = Long ? Opt->get_lnames() : Opt->get_snames();
        if (std::find(Names.begin(), Names.end(), Name) == Names.end()) continue;
        TakesValue = Opt->get_type_size() != 0 && Eq == std::string::npos;
        return Eq == std::string::npos || Opt->get_type_size() != 0;
    }
    return false;
}

} // namespace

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

std::string DescribeExtras(const std::vector<std::string>& Args) {
    std::string Names;
    for (const std::string& A : Args) {
        if (A.size() < 2 || A[0] != '-') continue;
        Names += (Names.empty() ? "" : " ") + A.substr(0, A.find('='));
    }
    return Names.empty() ? "unexpected argument" : "unexpected argument: " + Names;
}

/// TEXT is the last word and taken literally. A printable text (decrypt-string,
/// decode) may begin with '-': a last word made of the alphabet's characters
/// only is TEXT unless it is exactly one of the command's options. A plain
/// TEXT (encrypt-string, encode) that begins with one '-' is TEXT likewise;
/// one beginning with "--" is an option, as a mistyped option should be, and
/// goes after "--". Neither is TEXT when it is the value of the option
/// before it ("-o -x"). Puts "--" before a word found to be TEXT.
void ProtectLastText(const CLI::App& Sub, bool Printable, std::vector<std::string>& Words) {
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

} // namespace tarquel::cli
