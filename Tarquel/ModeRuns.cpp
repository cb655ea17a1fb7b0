// Runs of whole blocks through the chaining mode in one call. The bytes and
// the state left behind (Block, FIV, FTemp) are exactly those of one
// EncryptBlockMode/DecryptBlockMode step per block; only the speed differs.
// Modes whose blocks are independent go to the bulk kernels; the others
// keep their chain in registers.
#include <algorithm>

#include "Bulk.h"
#include "ByteOrder.h"
#include "Rounds.h"
#include "Tarquel.h"

namespace tarquel {

namespace {

using detail::load_be;
using detail::store_be;

void copy_block(TBlock& Dst, const std::uint8_t* Src) noexcept {
    std::copy_n(Src, 8, Dst.begin());
}

// CBC encryption: c[i] = E(p[i] ^ c[i-1]), c[-1] = IV.
void cbc_encrypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, DoublWord& L, DoublWord& R) noexcept {
    for (; P != End; P += 8) {
        L ^= load_be(P);
        R ^= load_be(P + 4);
        detail::encrypt_pair(C, L, R);
        store_be(P, L);
        store_be(P + 4, R);
    }
}

// CFB encryption: c[i] = p[i] ^ E(c[i-1]), c[-1] = IV.
void cfb_encrypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, DoublWord& L, DoublWord& R) noexcept {
    for (; P != End; P += 8) {
        detail::encrypt_pair(C, L, R);
        L ^= load_be(P);
        R ^= load_be(P + 4);
        store_be(P, L);
        store_be(P + 4, R);
    }
}

// OFB in both directions: the keystream k[i] = E(k[i-1]), k[-1] = IV.
void ofb_crypt(const TTarquelCore& C, std::uint8_t* P, std::uint8_t* End, DoublWord& L, DoublWord& R) noexcept {
    for (; P != End; P += 8) {
        detail::encrypt_pair(C, L, R);
        store_be(P, load_be(P) ^ L);
        store_be(P + 4, load_be(P + 4) ^ R);
    }
}

} // namespace

void TTarquel::EncryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept {
    if (Count == 0) return;
    TTarquelCore& C = *FCore;
    std::uint8_t* const End = Data + 8 * Count;
    std::uint8_t* const Last = End - 8;
    DoublWord L = load_be(&FIV[0]);
    DoublWord R = load_be(&FIV[4]);
    switch (FCipherMode) {
    case ECB: detail::active_kernels().EcbEncrypt(C, Data, Count, FIV.data()); break;
    case CBC:
        cbc_encrypt(C, Data, End, L, R);
        copy_block(FIV, Last);
        break;
    case CFB:
        copy_block(FTemp, Last);
        cfb_encrypt(C, Data, End, L, R);
        copy_block(FIV, Last);
        break;
    case OFB:
        copy_block(FTemp, Last);
        ofb_crypt(C, Data, End, L, R);
        store_be(&FIV[0], L);
        store_be(&FIV[4], R);
        break;
    }
    // Block holds the last result, as after the last single step; a mode
    // value outside the four leaves the data as it was.
    copy_block(C.Block, Last);
}

void TTarquel::DecryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept {
    if (Count == 0) return;
    TTarquelCore& C = *FCore;
    std::uint8_t* const End = Data + 8 * Count;
    std::uint8_t* const Last = End - 8;
    switch (FCipherMode) {
    case ECB: detail::active_kernels().EcbDecrypt(C, Data, Count, FIV.data()); break;
    case CBC:
    case CFB: {
        // Both chain on the ciphertext: the last input block becomes the
        // register, and the single step leaves it in FTemp as well.
        copy_block(FTemp, Last);
        const detail::TBulkKernels& K = detail::active_kernels();
        (FCipherMode == CBC ? K.CbcDecrypt : K.CfbDecrypt)(C, Data, Count, FIV.data());
        FIV = FTemp;
        break;
    }
    case OFB: {
        DoublWord L = load_be(&FIV[0]);
        DoublWord R = load_be(&FIV[4]);
        copy_block(FTemp, Last);
        ofb_crypt(C, Data, End, L, R);
        store_be(&FIV[0], L);
        store_be(&FIV[4], R);
        break;
    }
    }
    copy_block(C.Block, Last);
}

} // namespace tarquel
