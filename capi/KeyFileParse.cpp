// The line syntax of key files: NAME MODE KEYHEX IVHEX ROLES, blank lines
// and '#' comments. Errors carry the line number, never the line.
#include "KeyringParts.h"

#include <Tarquel/ModeNames.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/TarquelErrors.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace tarquel::capi {

namespace {

[[noreturn]] void BadLine(std::size_t Line, const char* Reason) {
    // The message is the KeyFileLine prefix, the number, " - " and the reason; as an EKeyError it
    // makes Guard report TARQUEL_E_KEY.
    throw EKeyError(std::string(msg::KeyFileLine) + std::to_string(Line) + " - " + Reason);
}

bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}

/// Splits a line on spaces and tabs, at most `Max` + 1 fields.
std::vector<std::string_view> Fields(std::string_view Line, std::size_t Max) {
    std::vector<std::string_view> Out;
    std::size_t I = 0;
    // Stops once Max + 1 fields are collected, so a line with extra fields still shows as too
    // long: with Max 5, "k ECB 00 - public x" yields six fields and is refused, while trailing
    // blanks add none.
    while (I < Line.size() && Out.size() <= Max) {
        while (I < Line.size() && IsBlank(Line[I])) ++I;
        const std::size_t Start = I;
        while (I < Line.size() && !IsBlank(Line[I])) ++I;
        if (I > Start) Out.push_back(Line.substr(Start, I - Start));
    }
    return Out;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

/// Decodes hexadecimal into `Out` (room for `Max` bytes); false when the
/// text is not whole bytes of hex or does not fit.
bool DecodeHex(std::string_view Hex, std::uint8_t* Out, std::size_t Max, std::size_t& Len) {
    // The length is checked before any byte is written, so an odd or oversized text leaves Out
    // untouched; a bad digit found midway wipes all of Out. "0aFf" gives two bytes, 10 and 255.
    if (Hex.empty() || Hex.size() % 2 != 0 || Hex.size() / 2 > Max) return false;
    for (std::size_t I = 0; I < Hex.size(); I += 2) {
        const int Hi = HexDigit(Hex[I]), Lo = HexDigit(Hex[I + 1]);
        if (Hi < 0 || Lo < 0) {
            SecureWipe(Out, Max);
            return false;
        }
        Out[I / 2] = static_cast<std::uint8_t>(Hi * 16 + Lo);
    }
    Len = Hex.size() / 2;
    return true;
}

bool IsPublic(std::string_view S) {
    constexpr std::string_view Word = "public";
    if (S.size() != Word.size()) return false;
    // Case is ignored, so "Public" and "PUBLIC" both count.
    for (std::size_t I = 0; I < S.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(S[I])) != Word[I]) return false;
    return true;
}

/// A role name: 1 to 63 printable characters other than ',', '"' and '#'.
bool ValidRole(std::string_view S) {
    if (S.empty() || S.size() > TARQUEL_KEY_NAME_MAX) return false;
    for (const char C : S) {
        const auto U = static_cast<unsigned char>(C);
        if (U <= 0x20 || U == 0x7f || C == ',' || C == '"' || C == '#') return false;
    }
    return true;
}

bool ParseRoles(std::string_view List, TNamedKey& K) {
    // A whole field equal to public marks the key public with no roles; otherwise the field is a
    // comma list in which empty items ("a,,b", a trailing comma) and a role named public are
    // refused.
    if (IsPublic(List)) {
        K.Public = true;
        return true;
    }
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Comma = List.find(',', Start);
        const std::string_view Role = List.substr(Start, Comma == std::string_view::npos ? List.npos : Comma - Start);
        if (!ValidRole(Role) || IsPublic(Role)) return false;
        K.Roles.emplace_back(Role);
        if (Comma == std::string_view::npos) return true;
        Start = Comma + 1;
    }
}

void FillView(TNamedKey& K) {
    // The C view points into this entry's own strings, so it is filled only after Roles is final;
    // each entry lives behind a unique_ptr, so these pointers stay valid as the keyring's vector
    // grows.
    for (const std::string& R : K.Roles) K.RoleNames.push_back(R.c_str());
    K.View.name = K.Name.c_str();
    K.View.mode = K.Mode;
    K.View.has_iv = K.HasIV ? 1 : 0;
    K.View.public_use = K.Public ? 1 : 0;
    K.View.role_count = K.Roles.size();
    K.View.roles = K.RoleNames.empty() ? nullptr : K.RoleNames.data();
}

