// Runs of whole blocks through the chaining mode in one call. The bytes and
// the state left behind (Block, FIV, FTemp) are exactly those of one
// encrypt_block_mode/decrypt_block_mode step per block; only the speed differs.
// Modes whose blocks are independent go to the bulk kernels; the others
// keep their chain in registers.
#include <algorithm>

#include <Tarquel/detail/Bulk.h>
#include <Tarquel/detail/ByteOrder.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/ModeTable.h>
#include <Tarquel/detail/Rounds.h>
#include <Tarquel/detail/ValueRuns.h>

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

void ecb_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    bulk_run(TBulkOp::EcbEncrypt, C, Data, Count, Chain.IV.data());
}

void ecb_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    bulk_run(TBulkOp::EcbDecrypt, C, Data, Count, Chain.IV.data());
}

void cbc_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    cbc_encrypt(C, Data, Data + 8 * Count, Chain.IV);
}

// CBC and CFB decryption both chain on the ciphertext: the last input block
// becomes the register, and the single step leaves it in FTemp as well.
void cbc_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    copy_block(Chain.Temp, Data + 8 * (Count - 1));
    bulk_run(TBulkOp::CbcDecrypt, C, Data, Count, Chain.IV.data());
    Chain.IV = Chain.Temp;
}

void cfb_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    copy_block(Chain.Temp, Data + 8 * (Count - 1));
    cfb_encrypt(C, Data, Data + 8 * Count, Chain.IV);
}

void cfb_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    copy_block(Chain.Temp, Data + 8 * (Count - 1));
    bulk_run(TBulkOp::CfbDecrypt, C, Data, Count, Chain.IV.data());
    Chain.IV = Chain.Temp;
}

void ofb_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept {
    copy_block(Chain.Temp, Data + 8 * (Count - 1));
    ofb_crypt(C, Data, Data + 8 * Count, Chain.IV);
}

} // namespace tarquel::detail

namespace tarquel::detail {

void value_encrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                   std::size_t Count) noexcept {
    TBlock Chain = IV;
    std::uint8_t* End = Data + 8 * Count;
    switch (Mode) {
    case ECB: bulk_run(TBulkOp::EcbEncrypt, C, Data, Count, Chain.data()); break;
    case CBC: cbc_encrypt(C, Data, End, Chain); break;
    case CFB: cfb_encrypt(C, Data, End, Chain); break;
    case OFB: ofb_crypt(C, Data, End, Chain); break;
    }
}

void value_decrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                   std::size_t Count) noexcept {
    TBlock Chain = IV;
    switch (Mode) {
    case ECB: bulk_run(TBulkOp::EcbDecrypt, C, Data, Count, Chain.data()); break;
    case CBC: bulk_run(TBulkOp::CbcDecrypt, C, Data, Count, Chain.data()); break;
    case CFB: bulk_run(TBulkOp::CfbDecrypt, C, Data, Count, Chain.data()); break;
    case OFB: ofb_crypt(C, Data, Data + 8 * Count, Chain); break;
    }
}

} // namespace tarquel::detail
