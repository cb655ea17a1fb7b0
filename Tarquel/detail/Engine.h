// The cipher engine under the component: the key schedule, the single-block
// mode steps and the runs of blocks, as plain functions over the core, the
// chaining mode and the chaining state. TTarquel's methods delegate here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel::detail {

/// The chaining state a mode works on besides the core's Block: the
/// register (the IV, then the feedback) and the copy of the last input
/// block that the keystream modes keep.
struct TChain {
    TBlock& IV;
    TBlock& Temp;
};

/// Copies the initial pi tables into the core.
void init_array(TTarquelCore& C) noexcept;
/// The Blowfish key schedule over all bytes of `Key` (1 to 56 of them in
/// the component's use; any non-empty key works).
void key_setup(TTarquelCore& C, std::span<const std::uint8_t> Key) noexcept;

/// The transform on the core's Block, halves read most significant byte first.
void enc_block(TTarquelCore& C) noexcept;
void dec_block(TTarquelCore& C) noexcept;

/// The core's Block through `Mode`, one step.
void encrypt_block_mode(TTarquelCore& C, TCipherMode Mode, TChain Chain) noexcept;
void decrypt_block_mode(TTarquelCore& C, TCipherMode Mode, TChain Chain) noexcept;

/// The whole blocks of `Data` (a multiple of 8 bytes), in place, through
/// `Mode`: the same bytes, and the same Block, IV and Temp afterwards, as
/// one mode step per block, but modes whose blocks are independent work on
/// many blocks at once.
void encrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Data) noexcept;
void decrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Data) noexcept;

} // namespace tarquel::detail
