// The gather kernels, one body for every vector width: one 32-bit lane per
// block, the S-box lookups done with gathers, four groups of blocks in
// flight so that the gathers of one group hide the latency of the others.
//
// A kernel file defines TARQUEL_GATHER_TARGET (the target features its
// instructions need), includes this header, defines its lane traits V and
// builds its table with bulk_table<TGatherKernel<V>>(). Everything here is
// then compiled for that target, in that file only, so that a processor
// without it never runs a single instruction of it.
//
// V provides, for vectors V::Vec of V::kLanes lanes (a group of kLanes
// blocks fills two vectors):
//   load(P), store(P, X)   kLanes / 2 blocks at P, unaligned
//   set1(W)                W in every lane
//   broadcast_block(P)     the block at P in every block position
//   add(A, B), xor2(A, B), xor3(A, B, C)
//   index<J>(X)            byte J of every lane (3 the most significant)
//   gather(S, I)           S[I] in every lane
//   split(Lo, Hi, L, R)    the blocks of Lo and Hi as lanes of left and
//                          right words; join(L, R, Lo, Hi) back
//   shifted_first(P, Prev) the blocks ending just before P: the top block
//                          of Prev, then those at P; reads nothing before P
#pragma once

#ifndef TARQUEL_GATHER_TARGET
#error "GatherKernel.h needs TARQUEL_GATHER_TARGET"
#endif

// GCC 12's intrinsic headers start some results from a deliberately
// undefined vector, which its uninitialised-use check then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstring>

#include "Bulk.h"

#define TARQUEL_LANES __attribute__((target(TARQUEL_GATHER_TARGET), always_inline)) inline

namespace tarquel::detail {

namespace {

template <class V> struct TGatherKernel {
    using Vec = typename V::Vec;
    static constexpr std::size_t kGroupBytes = 8 * V::kLanes;
    static constexpr std::size_t kVecBytes = kGroupBytes / 2;
    static constexpr int kMaxGroups = 4;

    static TARQUEL_LANES Vec f_lanes(const TTarquelCore& C, Vec X) {
        const Vec S1 = V::gather(C.S1, V::template index<3>(X));
        const Vec S2 = V::gather(C.S2, V::template index<2>(X));
        const Vec S3 = V::gather(C.S3, V::template index<1>(X));
        const Vec S4 = V::gather(C.S4, V::template index<0>(X));
        return V::add(V::xor2(V::add(S1, S2), S3), S4);
    }

    // Round key K in every lane; decryption takes the P-array from the
    // other end.
    template <bool Decrypt> static TARQUEL_LANES Vec round_key(const TTarquelCore& C, int K) {
        return V::set1(C.P[static_cast<std::size_t>(Decrypt ? 17 - K : K)]);
    }

    // The 16 rounds on G groups; on return L holds the left output words.
    template <int G, bool Decrypt>
    static TARQUEL_LANES void transform(const TTarquelCore& C, Vec (&L)[G], Vec (&R)[G]) {
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) L[G0] = V::xor2(L[G0], round_key<Decrypt>(C, 0));
#pragma GCC unroll 16
        for (int K = 1; K < 17; K += 2) {
            const Vec Odd = round_key<Decrypt>(C, K);
#pragma GCC unroll 16
            for (int G0 = 0; G0 < G; ++G0) R[G0] = V::xor3(R[G0], f_lanes(C, L[G0]), Odd);
            const Vec Even = round_key<Decrypt>(C, K + 1);
#pragma GCC unroll 16
            for (int G0 = 0; G0 < G; ++G0) L[G0] = V::xor3(L[G0], f_lanes(C, R[G0]), Even);
        }
        const Vec Last = round_key<Decrypt>(C, 17);
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) {
            const Vec T = V::xor2(R[G0], Last);
            R[G0] = L[G0];
            L[G0] = T;
        }
    }

    // G groups at `D`, in place. `Prev` carries the last input block of the
    // chain (top block) from one batch to the next.
    template <int G, TBulkOp Op> static TARQUEL_LANES void batch(const TTarquelCore& C, std::uint8_t* D, Vec& Prev) {
        Vec L[G], R[G];
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) {
            std::uint8_t* P = D + kGroupBytes * G0;
            Vec Lo, Hi;
            if constexpr (Op == TBulkOp::CfbDecrypt) {
                // The forward transform runs over the previous ciphertext block.
                Lo = G0 == 0 ? V::shifted_first(P, Prev) : V::load(P - 8);
                Hi = V::load(P + kVecBytes - 8);
            } else {
                Lo = V::load(P);
                Hi = V::load(P + kVecBytes);
            }
            V::split(Lo, Hi, L[G0], R[G0]);
        }
        transform<G, Op == TBulkOp::EcbDecrypt || Op == TBulkOp::CbcDecrypt>(C, L, R);
        const Vec Carry = V::load(D + kGroupBytes * G - kVecBytes);
        // Last group first: in CBC each output block takes the input block
        // before it, so no input is overwritten before its successor has
        // used it.
#pragma GCC unroll 16
        for (int G0 = G - 1; G0 >= 0; --G0) {
            std::uint8_t* P = D + kGroupBytes * G0;
            Vec Lo, Hi;
            V::join(L[G0], R[G0], Lo, Hi);
            if constexpr (Op == TBulkOp::CbcDecrypt) {
                Hi = V::xor2(Hi, V::load(P + kVecBytes - 8));
                Lo = V::xor2(Lo, G0 == 0 ? V::shifted_first(P, Prev) : V::load(P - 8));
            } else if constexpr (Op == TBulkOp::CfbDecrypt) {
                Hi = V::xor2(Hi, V::load(P + kVecBytes));
                Lo = V::xor2(Lo, V::load(P));
            }
            V::store(P + kVecBytes, Hi);
            V::store(P, Lo);
        }
        Prev = Carry;
    }

    // A batch of G groups over fewer blocks, through a local copy.
    template <int G, TBulkOp Op>
    static TARQUEL_LANES void partial_batch(const TTarquelCore& C, std::uint8_t* D, std::size_t Blocks, Vec& Prev) {
        alignas(64) std::uint8_t Work[kGroupBytes * G] = {};
        std::memcpy(Work, D, 8 * Blocks);
        batch<G, Op>(C, Work, Prev);
        std::memcpy(D, Work, 8 * Blocks);
    }

    // Whole batches of kMaxGroups groups, then the rest as one partial
    // batch of as few groups as hold it. The dispatcher passes no rest
    // shorter than kGatherMinRun, so a single group serves only where it
    // holds that many.
    template <TBulkOp Op>
    static __attribute__((target(TARQUEL_GATHER_TARGET))) void
    run(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks, const std::uint8_t* Prev) noexcept {
        Vec Carry = V::broadcast_block(Prev);
        constexpr std::size_t kBatch = V::kLanes * kMaxGroups;
        std::size_t I = 0;
        for (; Blocks - I >= kBatch; I += kBatch) batch<kMaxGroups, Op>(C, Data + 8 * I, Carry);
        const std::size_t Rest = Blocks - I;
        std::uint8_t* D = Data + 8 * I;
        if (Rest > 2 * V::kLanes)
            partial_batch<4, Op>(C, D, Rest, Carry);
        else if (Rest > V::kLanes || V::kLanes < kGatherMinRun)
            partial_batch<2, Op>(C, D, Rest, Carry);
        else if (Rest > 0)
            partial_batch<1, Op>(C, D, Rest, Carry);
    }
};

} // namespace

} // namespace tarquel::detail
