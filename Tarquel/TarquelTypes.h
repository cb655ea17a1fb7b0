// Types shared by the Blowfish core and the TTarquel component.
#pragma once

#include <array>
#include <cstdint>

namespace tarquel {

/// One 32-bit word; all arithmetic on it is modulo 2^32.
using DoublWord = std::uint32_t;
using PDoublWord = DoublWord*;
/// The P-array: 18 subkey words.
using PArray = std::array<DoublWord, 18>;
/// One S-box: 256 words.
using SArray = std::array<DoublWord, 256>;
/// One 8-byte cipher block: bytes 0-3 are the left word, 4-7 the right,
/// each most significant byte first.
using TBlock = std::array<std::uint8_t, 8>;
using PBlock = TBlock*;

/// Chaining mode of every data operation.
enum class TCipherMode : std::uint8_t { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
/// Form of encrypted strings: printable text or raw bytes.
enum class TStringMode : std::uint8_t { smEncode = 0, smNormal = 1 };

inline constexpr TCipherMode ECB = TCipherMode::ECB;
inline constexpr TCipherMode CBC = TCipherMode::CBC;
inline constexpr TCipherMode CFB = TCipherMode::CFB;
inline constexpr TCipherMode OFB = TCipherMode::OFB;
inline constexpr TStringMode smEncode = TStringMode::smEncode;
inline constexpr TStringMode smNormal = TStringMode::smNormal;

static_assert(sizeof(TCipherMode) == 1 && sizeof(TStringMode) == 1);

} // namespace tarquel
