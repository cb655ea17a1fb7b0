// Explicit big-endian loads and stores: the same bytes on every host.
#pragma once

#include <cstdint>

namespace tarquel::detail {

inline std::uint32_t load_be(const std::uint8_t* In) noexcept {
    return (std::uint32_t{In[0]} << 24) | (std::uint32_t{In[1]} << 16) | (std::uint32_t{In[2]} << 8) |
           std::uint32_t{In[3]};
}

inline void store_be(std::uint8_t* Out, std::uint32_t V) noexcept {
    Out[0] = static_cast<std::uint8_t>(V >> 24);
    Out[1] = static_cast<std::uint8_t>(V >> 16);
    Out[2] = static_cast<std::uint8_t>(V >> 8);
    Out[3] = static_cast<std::uint8_t>(V);
}

} // namespace tarquel::detail
