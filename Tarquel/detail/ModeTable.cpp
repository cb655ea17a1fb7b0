/*
 * Routes each block operation through a table holding one row of function pointers per chaining
 * mode, plus a row of no-ops for any mode value outside the four. The single-step entry points
 * work on the core's Block. The run entry points process whole blocks in place, then copy the last
 * output block into Block.
 */
#include <Tarquel/detail/ModeTable.h>

#include <algorithm>

namespace tarquel::detail {

namespace {

void no_step(TTarquelCore&, TChain) noexcept {}
void no_run(TTarquelCore&, TChain, std::uint8_t*, std::size_t) noexcept {}

} // namespace

// The table is indexed by the enum's value, so its rows must stay in this order.
static_assert(static_cast<std::size_t>(ECB) == 0 && static_cast<std::size_t>(CBC) == 1 &&
              static_cast<std::size_t>(CFB) == 2 && static_cast<std::size_t>(OFB) == 3);

constinit const TModeOps kModeTable[4] = {
    {ecb_encrypt_step, ecb_decrypt_step, ecb_encrypt_run, ecb_decrypt_run}, // ECB
    {cbc_encrypt_step, cbc_decrypt_step, cbc_encrypt_run, cbc_decrypt_run}, // CBC
    {cfb_encrypt_step, cfb_decrypt_step, cfb_encrypt_run, cfb_decrypt_run}, // CFB
    {ofb_step, ofb_step, ofb_run, ofb_run},                                 // OFB
};

constinit const TModeOps kNoModeOps{no_step, no_step, no_run, no_run};

void encrypt_block_mode(TTarquelCore& C, TCipherMode Mode, TChain Chain) noexcept {
    mode_ops(Mode).EncryptStep(C, Chain);
}

void decrypt_block_mode(TTarquelCore& C, TCipherMode Mode, TChain Chain) noexcept {
    mode_ops(Mode).DecryptStep(C, Chain);
}

// Block holds the last result, as after the last single step.
void encrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Data) noexcept {
    // Trailing bytes short of a whole block stay untouched: 20 bytes give Count 2, leaving bytes
    // 16 to 19 as they are.
    const std::size_t Count = Data.size() / 8;
    // Runs need Count of at least 1, since several read the block at Count - 1.
    if (Count == 0) return;
    mode_ops(Mode).EncryptRun(C, Chain, Data.data(), Count);
    std::copy_n(Data.data() + 8 * (Count - 1), 8, C.Block.begin());
}

void decrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Data) noexcept {
    const std::size_t Count = Data.size() / 8;
    if (Count == 0) return;
    mode_ops(Mode).DecryptRun(C, Chain, Data.data(), Count);
    std::copy_n(Data.data() + 8 * (Count - 1), 8, C.Block.begin());
}

} // namespace tarquel::detail
