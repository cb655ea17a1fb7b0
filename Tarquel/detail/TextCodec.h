// The component's printable text (Base64 bit grouping over its own
// alphabet, no filler) on plain memory: the one coder under EncodeString,
// DecodeString and the batches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarquel::detail {

/// Characters of the text of `Len` bytes: (4 * Len + 2) / 3.
constexpr std::size_t encoded_length(std::size_t Len) noexcept {
    return Len / 3 * 4 + (Len % 3 == 0 ? 0 : Len % 3 + 1);
}

/// Bytes of a text of `Len` characters: 3 per group of 4, 1 or 2 for a
/// last group of 2 or 3, nothing for a single last character.
constexpr std::size_t decoded_length(std::size_t Len) noexcept {
    return Len / 4 * 3 + (Len % 4 > 1 ? Len % 4 - 1 : 0);
}

/// Writes the encoded_length(Len) characters of the `Len` bytes at `In` to
/// `Out`. `Out` may overlap `In` when the bytes end where the text ends
/// (In + Len == Out + encoded_length(Len)): the text then never overtakes
/// the bytes still to be read.
void encode_text(const std::uint8_t* In, std::size_t Len, char* Out) noexcept;

/// Writes the decoded_length(Len) bytes of the `Len` characters at `In` to
/// `Out` (which may be `In`); false at the first character outside the
/// alphabet, with part of `Out` written.
bool decode_text(const char* In, std::size_t Len, std::uint8_t* Out) noexcept;

} // namespace tarquel::detail
