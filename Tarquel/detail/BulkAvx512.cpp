// The AVX-512 bulk kernels: 16 blocks per vector, one lane per block, the
// S-box lookups done with 16-lane gathers. Several groups of 16 are kept in
// flight so that the gathers of one group hide the latency of the others.
#if defined(__x86_64__)

// GCC 12's intrinsic headers start some results from a deliberately
// undefined vector, which its uninitialised-use check then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstring>

#include "Bulk.h"

#define TARQUEL_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

namespace tarquel::detail {

namespace {

enum class TOp { EcbEncrypt, EcbDecrypt, CbcDecrypt, CfbDecrypt };

constexpr int kLanes = 16;
constexpr int kMaxGroups = 4;

// Reverses the bytes of every 32-bit word: blocks hold their halves most
// significant byte first, the lanes hold them as numbers.
TARQUEL_AVX512 __m512i byte_swap(__m512i V) {
    const __m512i Order = _mm512_broadcast_i32x4(_mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
    return _mm512_shuffle_epi8(V, Order);
}

TARQUEL_AVX512 __m512i f_lanes(const TTarquelCore& C, __m512i X) {
    const __m512i Low = _mm512_set1_epi32(0xFF);
    const __m512i A = _mm512_srli_epi32(X, 24);
    const __m512i Byte2 =
        _mm512_broadcast_i32x4(_mm_set_epi8(-1, -1, -1, 14, -1, -1, -1, 10, -1, -1, -1, 6, -1, -1, -1, 2));
    const __m512i Byte1 =
        _mm512_broadcast_i32x4(_mm_set_epi8(-1, -1, -1, 13, -1, -1, -1, 9, -1, -1, -1, 5, -1, -1, -1, 1));
    const __m512i B = _mm512_shuffle_epi8(X, Byte2);
    const __m512i Cc = _mm512_shuffle_epi8(X, Byte1);
    const __m512i D = _mm512_and_si512(X, Low);
    const __m512i S1 = _mm512_i32gather_epi32(A, C.S1.data(), 4);
    const __m512i S2 = _mm512_i32gather_epi32(B, C.S2.data(), 4);
    const __m512i S3 = _mm512_i32gather_epi32(Cc, C.S3.data(), 4);
    const __m512i S4 = _mm512_i32gather_epi32(D, C.S4.data(), 4);
    return _mm512_add_epi32(_mm512_xor_si512(_mm512_add_epi32(S1, S2), S3), S4);
}

// Round key K broadcast to all lanes; decryption takes the P-array from the
// other end.
template <bool Decrypt> TARQUEL_AVX512 __m512i round_key(const TTarquelCore& C, int K) {
    return _mm512_set1_epi32(static_cast<int>(C.P[static_cast<std::size_t>(Decrypt ? 17 - K : K)]));
}

// The 16 rounds on G groups; on return L holds the left output words.
template <int G, bool Decrypt> TARQUEL_AVX512 void transform(const TTarquelCore& C, __m512i (&L)[G], __m512i (&R)[G]) {
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) L[G0] = _mm512_xor_si512(L[G0], round_key<Decrypt>(C, 0));
#pragma GCC unroll 16
    for (int K = 1; K < 17; K += 2) {
        const __m512i Odd = round_key<Decrypt>(C, K);
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) R[G0] = _mm512_ternarylogic_epi32(R[G0], f_lanes(C, L[G0]), Odd, 0x96);
        const __m512i Even = round_key<Decrypt>(C, K + 1);
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) L[G0] = _mm512_ternarylogic_epi32(L[G0], f_lanes(C, R[G0]), Even, 0x96);
    }
    const __m512i Last = round_key<Decrypt>(C, 17);
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) {
        const __m512i T = _mm512_xor_si512(R[G0], Last);
        R[G0] = L[G0];
        L[G0] = T;
    }
}

// Splits 16 blocks (two vectors of 8) into the lanes of their left and right
// words, and back.
TARQUEL_AVX512 void split(__m512i Lo, __m512i Hi, __m512i& L, __m512i& R) {
    const __m512i Even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i Odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    Lo = byte_swap(Lo);
    Hi = byte_swap(Hi);
    L = _mm512_permutex2var_epi32(Lo, Even, Hi);
    R = _mm512_permutex2var_epi32(Lo, Odd, Hi);
}

TARQUEL_AVX512 void join(__m512i L, __m512i R, __m512i& Lo, __m512i& Hi) {
    const __m512i First = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i Second = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    Lo = byte_swap(_mm512_permutex2var_epi32(L, First, R));
    Hi = byte_swap(_mm512_permutex2var_epi32(L, Second, R));
}

// The 8 blocks ending just before `P`: the chain's previous block in lane 0,
// then the first 7 blocks at `P`. `Prev` holds the block before `P` in its
// top lane. Reads nothing before `P`.
TARQUEL_AVX512 __m512i shifted_first(const std::uint8_t* P, __m512i Prev) {
    return _mm512_alignr_epi64(_mm512_loadu_si512(P), Prev, 7);
}

