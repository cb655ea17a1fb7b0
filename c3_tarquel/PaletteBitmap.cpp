// The palette bitmap: a yellow puffer fish (a blowfish) with its spines up,
// drawn as text, one character per pixel, top row first.
#include "PaletteBitmap.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace c3_tarquel {

namespace {

// clang-format off
constexpr std::string_view kPicture[kBitmapHeight] = {
    "....................",
    ".......s...s........",
    "....s..s...s..s.....",
    ".....skkkkkkks......",
    "...s.kyyyyyyyk.s....",
    "....kyyyyyyyyyk.....",
    "..skyyyyyyywwyyks...",
    "b..kyyyyyyywkyyk....",
    "bb.kyyyyyyyyyyyyk...",
    "bbbkyyyyyyyyyyyyrk..",
    "bbbkyyyyyyyyyyyyrk..",
    "bb.kyyyooyyyyyyyk...",
    "b..kyyyyooyyyyyyk...",
    "..skoyyyyyyyyyoks...",
    "....koooyyyyyook....",
    "...s.koooooooook.s..",
    ".....skkkkkkkks.....",
    "....s..s...s..s.....",
    ".......s...s........",
    "....................",
};
// clang-format on

struct TRgb {
    std::uint8_t R, G, B;
};

// The colour table: the 16 standard colours, a 6x6x6 colour cube and a
// 24-step grey ramp.
constexpr TRgb ColourAt(int Index) {
    constexpr TRgb kStandard[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (Index < 16) return kStandard[Index];
    if (Index < 232) {
        const int C = Index - 16;
        auto Level = [](int L) { return static_cast<std::uint8_t>(L * 51); };
        return {Level(C / 36), Level(C / 6 % 6), Level(C % 6)};
    }
    const auto Grey = static_cast<std::uint8_t>(8 + 10 * (Index - 232));
    return {Grey, Grey, Grey};
}

// Colour table index of each character of the picture.
constexpr std::uint8_t IndexOf(char C) {
    switch (C) {
    case 'k': return 0;   // black outline
    case 's': return 3;   // olive spines
    case 'b': return 4;   // navy tail
    case '.': return 7;   // silver background (the lower left pixel)
    case 'r': return 9;   // red mouth
    case 'y': return 11;  // yellow body
    case 'w': return 15;  // white eye
    case 'o': return 214; // orange belly: cube (5, 3, 0)
    default: throw "character without a colour in the picture";
    }
}

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kColours = 256;
// Rows are padded to whole 4-byte words.
constexpr std::size_t kRowSize = (kBitmapWidth + 3) / 4 * 4;
constexpr std::size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * kColours;
constexpr std::size_t kFileSize = kPixelOffset + kRowSize * kBitmapHeight;

using TBitmapFile = std::array<std::uint8_t, kFileSize>;

// BMP fields are little-endian.
constexpr void StoreLE16(TBitmapFile& Out, std::size_t At, std::uint32_t V) {
    Out[At] = static_cast<std::uint8_t>(V);
    Out[At + 1] = static_cast<std::uint8_t>(V >> 8);
}

constexpr void StoreLE32(TBitmapFile& Out, std::size_t At, std::uint32_t V) {
    StoreLE16(Out, At, V & 0xFFFF);
    StoreLE16(Out, At + 2, V >> 16);
}

constexpr TBitmapFile BuildBitmap() {
    TBitmapFile Out{};
    // BITMAPFILEHEADER
    Out[0] = 'B';
    Out[1] = 'M';
    StoreLE32(Out, 2, kFileSize);
    StoreLE32(Out, 10, kPixelOffset);
    // BITMAPINFOHEADER: bottom-up rows, uncompressed, every colour used.
    constexpr std::size_t H = kFileHeaderSize;
    StoreLE32(Out, H + 0, kInfoHeaderSize);
    StoreLE32(Out, H + 4, kBitmapWidth);
    StoreLE32(Out, H + 8, kBitmapHeight);
    StoreLE16(Out, H + 12, 1); // planes
    StoreLE16(Out, H + 14, 8); // bits per pixel
    StoreLE32(Out, H + 16, 0); // BI_RGB
    StoreLE32(Out, H + 20, kRowSize * kBitmapHeight);
    StoreLE32(Out, H + 24, 2835); // 72 dpi
    StoreLE32(Out, H + 28, 2835);
    StoreLE32(Out, H + 32, kColours);
    StoreLE32(Out, H + 36, 0);
    // Colour table: blue, green, red, reserved.
    for (std::size_t I = 0; I < kColours; ++I) {
        const TRgb C = ColourAt(static_cast<int>(I));
        const std::size_t At = kFileHeaderSize + kInfoHeaderSize + 4 * I;
        Out[At] = C.B;
        Out[At + 1] = C.G;
        Out[At + 2] = C.R;
    }
    // Pixels, bottom row first.
    for (int Y = 0; Y < kBitmapHeight; ++Y) {
        const std::string_view Row = kPicture[kBitmapHeight - 1 - Y];
        if (Row.size() != kBitmapWidth) throw "picture row of the wrong width";
        for (int X = 0; X < kBitmapWidth; ++X)
            Out[kPixelOffset + kRowSize * static_cast<std::size_t>(Y) + static_cast<std::size_t>(X)] = IndexOf(Row[X]);
    }
    return Out;
}

constexpr TBitmapFile kBitmap = BuildBitmap();

} // namespace

std::span<const std::uint8_t> PaletteBitmap() noexcept {
    return kBitmap;
}

} // namespace c3_tarquel
