// The block padding of the file and stream format, added and removed in
// one place: the incremental core, the chunk pump and the whole-file
// pipeline all go through these. The final chunk of a chunk loop is padded
// and encrypted by pad_final_chunk, and decrypted and unpadded by
// unpad_final_chunk; every other chunk goes through crypt_chunk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include <Tarquel/TarquelErrors.h>
#include <Tarquel/TarquelTypes.h>
#include <Tarquel/detail/Engine.h>

namespace tarquel::detail {

/// The chunk in which files and streams pass through the data buffer (the
/// component's kChunkSize is this one).
inline constexpr std::size_t kChunkBytes = 4096;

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

/// What a chunk loop works on: a core, a mode, a chain and a data buffer of
/// kChunkBytes + 9 bytes, which belong to someone else.
struct TChunkWork {
    TTarquelCore& Core;
    TCipherMode Mode;
    TChain Chain;
    std::uint8_t* Buffer;
    /// Set to Buffer once a chunk has gone through it.
    std::uint8_t*& BufferPtr;
};

/// The first `N` bytes of the data buffer (a multiple of 8 up to
/// kChunkBytes + 8) through the mode, in place.
inline void crypt_chunk(TChunkWork& W, std::size_t N, bool Encrypt) noexcept {
    W.BufferPtr = W.Buffer;
    const std::span<std::uint8_t> Data(W.Buffer, N);
    Encrypt ? encrypt_blocks(W.Core, W.Mode, W.Chain, Data) : decrypt_blocks(W.Core, W.Mode, W.Chain, Data);
}

/// The final chunk of an encryption: the `N` plaintext bytes at the start
/// of the data buffer padded and encrypted. Returns the padded length.
inline std::size_t pad_final_chunk(TChunkWork& W, std::size_t N) noexcept {
    N = AppendPadding(W.Buffer, N);
    crypt_chunk(W, N, true);
    return N;
}

/// The final chunk of a decryption: the `N` ciphertext bytes at the start
/// of the data buffer decrypted, and the padding counted by the last byte
/// dropped under the strict or the component's own rule. Returns the
/// length left. EInputError when `N` is not a positive multiple of 8 or
/// the padding is bad.
inline std::size_t unpad_final_chunk(TChunkWork& W, std::size_t N, bool Strict) {
    if (N == 0 || N % 8 != 0) throw EInputError(msg::NotMultipleOf8);
    crypt_chunk(W, N, false);
    return N - PaddingToDrop(W.Buffer + N, N, Strict);
}

} // namespace tarquel::detail
