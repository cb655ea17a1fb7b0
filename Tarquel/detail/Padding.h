// The block padding of the file and stream format, added and removed in
// one place: the incremental core, the chunk loops and the whole-file pump
// all go through these two.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <Tarquel/TarquelErrors.h>

namespace tarquel::detail {

/// The count of padding bytes at the end of the `Len` decrypted bytes at
/// `Data` (Len a positive multiple of 8), or 0 when they do not end in a
/// count p from 1 to 8 repeated p times.
inline std::size_t StrictPaddingCount(const std::uint8_t* Data, std::size_t Len) noexcept {
    const std::size_t P = Data[Len - 1];
    if (P < 1 || P > 8 || P > Len) return 0;
    for (std::size_t I = Len - P; I < Len - 1; ++I)
        if (Data[I] != P) return 0;
    return P;
}

/// Pads the `N` plaintext bytes at `Data` (room for 8 more) with p bytes
/// of value p, p = 8 - N mod 8, and returns the padded length N + p.
inline std::size_t AppendPadding(std::uint8_t* Data, std::size_t N) noexcept {
    const std::size_t P = 8 - N % 8;
    std::fill_n(Data + N, P, static_cast<std::uint8_t>(P));
    return N + P;
}

/// The count of bytes to drop from the end of a decrypted message whose
/// last byte is `End[-1]` (at least 8 decrypted bytes before `End`);
/// `FinalChunk` is the length of the final 4096-byte chunk of the message.
/// Strict: the last block must end in a count p from 1 to 8 repeated p
/// times. Otherwise the count is taken as it is, up to the final chunk's
/// length. EInputError "Tarquel: Input not valid - bad padding" else.
inline std::size_t PaddingToDrop(const std::uint8_t* End, std::size_t FinalChunk, bool Strict) {
    const std::size_t P = Strict ? StrictPaddingCount(End - 8, 8) : End[-1];
    if (P > FinalChunk || (Strict && P == 0)) throw EInputError(msg::BadPadding);
    return P;
}

} // namespace tarquel::detail
