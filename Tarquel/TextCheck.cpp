#include "TextCheck.h"

#include <cstddef>
#include <cstdint>

namespace tarquel {

bool IsUtf8(std::string_view Text) noexcept {
    const auto* P = reinterpret_cast<const std::uint8_t*>(Text.data());
    const std::size_t N = Text.size();
    std::size_t I = 0;
    while (I < N) {
        const std::uint8_t B = P[I];
        if (B < 0x80) {
            ++I;
            continue;
        }
        // The lead byte gives the length and the range of the second byte
        // (RFC 3629, section 4), which rules out overlong forms, surrogates
        // and values above U+10FFFF.
        std::size_t Len = 0;
        std::uint8_t Lo = 0x80, Hi = 0xBF;
        if (B >= 0xC2 && B <= 0xDF) {
            Len = 2;
        } else if (B >= 0xE0 && B <= 0xEF) {
            Len = 3;
            if (B == 0xE0) Lo = 0xA0;
            if (B == 0xED) Hi = 0x9F;
        } else if (B >= 0xF0 && B <= 0xF4) {
            Len = 4;
            if (B == 0xF0) Lo = 0x90;
            if (B == 0xF4) Hi = 0x8F;
        } else {
            return false;
        }
        if (N - I < Len) return false;
        if (P[I + 1] < Lo || P[I + 1] > Hi) return false;
        for (std::size_t K = 2; K < Len; ++K)
            if (P[I + K] < 0x80 || P[I + K] > 0xBF) return false;
        I += Len;
    }
    return true;
}

} // namespace tarquel
