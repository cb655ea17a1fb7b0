// Many independent values at once, each from the same register (the IV):
// the serial modes' chains of different values side by side in the lanes
// of the bulk kernels, and the blocks of many short values decrypted in one
// kernel run. The bytes are those of value_encrypt / value_decrypt on each
// value alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel::detail {

/// One value: `Blocks` whole blocks at `Data`, transformed in place.
struct TLaneValue {
    std::uint8_t* Data;
    std::size_t Blocks;
};

/// The most chains that run side by side: a whole batch of the widest
/// kernels (4 groups of 16 lanes).
inline constexpr std::size_t kMaxLanes = 64;

/// Encrypts every value from `IV` in CBC, CFB or OFB (ECB: each value as
/// one run), with up to `Lanes` (1 to kMaxLanes) values in flight: each
/// step takes the next block of every value in flight through one kernel
/// run, and a finished value's lane goes to the next value.
void lanes_encrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::span<const TLaneValue> Values,
                   std::size_t Lanes = kMaxLanes) noexcept;

/// Decrypts values laid end to end at `Data`, value I being Blocks[I]
/// blocks (none 0), each from `IV`: one kernel run over all of them, then
/// the first block of each value put right. `Saved` has room for one block
/// per value.
void values_decrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                    std::span<const std::size_t> Blocks, std::span<TBlock> Saved) noexcept;

} // namespace tarquel::detail
