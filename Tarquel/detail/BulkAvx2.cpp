// The AVX2 bulk kernels: 8 blocks per vector, one lane per block, the S-box
// lookups done with 8-lane gathers, four groups of 8 in flight.
#if defined(__x86_64__)

// GCC 12's intrinsic headers start some results from a deliberately
// undefined vector, which its uninitialised-use check then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstring>

#include "Bulk.h"

#define TARQUEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace tarquel::detail {

namespace {

enum class TOp { EcbEncrypt, EcbDecrypt, CbcDecrypt, CfbDecrypt };

constexpr int kLanes = 8;
constexpr int kMaxGroups = 4;

// Reverses the bytes of every 32-bit word.
TARQUEL_AVX2 __m256i byte_swap(__m256i V) {
    const __m256i Order =
        _mm256_broadcastsi128_si256(_mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
    return _mm256_shuffle_epi8(V, Order);
}

TARQUEL_AVX2 __m256i gather(const SArray& S, __m256i Index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(S.data()), Index, 4);
}

TARQUEL_AVX2 __m256i f_lanes(const TTarquelCore& C, __m256i X) {
    const __m256i Low = _mm256_set1_epi32(0xFF);
    const __m256i S1 = gather(C.S1, _mm256_srli_epi32(X, 24));
    const __m256i S2 = gather(C.S2, _mm256_and_si256(_mm256_srli_epi32(X, 16), Low));
    const __m256i S3 = gather(C.S3, _mm256_and_si256(_mm256_srli_epi32(X, 8), Low));
    const __m256i S4 = gather(C.S4, _mm256_and_si256(X, Low));
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_add_epi32(S1, S2), S3), S4);
}

// Round key K broadcast to all lanes; decryption takes the P-array from the
// other end.
template <bool Decrypt> TARQUEL_AVX2 __m256i round_key(const TTarquelCore& C, int K) {
    return _mm256_set1_epi32(static_cast<int>(C.P[static_cast<std::size_t>(Decrypt ? 17 - K : K)]));
}

// The 16 rounds on G groups; on return L holds the left output words.
template <int G, bool Decrypt> TARQUEL_AVX2 void transform(const TTarquelCore& C, __m256i (&L)[G], __m256i (&R)[G]) {
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) L[G0] = _mm256_xor_si256(L[G0], round_key<Decrypt>(C, 0));
#pragma GCC unroll 16
    for (int K = 1; K < 17; K += 2) {
        const __m256i Odd = round_key<Decrypt>(C, K);
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) R[G0] = _mm256_xor_si256(R[G0], _mm256_xor_si256(f_lanes(C, L[G0]), Odd));
        const __m256i Even = round_key<Decrypt>(C, K + 1);
#pragma GCC unroll 16
        for (int G0 = 0; G0 < G; ++G0) L[G0] = _mm256_xor_si256(L[G0], _mm256_xor_si256(f_lanes(C, R[G0]), Even));
    }
    const __m256i Last = round_key<Decrypt>(C, 17);
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) {
        const __m256i T = _mm256_xor_si256(R[G0], Last);
        R[G0] = L[G0];
        L[G0] = T;
    }
}

// Splits 8 blocks (two vectors of 4) into the lanes of their left and right
// words, and back. The lanes come out as blocks 0 1 4 5 2 3 6 7, which join
// puts back in place; the rounds do not care about the order.
TARQUEL_AVX2 void split(__m256i Lo, __m256i Hi, __m256i& L, __m256i& R) {
    const __m256 A = _mm256_castsi256_ps(byte_swap(Lo));
    const __m256 B = _mm256_castsi256_ps(byte_swap(Hi));
    L = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)));
    R = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)));
}

TARQUEL_AVX2 void join(__m256i L, __m256i R, __m256i& Lo, __m256i& Hi) {
    Lo = byte_swap(_mm256_unpacklo_epi32(L, R));
    Hi = byte_swap(_mm256_unpackhi_epi32(L, R));
}

TARQUEL_AVX2 __m256i load(const std::uint8_t* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

TARQUEL_AVX2 void store(std::uint8_t* P, __m256i V) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
}

