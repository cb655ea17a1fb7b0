/*
 * Converts between mode names and TCipherMode using two parallel arrays matched by index,
 * comparing names case-insensitively over exactly three characters.
 */
#include <Tarquel/ModeNames.h>

namespace tarquel {

namespace {

constexpr const char* kNames[] = {"ecb", "cbc", "cfb", "ofb"};
constexpr TCipherMode kModes[] = {ECB, CBC, CFB, OFB};

char Lower(char C) noexcept {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

} // namespace

std::optional<TCipherMode> CipherModeFromName(std::string_view Name) noexcept {
    if (Name.size() != 3) return std::nullopt;
    for (std::size_t M = 0; M < std::size(kNames); ++M) {
        bool Same = true;
        // Only the name is lowered, so "CbC" matches "cbc" at index 1 and yields kModes[1], CBC.
        for (std::size_t I = 0; I < 3; ++I) Same = Same && Lower(Name[I]) == kNames[M][I];
        if (Same) return kModes[M];
    }
    return std::nullopt;
}

const char* CipherModeName(TCipherMode Mode) noexcept {
    const auto Index = static_cast<std::size_t>(Mode);
    // A value beyond the four names gets an empty string, never a null pointer.
    return Index < std::size(kNames) ? kNames[Index] : "";
}

} // namespace tarquel
