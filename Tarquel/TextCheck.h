// Whether decrypted bytes are text: the check a caller asks for when it
// knows its plaintexts are UTF-8. A wrong IV in CBC or CFB garbles only the
// first block and leaves the padding valid; garbled bytes are rarely valid
// UTF-8, so this catches most of what the padding check cannot.
#pragma once

#include <string_view>

#include <Tarquel/Export.h>

namespace tarquel {

/// True when `Text` is well-formed UTF-8 (RFC 3629: shortest forms only, no
/// surrogates, nothing above U+10FFFF). NUL bytes are UTF-8.
TARQUEL_API bool IsUtf8(std::string_view Text) noexcept;

namespace msg {
/// The failure of a decryption whose result was expected to be UTF-8 text.
inline constexpr const char* NotUtf8 = "Tarquel: Output not valid - not UTF-8 text";
} // namespace msg

} // namespace tarquel
