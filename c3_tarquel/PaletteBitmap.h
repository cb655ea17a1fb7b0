// The palette bitmap TTARQUEL: a Windows BMP file image, 20 by 20 pixels,
// 8 bits per pixel with a 256-colour table, built at compile time from the
// picture in PaletteBitmap.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace c3_tarquel {

inline constexpr int kBitmapWidth = 20;
inline constexpr int kBitmapHeight = 20;

/// The complete BMP file: file header, info header, colour table, pixels.
std::span<const std::uint8_t> PaletteBitmap() noexcept;

} // namespace c3_tarquel
