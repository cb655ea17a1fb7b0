// Lexical rules shared by the form text writer and reader.
#pragma once

#include <string_view>

namespace framework::detail {

inline constexpr bool IsIdentStart(char C) noexcept {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

inline constexpr bool IsIdentChar(char C) noexcept {
    return IsIdentStart(C) || (C >= '0' && C <= '9');
}

/// A letter or underscore, then letters, digits and underscores.
inline constexpr bool IsIdentifier(std::string_view S) noexcept {
    if (S.empty() || !IsIdentStart(S.front())) return false;
    for (char C : S)
        if (!IsIdentChar(C)) return false;
    return true;
}

/// Bytes written inside quotes; all others are written as #N codes.
inline constexpr bool IsQuotable(char C) noexcept {
    return C >= ' ' && C <= '~';
}

} // namespace framework::detail