std::unique_ptr<TNamedKey> ParseLine(std::string_view Line, std::size_t Number) {
    const std::vector<std::string_view> F = Fields(Line, 5);
    if (F.size() != 5) BadLine(Number, msg::KeyFileFields);
    auto K = std::make_unique<TNamedKey>();
    if (tarquel_key_name_valid(F[0].data(), F[0].size()) == 0) BadLine(Number, msg::KeyFileName);
    K->Name.assign(F[0]);
    K->Mode = tarquel_mode_from_name(F[1].data(), F[1].size());
    if (K->Mode < 0) BadLine(Number, msg::KeyFileMode);
    // DecodeHex fails without saying why, so on failure the field is scanned again to choose the
    // reason.
    if (!DecodeHex(F[2], K->Key, sizeof K->Key, K->KeyLen)) {
        // A hex text that is whole but too long is a length fault.
        bool AllHex = F[2].size() % 2 == 0 && !F[2].empty();
        for (const char C : F[2]) AllHex = AllHex && HexDigit(C) >= 0;
        BadLine(Number, AllHex ? msg::KeyFileKeyLength : msg::KeyFileKeyHex);
    }
    // "-" means no IV and is accepted only for ECB; any other text must decode into IV.
    if (F[3] == "-") {
        if (K->Mode != TARQUEL_ECB) BadLine(Number, msg::KeyFileIVMissing);
    } else if (!DecodeHex(F[3], K->IV, sizeof K->IV, K->IVLen)) {
        BadLine(Number, msg::KeyFileIVHex);
    } else {
        K->HasIV = true;
    }
    if (!ParseRoles(F[4], *K)) BadLine(Number, msg::KeyFileRoles);
    FillView(*K);
    return K;
}

} // namespace

std::vector<std::unique_ptr<TNamedKey>> ParseKeyText(std::string_view Text) {
    std::vector<std::unique_ptr<TNamedKey>> Keys;
    std::size_t Number = 0, Start = 0;
    while (Start < Text.size()) {
        ++Number;
        std::size_t End = Text.find('\n', Start);
        if (End == std::string_view::npos) End = Text.size();
        std::string_view Line = Text.substr(Start, End - Start);
        Start = End + 1;
        // Lines are numbered from 1, blank and comment lines included; a CR before the LF is
        // dropped, and text ending in a newline adds no empty final line.
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
        std::size_t First = 0;
        while (First < Line.size() && IsBlank(Line[First])) ++First;
        if (First == Line.size() || Line[First] == '#') continue;
        auto K = ParseLine(Line, Number);
        // Names are compared exactly against every earlier key, so a repeat is reported at the
        // line of its second appearance.
        for (const auto& Other : Keys)
            if (Other->Name == K->Name) BadLine(Number, msg::KeyFileDuplicate);
        Keys.push_back(std::move(K));
    }
    return Keys;
}

} // namespace tarquel::capi

extern "C" {

int tarquel_key_name_valid(const char* name, size_t len) {
    if (name == nullptr || len == 0 || len > TARQUEL_KEY_NAME_MAX) return 0;
    for (size_t I = 0; I < len; ++I) {
        const char C = name[I];
        const bool Ok = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
                        C == '-' || C == '.';
        if (!Ok) return 0;
    }
    return 1;
}

int tarquel_mode_from_name(const char* name, size_t len) {
    // Only a NULL name is rejected here; the length is passed through and CipherModeFromName
    // decides, so an unknown name also yields -1.
    if (name == nullptr) return -1;
    const std::optional<tarquel::TCipherMode> Mode = tarquel::CipherModeFromName(std::string_view(name, len));
    return Mode ? static_cast<int>(*Mode) : -1;
}

const char* tarquel_mode_name(int mode) {
    // Values outside 0 to 3 give an empty string rather than NULL, so an out-of-range mode still
    // yields printable text.
    return mode >= 0 && mode < 4 ? tarquel::CipherModeName(static_cast<tarquel::TCipherMode>(mode)) : "";
}

} // extern "C"
