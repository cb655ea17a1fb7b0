// Runs of whole blocks through the chaining mode in one call. The bytes and
// the state left behind (Block, FIV, FTemp) are exactly those of one
// encrypt_block_mode/decrypt_block_mode step per block; only the speed differs.
// Modes whose blocks are independent go to the bulk kernels; the others
// keep their chain in registers.
#include <algorithm>

#include <Tarquel/detail/Bulk.h>
#include <Tarquel/detail/ByteOrder.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/Rounds.h>

namespace tarquel::detail {

namespace {

void copy_block(TBlock& Dst, const std::uint8_t* Src) noexcept {
    std::copy_n(Src, 8, Dst.begin());
}

// The serial modes keep their chain in two locals and write the register
// back once. Each loop is a function of its own, so that it is laid out and
// scheduled on its own: inlined into one switch they ran a few per cent
// slower.

// CBC encryption: c[i] = E(p[i] ^ c[i-1]), c[-1] = IV; IV := the last c.
[[gnu::noinline]] void cbc_encrypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, TBlock& IV) noexcept {
    DoublWord L = load_be(&IV[0]);
    DoublWord R = load_be(&IV[4]);
    for (; P != End; P += 8) {
        L ^= load_be(P);
        R ^= load_be(P + 4);
        encrypt_pair(C, L, R);
        store_be(P, L);
        store_be(P + 4, R);
    }
    store_be(&IV[0], L);
    store_be(&IV[4], R);
}

// CFB encryption: c[i] = p[i] ^ E(c[i-1]), c[-1] = IV; IV := the last c.
[[gnu::noinline]] void cfb_encrypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, TBlock& IV) noexcept {
    DoublWord L = load_be(&IV[0]);
    DoublWord R = load_be(&IV[4]);
    for (; P != End; P += 8) {
        encrypt_pair(C, L, R);
        L ^= load_be(P);
        R ^= load_be(P + 4);
        store_be(P, L);
        store_be(P + 4, R);
    }
    store_be(&IV[0], L);
    store_be(&IV[4], R);
}

// OFB in both directions: k[i] = E(k[i-1]), k[-1] = IV, out[i] = in[i] ^ k[i];
// IV := the last k.
[[gnu::noinline]] void ofb_crypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, TBlock& IV) noexcept {
    DoublWord L = load_be(&IV[0]);
    DoublWord R = load_be(&IV[4]);
    for (; P != End; P += 8) {
        encrypt_pair(C, L, R);
        store_be(P, load_be(P) ^ L);
        store_be(P + 4, load_be(P + 4) ^ R);
    }
    store_be(&IV[0], L);
    store_be(&IV[4], R);
}

} // namespace

void encrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Span) noexcept {
    const std::size_t Count = Span.size() / 8;
    if (Count == 0) return;
    std::uint8_t* const Data = Span.data();
    TBlock& FIV = Chain.IV;
    TBlock& FTemp = Chain.Temp;
    std::uint8_t* const End = Data + 8 * Count;
    std::uint8_t* const Last = End - 8;
    switch (Mode) {
    case ECB: bulk_run(TBulkOp::EcbEncrypt, C, Data, Count, FIV.data()); break;
    case CBC: cbc_encrypt(C, Data, End, FIV); break;
    case CFB:
        copy_block(FTemp, Last);
        cfb_encrypt(C, Data, End, FIV);
        break;
    case OFB:
        copy_block(FTemp, Last);
        ofb_crypt(C, Data, End, FIV);
        break;
    }
    // Block holds the last result, as after the last single step; a mode
    // value outside the four leaves the data as it was.
    copy_block(C.Block, Last);
}

void decrypt_blocks(TTarquelCore& C, TCipherMode Mode, TChain Chain, std::span<std::uint8_t> Span) noexcept {
    const std::size_t Count = Span.size() / 8;
    if (Count == 0) return;
    std::uint8_t* const Data = Span.data();
    TBlock& FIV = Chain.IV;
    TBlock& FTemp = Chain.Temp;
    std::uint8_t* const End = Data + 8 * Count;
    std::uint8_t* const Last = End - 8;
    switch (Mode) {
    case ECB: bulk_run(TBulkOp::EcbDecrypt, C, Data, Count, FIV.data()); break;
    case CBC:
    case CFB: {
        // Both chain on the ciphertext: the last input block becomes the
        // register, and the single step leaves it in FTemp as well.
        copy_block(FTemp, Last);
        bulk_run(Mode == CBC ? TBulkOp::CbcDecrypt : TBulkOp::CfbDecrypt, C, Data, Count, FIV.data());
        FIV = FTemp;
        break;
    }
    case OFB:
        copy_block(FTemp, Last);
        ofb_crypt(C, Data, End, FIV);
        break;
    }
    copy_block(C.Block, Last);
}

} // namespace tarquel::detail