// The 4 blocks ending just before `P`: the chain's previous block (the top
// lane of `Prev`), then the first 3 blocks at `P`. Reads nothing before `P`.
TARQUEL_AVX2 __m256i shifted_first(const std::uint8_t* P, __m256i Prev) {
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(load(P), 0x90), _mm256_permute4x64_epi64(Prev, 0xFF), 0x03);
}

// G groups of 8 blocks at `D`, in place. `Prev` carries the last input block
// of the chain (top lane) from one batch to the next.
template <int G, TOp Op> TARQUEL_AVX2 void batch(const TTarquelCore& C, std::uint8_t* D, __m256i& Prev) {
    __m256i L[G], R[G];
#pragma GCC unroll 16
    for (int G0 = 0; G0 < G; ++G0) {
        std::uint8_t* P = D + 64 * G0;
        __m256i Lo, Hi;
        if constexpr (Op == TOp::CfbDecrypt) {
            // The forward transform runs over the previous ciphertext block.
            Lo = G0 == 0 ? shifted_first(P, Prev) : load(P - 8);
            Hi = load(P + 24);
        } else {
            Lo = load(P);
            Hi = load(P + 32);
        }
        split(Lo, Hi, L[G0], R[G0]);
    }
    transform<G, Op == TOp::EcbDecrypt || Op == TOp::CbcDecrypt>(C, L, R);
    const __m256i Carry = load(D + 64 * G - 32);
// Last group first: in CBC each output block takes the input block before
// it, so no input is overwritten before its successor has used it.
#pragma GCC unroll 16
    for (int G0 = G - 1; G0 >= 0; --G0) {
        std::uint8_t* P = D + 64 * G0;
        __m256i Lo, Hi;
        join(L[G0], R[G0], Lo, Hi);
        if constexpr (Op == TOp::CbcDecrypt) {
            Hi = _mm256_xor_si256(Hi, load(P + 24));
            Lo = _mm256_xor_si256(Lo, G0 == 0 ? shifted_first(P, Prev) : load(P - 8));
        } else if constexpr (Op == TOp::CfbDecrypt) {
            Hi = _mm256_xor_si256(Hi, load(P + 32));
            Lo = _mm256_xor_si256(Lo, load(P));
        }
        store(P + 32, Hi);
        store(P, Lo);
    }
    Prev = Carry;
}

// A batch of G groups over fewer than 8 * G blocks, through a local copy.
template <int G, TOp Op>
TARQUEL_AVX2 void partial_batch(const TTarquelCore& C, std::uint8_t* D, std::size_t Blocks, __m256i& Prev) {
    alignas(32) std::uint8_t Work[64 * G] = {};
    std::memcpy(Work, D, 8 * Blocks);
    batch<G, Op>(C, Work, Prev);
    std::memcpy(D, Work, 8 * Blocks);
}

template <TOp Op>
__attribute__((target("avx2"))) void kernel(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
                                            const std::uint8_t* Prev) noexcept {
    __m256i Carry = _mm256_setzero_si256();
    if constexpr (Op == TOp::CbcDecrypt || Op == TOp::CfbDecrypt) {
        std::uint64_t P;
        std::memcpy(&P, Prev, 8);
        Carry = _mm256_set1_epi64x(static_cast<long long>(P));
    }
    constexpr std::size_t kBatch = kLanes * kMaxGroups;
    std::size_t I = 0;
    for (; Blocks - I >= kBatch; I += kBatch) batch<kMaxGroups, Op>(C, Data + 8 * I, Carry);
    const std::size_t Rest = Blocks - I;
    if (Rest == 0) return;
    std::uint8_t* D = Data + 8 * I;
    if (Rest > 16) {
        partial_batch<kMaxGroups, Op>(C, D, Rest, Carry);
    } else if (Rest > 8) {
        partial_batch<2, Op>(C, D, Rest, Carry);
    } else {
        // Too few blocks to fill the groups: the interleaved scalar code wins.
        const auto Top = static_cast<std::uint64_t>(_mm256_extract_epi64(Carry, 3));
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

const TBulkKernels kAvx2Kernels = {kernel<TOp::EcbEncrypt>, kernel<TOp::EcbDecrypt>, kernel<TOp::CbcDecrypt>,
                                   kernel<TOp::CfbDecrypt>};

} // namespace tarquel::detail

#endif
