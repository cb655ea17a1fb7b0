// The block padding rule shared by the decrypting operations.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace tarquel::detail
