// Values side by side. The vector work is the bulk kernels' (bulk_run over
// a staging area of one block per lane): this file only moves blocks in
// and out, and stays free of any processor's instructions.
#include <Tarquel/detail/Bulk.h>
#include <Tarquel/detail/ByteOrder.h>
#include <Tarquel/detail/Rounds.h>
#include <Tarquel/detail/ValueLanes.h>

#include <algorithm>
#include <cstring>

namespace tarquel::detail {

namespace {

// Blocks as 64-bit words: the XOR of two blocks is the same bytes in any
// byte order, so no conversion is needed for it.
std::uint64_t load64(const std::uint8_t* P) noexcept {
    std::uint64_t V;
    std::memcpy(&V, P, 8);
    return V;
}

void store64(std::uint8_t* P, std::uint64_t V) noexcept {
    std::memcpy(P, &V, 8);
}

// The value in one lane: where its next block is, how many are left, and
// the feedback block its chain goes on from.
struct TLane {
    std::uint8_t* At;
    std::size_t Left;
    std::uint64_t Chain;
};

// The keystream of OFB is the same for every value from one IV: it is made
// once, a piece of kMaxLanes blocks at a time, and laid over each value.
void ofb_values(const TTarquelCore& C, const TBlock& IV, std::span<const TLaneValue> Values) noexcept {
    std::size_t Longest = 0;
    for (const TLaneValue& V : Values) Longest = std::max(Longest, V.Blocks);
    std::uint64_t Stream[kMaxLanes];
    DoublWord L = load_be(&IV[0]), R = load_be(&IV[4]);
    for (std::size_t From = 0; From < Longest; From += kMaxLanes) {
        const std::size_t Piece = std::min(kMaxLanes, Longest - From);
        for (std::size_t K = 0; K < Piece; ++K) {
            encrypt_pair(C, L, R);
            std::uint8_t B[8];
            store_be(B, L);
            store_be(B + 4, R);
            Stream[K] = load64(B);
        }
        for (const TLaneValue& V : Values) {
            if (V.Blocks <= From) continue;
            std::uint8_t* P = V.Data + 8 * From;
            const std::size_t N = std::min(Piece, V.Blocks - From);
            for (std::size_t K = 0; K < N; ++K) store64(P + 8 * K, load64(P + 8 * K) ^ Stream[K]);
        }
    }
}

// CBC: c = E(p ^ chain); CFB: c = p ^ E(chain); the chain is then c.
template <bool Cbc>
void chains_encrypt(const TTarquelCore& C, const TBlock& IV, std::span<const TLaneValue> Values,
                    std::size_t Lanes) noexcept {
    TLane Lane[kMaxLanes];
    alignas(64) std::uint8_t Stage[8 * kMaxLanes];
    const std::uint64_t Start = load64(IV.data());
    std::size_t Next = 0;
    // The next value with blocks into lane J; false when none is left.
    const auto Take = [&](std::size_t J) {
        while (Next < Values.size() && Values[Next].Blocks == 0) ++Next;
        if (Next == Values.size()) return false;
        Lane[J] = {Values[Next].Data, Values[Next].Blocks, Start};
        ++Next;
        return true;
    };
    std::size_t Active = 0;
    while (Active < Lanes && Take(Active)) ++Active;
    while (Active > 0) {
        for (std::size_t J = 0; J < Active; ++J)
            store64(Stage + 8 * J, Cbc ? load64(Lane[J].At) ^ Lane[J].Chain : Lane[J].Chain);
        bulk_run(TBulkOp::EcbEncrypt, C, Stage, Active, IV.data());
        for (std::size_t J = 0; J < Active;) {
            TLane& V = Lane[J];
            const std::uint64_t Out = Cbc ? load64(Stage + 8 * J) : load64(V.At) ^ load64(Stage + 8 * J);
            store64(V.At, Out);
            V.Chain = Out;
            V.At += 8;
            if (--V.Left != 0 || Take(J)) {
                ++J;
                continue;
            }
            // No value left to take this lane: the last lane moves into it,
            // its staged block with it.
            --Active;
            if (J != Active) {
                V = Lane[Active];
                std::memcpy(Stage + 8 * J, Stage + 8 * Active, 8);
            } else {
                break;
            }
            // The moved lane's block of this step is still to be stored.
        }
    }
}

} // namespace

void lanes_encrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::span<const TLaneValue> Values,
                   std::size_t Lanes) noexcept {
    Lanes = std::clamp<std::size_t>(Lanes, 1, kMaxLanes);
    switch (Mode) {
    case ECB:
        for (const TLaneValue& V : Values)
            if (V.Blocks != 0) bulk_run(TBulkOp::EcbEncrypt, C, V.Data, V.Blocks, IV.data());
        break;
    case CBC: chains_encrypt<true>(C, IV, Values, Lanes); break;
    case CFB: chains_encrypt<false>(C, IV, Values, Lanes); break;
    case OFB: ofb_values(C, IV, Values); break;
    }
}

void values_decrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                    std::span<const std::size_t> Blocks, std::span<TBlock> Saved) noexcept {
    std::size_t Total = 0;
    for (std::size_t B : Blocks) Total += B;
    if (Total == 0) return;
    const std::uint64_t Start = load64(IV.data());
    switch (Mode) {
    case ECB: bulk_run(TBulkOp::EcbDecrypt, C, Data, Total, IV.data()); break;
    case CBC: {
        // The run chains each value's first block on the block before it,
        // the previous value's last: that block is kept and swapped for the IV.
        std::size_t At = 0;
        for (std::size_t I = 0; I < Blocks.size(); At += 8 * Blocks[I++])
            if (I > 0) std::memcpy(Saved[I].data(), Data + At - 8, 8);
        bulk_run(TBulkOp::CbcDecrypt, C, Data, Total, IV.data());
        At = 0;
        for (std::size_t I = 0; I < Blocks.size(); At += 8 * Blocks[I++])
            if (I > 0) store64(Data + At, load64(Data + At) ^ load64(Saved[I].data()) ^ Start);
        break;
    }
    case CFB: {
        // A value's first plaintext block is its first ciphertext block
        // XOR E(IV): the block is kept, and E(IV) made once.
        std::size_t At = 0;
        for (std::size_t I = 0; I < Blocks.size(); At += 8 * Blocks[I++])
            if (I > 0) std::memcpy(Saved[I].data(), Data + At, 8);
        bulk_run(TBulkOp::CfbDecrypt, C, Data, Total, IV.data());
        DoublWord L = load_be(&IV[0]), R = load_be(&IV[4]);
        encrypt_pair(C, L, R);
        std::uint8_t E[8];
        store_be(E, L);
        store_be(E + 4, R);
        const std::uint64_t Key = load64(E);
        At = 0;
        for (std::size_t I = 0; I < Blocks.size(); At += 8 * Blocks[I++])
            if (I > 0) store64(Data + At, load64(Saved[I].data()) ^ Key);
        break;
    }
    case OFB: {
        // Both directions are the same keystream; the values are taken in
        // pieces of at most kMaxLanes so that no list is needed.
        TLaneValue Piece[kMaxLanes];
        std::size_t N = 0, At = 0;
        for (std::size_t I = 0; I < Blocks.size(); At += 8 * Blocks[I++]) {
            Piece[N++] = {Data + At, Blocks[I]};
            if (N == kMaxLanes || I + 1 == Blocks.size()) {
                ofb_values(C, IV, {Piece, N});
                N = 0;
            }
        }
        break;
    }
    }
}

} // namespace tarquel::detail
