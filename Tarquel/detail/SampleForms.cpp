/*
 * Turns a stored sample into ciphertext bytes for one chosen form. DecodeSample passes raw samples
 * through whole, trims spaces, tabs and line breaks for the text forms, and then hands the rest to
 * the decoder for printable text (the codec's DecodeString), hex or standard Base64. Each decoder
 * gives nothing on a character outside its alphabet or a length no encoder writes.
 */
#include "SampleForms.h"

#include <Tarquel/Tarquel.h>

namespace tarquel::detail {

namespace {

std::string_view Trimmed(std::string_view S) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t First = S.find_first_not_of(kSpace);
    if (First == std::string_view::npos) return {};
    // Once First is found, find_last_not_of cannot be npos.
    return S.substr(First, S.find_last_not_of(kSpace) - First + 1);
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

int Base64Digit(char C) {
    if (C >= 'A' && C <= 'Z') return C - 'A';
    if (C >= 'a' && C <= 'z') return C - 'a' + 26;
    if (C >= '0' && C <= '9') return C - '0' + 52;
    if (C == '+') return 62;
    if (C == '/') return 63;
    return -1;
}

bool IsPrintableDigit(char C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '+' || C == '-';
}

std::optional<std::string> FromHex(std::string_view S) {
    // An odd length holds no whole byte; either letter case is read, so "0aFf" gives 0x0A 0xFF.
    if (S.size() % 2 != 0) return std::nullopt;
    std::string Out(S.size() / 2, '\0');
    for (std::size_t I = 0; I < Out.size(); ++I) {
        const int High = HexDigit(S[2 * I]);
        const int Low = HexDigit(S[2 * I + 1]);
        if (High < 0 || Low < 0) return std::nullopt;
        Out[I] = static_cast<char>(High * 16 + Low);
    }
    return Out;
}

/// Standard Base64: groups of four digits, the last one completed by up to
/// two '=' or left short; unused bits must be zero, as an encoder leaves them.
std::optional<std::string> FromBase64(std::string_view S) {
    std::size_t Fill = 0;
    // At most two '=' are stripped; a third stays behind and fails as a non-digit.
    while (Fill < 2 && !S.empty() && S.back() == '=') {
        S.remove_suffix(1);
        ++Fill;
    }
    // For example, "QQ==" leaves 2 digits plus 2 filler, which is a multiple of 4, so it passes.
    if (S.size() % 4 == 1 || (Fill > 0 && (S.size() + Fill) % 4 != 0)) return std::nullopt;
    std::string Out;
    Out.reserve(S.size() * 3 / 4);
    std::uint32_t Acc = 0;
    int Bits = 0;
    for (const char C : S) {
        const int V = Base64Digit(C);
        if (V < 0) return std::nullopt;
        Acc = (Acc << 6) | static_cast<std::uint32_t>(V);
        Bits += 6;
        // Tracing "QQ" (Q is 16): the second digit makes Acc 1040 with 12 bits, so it gives 1040
        // >> 4 = 65 ('A') and leaves Acc 0.
        if (Bits >= 8) {
            Bits -= 8;
            Out += static_cast<char>((Acc >> Bits) & 0xFF);
        }
        // Keeps only the unread bits, so Acc never grows past 13 bits.
        Acc &= (1u << Bits) - 1;
    }
    // Leftover bits that are not zero mean no encoder wrote this text.
    if (Acc != 0) return std::nullopt;
    return Out;
}

std::optional<std::string> FromPrintable(const TTarquel& Codec, std::string_view S) {
    for (const char C : S)
        if (!IsPrintableDigit(C)) return std::nullopt;
    // A lone last digit holds no byte: no encoder writes one.
    if (S.size() % 4 == 1) return std::nullopt;
    // Only text made of these characters, with a length other than 4k+1, reaches DecodeString.
    return Codec.DecodeString(std::string(S));
}

} // namespace

std::optional<std::string> DecodeSample(const TTarquel& Codec, std::string_view Sample, TSampleForm Form) {
    if (Form == TSampleForm::Raw) return std::string(Sample);
    const std::string_view S = Trimmed(Sample);
    if (S.empty()) return std::nullopt;
    switch (Form) {
    case TSampleForm::Printable: return FromPrintable(Codec, S);
    case TSampleForm::Hex: return FromHex(S);
    case TSampleForm::Base64: return FromBase64(S);
    // Raw was returned above; this case falls through to giving nothing.
    case TSampleForm::Raw: break;
    }
    return std::nullopt;
}

} // namespace tarquel::detail
