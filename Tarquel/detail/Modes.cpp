// The chaining modes, applied to the core's working block one block at a time.
#include <Tarquel/detail/ByteOrder.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/ModeTable.h>
#include <Tarquel/detail/Rounds.h>

namespace tarquel::detail {

namespace {

// The mode steps work on the block's two words in registers, each read
// most significant byte first, and write Block, FIV and FTemp once: a chain
// of single-block calls then passes through memory only at FIV, in whole
// words that the store buffer hands straight on.
TARQUEL_ALWAYS_INLINE void load_words(const TBlock& B, DoublWord& L, DoublWord& R) noexcept {
    L = load_be(&B[0]);
    R = load_be(&B[4]);
}

TARQUEL_ALWAYS_INLINE void store_words(TBlock& B, DoublWord L, DoublWord R) noexcept {
    store_be(&B[0], L);
    store_be(&B[4], R);
}

// The core transform on a block held in words, inlined into each step.
template <bool Encrypt>
TARQUEL_ALWAYS_INLINE void transform(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
    if constexpr (Encrypt)
        encrypt_pair(C, L, R);
    else
        decrypt_pair(C, L, R);
}

// One step of the keystream modes: the input block kept in FTemp and in
// (IL, IR), the register through the forward transform into (L, R).
TARQUEL_ALWAYS_INLINE void keystream(TTarquelCore& C, const TBlock& IV, TBlock& Temp, DoublWord& L, DoublWord& R,
                                     DoublWord& IL, DoublWord& IR) noexcept {
    load_words(C.Block, IL, IR);
    store_words(Temp, IL, IR);
    load_words(IV, L, R);
    transform<true>(C, L, R);
}

} // namespace

void enc_block(TTarquelCore& C) noexcept {
    DoublWord L, R;
    load_words(C.Block, L, R);
    transform<true>(C, L, R);
    store_words(C.Block, L, R);
}

void dec_block(TTarquelCore& C) noexcept {
    DoublWord L, R;
    load_words(C.Block, L, R);
    transform<false>(C, L, R);
    store_words(C.Block, L, R);
}

// Each step carries out the operations of its mode, given in the comments,
// on words: the same bytes end in Block, FIV and FTemp (Chain.IV,
// Chain.Temp). The transform is inlined into every step.

// EncBlock
void ecb_encrypt_step(TTarquelCore& C, TChain) noexcept {
    DoublWord L, R;
    load_words(C.Block, L, R);
    transform<true>(C, L, R);
    store_words(C.Block, L, R);
}

// DecBlock
void ecb_decrypt_step(TTarquelCore& C, TChain) noexcept {
    DoublWord L, R;
    load_words(C.Block, L, R);
    transform<false>(C, L, R);
    store_words(C.Block, L, R);
}

// Block := Block ^ FIV; EncBlock; FIV := Block
void cbc_encrypt_step(TTarquelCore& C, TChain Chain) noexcept {
    DoublWord L, R, IL, IR;
    load_words(C.Block, L, R);
    load_words(Chain.IV, IL, IR);
    L ^= IL;
    R ^= IR;
    transform<true>(C, L, R);
    store_words(C.Block, L, R);
    store_words(Chain.IV, L, R);
}

// FTemp := Block; DecBlock; Block := Block ^ FIV; FIV := FTemp
void cbc_decrypt_step(TTarquelCore& C, TChain Chain) noexcept {
    DoublWord L, R, IL, IR;
    Chain.Temp = C.Block;
    load_words(C.Block, L, R);
    transform<false>(C, L, R);
    load_words(Chain.IV, IL, IR);
    store_words(C.Block, L ^ IL, R ^ IR);
    Chain.IV = Chain.Temp;
}

// FTemp := Block; Block := FIV; EncBlock; FIV := Block; Block := FTemp ^ FIV; FIV := Block
void cfb_encrypt_step(TTarquelCore& C, TChain Chain) noexcept {
    DoublWord L, R, IL, IR;
    keystream(C, Chain.IV, Chain.Temp, L, R, IL, IR);
    L ^= IL;
    R ^= IR;
    store_words(C.Block, L, R);
    store_words(Chain.IV, L, R);
}

// FTemp := Block; Block := FIV; EncBlock; FIV := Block; Block := FTemp ^ FIV; FIV := FTemp
void cfb_decrypt_step(TTarquelCore& C, TChain Chain) noexcept {
    DoublWord L, R, IL, IR;
    keystream(C, Chain.IV, Chain.Temp, L, R, IL, IR);
    store_words(C.Block, L ^ IL, R ^ IR);
    Chain.IV = Chain.Temp;
}

// FTemp := Block; Block := FIV; EncBlock; FIV := Block; Block := FTemp ^ FIV
// (both directions)
void ofb_step(TTarquelCore& C, TChain Chain) noexcept {
    DoublWord L, R, IL, IR;
    keystream(C, Chain.IV, Chain.Temp, L, R, IL, IR);
    store_words(Chain.IV, L, R);
    store_words(C.Block, L ^ IL, R ^ IR);
}

} // namespace tarquel::detail