// G groups of 16 blocks at `D`, in place. `Prev` carries the last input
// block of the chain (top lane) from one batch to the next.
template <int G, TOp Op> TARQUEL_AVX512 void batch(const TTarquelCore& C, std::uint8_t* D, __m512i& Prev) {
    __m512i L[G], R[G];
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) {
        std::uint8_t* P = D + 128 * G0;
        __m512i Lo, Hi;
        if constexpr (Op == TOp::CfbDecrypt) {
            // The forward transform runs over the previous ciphertext block.
            Lo = G0 == 0 ? shifted_first(P, Prev) : _mm512_loadu_si512(P - 8);
            Hi = _mm512_loadu_si512(P + 56);
        } else {
            Lo = _mm512_loadu_si512(P);
            Hi = _mm512_loadu_si512(P + 64);
        }
        split(Lo, Hi, L[G0], R[G0]);
    }
    transform<G, Op == TOp::EcbDecrypt || Op == TOp::CbcDecrypt>(C, L, R);
    const __m512i Carry = _mm512_loadu_si512(D + 128 * G - 64);
// Last group first: in CBC each output block takes the input block before
// it, so no input is overwritten before its successor has used it.
#pragma GCC unroll 16
    for (int G0 = G - 1; G0 >= 0; --G0) {
        std::uint8_t* P = D + 128 * G0;
        __m512i Lo, Hi;
        join(L[G0], R[G0], Lo, Hi);
        if constexpr (Op == TOp::CbcDecrypt) {
            Hi = _mm512_xor_si512(Hi, _mm512_loadu_si512(P + 56));
            Lo = _mm512_xor_si512(Lo, G0 == 0 ? shifted_first(P, Prev) : _mm512_loadu_si512(P - 8));
        } else if constexpr (Op == TOp::CfbDecrypt) {
            Hi = _mm512_xor_si512(Hi, _mm512_loadu_si512(P + 64));
            Lo = _mm512_xor_si512(Lo, _mm512_loadu_si512(P));
        }
        _mm512_storeu_si512(P + 64, Hi);
        _mm512_storeu_si512(P, Lo);
    }
    Prev = Carry;
}

// A batch of G groups over fewer than 16 * G blocks, through a local copy.
template <int G, TOp Op>
TARQUEL_AVX512 void partial_batch(const TTarquelCore& C, std::uint8_t* D, std::size_t Blocks, __m512i& Prev) {
    alignas(64) std::uint8_t Work[128 * G] = {};
    std::memcpy(Work, D, 8 * Blocks);
    batch<G, Op>(C, Work, Prev);
    std::memcpy(D, Work, 8 * Blocks);
}

template <TOp Op>
__attribute__((target("avx512f,avx512bw"))) void kernel(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
                                                        const std::uint8_t* Prev) noexcept {
    __m512i Carry = _mm512_setzero_si512();
    if constexpr (Op == TOp::CbcDecrypt || Op == TOp::CfbDecrypt) {
        std::uint64_t P;
        std::memcpy(&P, Prev, 8);
        Carry = _mm512_set1_epi64(static_cast<long long>(P));
    }
    constexpr std::size_t kBatch = kLanes * kMaxGroups;
    std::size_t I = 0;
    for (; Blocks - I >= kBatch; I += kBatch) batch<kMaxGroups, Op>(C, Data + 8 * I, Carry);
    const std::size_t Rest = Blocks - I;
    if (Rest == 0) return;
    std::uint8_t* D = Data + 8 * I;
    if (Rest > 32) {
        partial_batch<kMaxGroups, Op>(C, D, Rest, Carry);
    } else if (Rest > 16) {
        partial_batch<2, Op>(C, D, Rest, Carry);
    } else if (Rest > 8) {
        partial_batch<1, Op>(C, D, Rest, Carry);
    } else {
        // Too few blocks to fill a vector: the interleaved scalar code wins.
        const auto Top = static_cast<std::uint64_t>(_mm_extract_epi64(_mm512_extracti32x4_epi32(Carry, 3), 1));
        std::uint8_t Chain[8];
        std::memcpy(Chain, &Top, 8);
        const TBulkKernels& K = kScalarKernels;
        const TBulkFn Fn = Op == TOp::EcbEncrypt   ? K.EcbEncrypt
                           : Op == TOp::EcbDecrypt ? K.EcbDecrypt
                           : Op == TOp::CbcDecrypt ? K.CbcDecrypt
                                                   : K.CfbDecrypt;
        Fn(C, D, Rest, Chain);
    }
}

} // namespace

const TBulkKernels kAvx512Kernels = {kernel<TOp::EcbEncrypt>, kernel<TOp::EcbDecrypt>, kernel<TOp::CbcDecrypt>,
                                     kernel<TOp::CfbDecrypt>};

} // namespace tarquel::detail

#endif
