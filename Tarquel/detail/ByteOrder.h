// Explicit big-endian loads and stores: the same bytes on every host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarquel::detail {

// A whole-word copy plus, on a little-endian host, one byte swap: the
// compilers emit a single load or store for each, which keeps a word that
// one step stores and the next loads in one piece in the store buffer.
inline std::uint32_t from_be(std::uint32_t V) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        return V;
    } else {
#if defined(__GNUC__)
        return __builtin_bswap32(V);
#else
        return (V >> 24) | ((V >> 8) & 0xFF00) | ((V << 8) & 0xFF0000) | (V << 24);
#endif
    }
}

inline std::uint32_t load_be(const std::uint8_t* In) noexcept {
    if constexpr (std::endian::native == std::endian::big || std::endian::native == std::endian::little) {
        std::uint32_t V;
        std::memcpy(&V, In, 4);
        return from_be(V);
    } else {
        return (std::uint32_t{In[0]} << 24) | (std::uint32_t{In[1]} << 16) | (std::uint32_t{In[2]} << 8) |
               std::uint32_t{In[3]};
    }
}

inline void store_be(std::uint8_t* Out, std::uint32_t V) noexcept {
    if constexpr (std::endian::native == std::endian::big || std::endian::native == std::endian::little) {
        V = from_be(V);
        std::memcpy(Out, &V, 4);
    } else {
        Out[0] = static_cast<std::uint8_t>(V >> 24);
        Out[1] = static_cast<std::uint8_t>(V >> 16);
        Out[2] = static_cast<std::uint8_t>(V >> 8);
        Out[3] = static_cast<std::uint8_t>(V);
    }
}

} // namespace tarquel::detail
