// The chaining modes, applied to the core's working block one block at a time.
#include "ByteOrder.h"
#include "Tarquel.h"

namespace tarquel {

namespace {

void xor_into(TBlock& Dst, const TBlock& Src) noexcept {
    for (std::size_t I = 0; I < Dst.size(); ++I) Dst[I] ^= Src[I];
}

} // namespace

// The halves of Block are loaded most significant byte first into a local
// pair, transformed, and stored back the same way; PLeft/PRight designate
// the pair only for the duration of the transform.
void TTarquel::EncBlock() noexcept {
    TTarquelCore& C = *FCore;
    DoublWord L = detail::load_be(&C.Block[0]);
    DoublWord R = detail::load_be(&C.Block[4]);
    C.PLeft = &L;
    C.PRight = &R;
    C.Tarquel_Core_Block_Encrypt();
    detail::store_be(&C.Block[0], L);
    detail::store_be(&C.Block[4], R);
    C.PLeft = nullptr;
    C.PRight = nullptr;
}

void TTarquel::DecBlock() noexcept {
    TTarquelCore& C = *FCore;
    DoublWord L = detail::load_be(&C.Block[0]);
    DoublWord R = detail::load_be(&C.Block[4]);
    C.PLeft = &L;
    C.PRight = &R;
    C.Tarquel_Core_Block_Decrypt();
    detail::store_be(&C.Block[0], L);
    detail::store_be(&C.Block[4], R);
    C.PLeft = nullptr;
    C.PRight = nullptr;
}

void TTarquel::EncryptBlockMode() noexcept {
    TBlock& Block = FCore->Block;
    switch (FCipherMode) {
    case ECB: EncBlock(); break;
    case CBC:
        xor_into(Block, FIV);
        EncBlock();
        FIV = Block;
        break;
    case CFB:
        FTemp = Block;
        Block = FIV;
        EncBlock();
        xor_into(Block, FTemp);
        FIV = Block;
        break;
    case OFB:
        FTemp = Block;
        Block = FIV;
        EncBlock();
        FIV = Block;
        xor_into(Block, FTemp);
        break;
    }
}

void TTarquel::DecryptBlockMode() noexcept {
    TBlock& Block = FCore->Block;
    switch (FCipherMode) {
    case ECB: DecBlock(); break;
    case CBC:
        FTemp = Block;
        DecBlock();
        xor_into(Block, FIV);
        FIV = FTemp;
        break;
    case CFB:
        FTemp = Block;
        Block = FIV;
        EncBlock();
        xor_into(Block, FTemp);
        FIV = FTemp;
        break;
    case OFB:
        FTemp = Block;
        Block = FIV;
        EncBlock();
        FIV = Block;
        xor_into(Block, FTemp);
        break;
    }
}

} // namespace tarquel
