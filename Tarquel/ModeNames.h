// The names of the cipher modes as every front end takes them: "ecb",
// "cbc", "cfb" and "ofb", in any mix of ASCII upper and lower case.
#pragma once

#include <optional>
#include <string_view>

#include <Tarquel/Export.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel {

/// The mode `Name` names, in any ASCII case; nothing for any other text
/// (an empty one, one with a NUL byte or with letters outside ASCII).
TARQUEL_API std::optional<TCipherMode> CipherModeFromName(std::string_view Name) noexcept;

/// The mode's name in lower case ("ecb" ... "ofb").
TARQUEL_API const char* CipherModeName(TCipherMode Mode) noexcept;

namespace msg {
/// A mode or padding word that names none, as the SQL functions report it.
inline constexpr const char* UnknownModeName = "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'";
inline constexpr const char* UnknownPaddingName = "Tarquel: Unknown padding - use 'strict' or 'lax'";
} // namespace msg

} // namespace tarquel
