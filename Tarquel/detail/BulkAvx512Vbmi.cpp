// The AVX-512 VBMI bulk kernels: 64 blocks at a time, byte-sliced. Each of
// the 64 blocks is one byte lane of eight vectors, one per byte position of
// the block; an S-box lookup is a 256-entry byte-table lookup per output
// byte (two vpermt2b and a blend), and the additions of the round function
// carry from byte to byte through mask registers. No gathers: the work goes
// to the vector ports instead of the load ports.
//
// The dispatcher gives these kernels whole batches of 64 blocks only.
#if defined(__x86_64__)

// GCC 12's intrinsic headers start some results from a deliberately
// undefined vector, which its uninitialised-use checks then report.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cassert>
#include <cstring>

#include <Tarquel/detail/Wipe.h>
#include "Bulk.h"

#define TARQUEL_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define TARQUEL_VBMI TARQUEL_VBMI_TARGET __attribute__((always_inline)) inline

namespace tarquel::detail {

namespace {

constexpr std::size_t kBatch = 64;

// The key in the form the rounds use: every S-box as four 256-byte tables
// (byte j of each entry, j = 0 the least significant), and every P-array
// word as four dwords that repeat its byte j.
struct TSlicedKey {
    alignas(64) std::uint8_t Box[4][4][256];
    alignas(64) std::uint32_t P[18][4];
};

TARQUEL_VBMI void slice_key(const TTarquelCore& C, TSlicedKey& K) {
    // Within each 128-bit lane j of the result: byte j of the 16 dwords.
    alignas(64) std::uint8_t Order[64];
    for (int M = 0; M < 64; ++M) Order[M] = static_cast<std::uint8_t>(4 * (M % 16) + M / 16);
    const __m512i Group = _mm512_load_si512(Order);
    const SArray* Boxes[4] = {&C.S1, &C.S2, &C.S3, &C.S4};
    for (int S = 0; S < 4; ++S) {
        for (int Part = 0; Part < 4; ++Part) {
            const DoublWord* E = Boxes[S]->data() + 64 * Part;
            __m512i Y[4];
            for (int I = 0; I < 4; ++I) Y[I] = _mm512_permutexvar_epi8(Group, _mm512_loadu_si512(E + 16 * I));
            // Lane j of Y[i] to lane i of plane j.
            const __m512i A = _mm512_shuffle_i64x2(Y[0], Y[1], 0x44);
            const __m512i B = _mm512_shuffle_i64x2(Y[2], Y[3], 0x44);
            const __m512i Cc = _mm512_shuffle_i64x2(Y[0], Y[1], 0xEE);
            const __m512i D = _mm512_shuffle_i64x2(Y[2], Y[3], 0xEE);
            _mm512_store_si512(K.Box[S][0] + 64 * Part, _mm512_shuffle_i64x2(A, B, 0x88));
            _mm512_store_si512(K.Box[S][1] + 64 * Part, _mm512_shuffle_i64x2(A, B, 0xDD));
            _mm512_store_si512(K.Box[S][2] + 64 * Part, _mm512_shuffle_i64x2(Cc, D, 0x88));
            _mm512_store_si512(K.Box[S][3] + 64 * Part, _mm512_shuffle_i64x2(Cc, D, 0xDD));
        }
    }
    for (int I = 0; I < 18; ++I)
        for (int J = 0; J < 4; ++J) K.P[I][J] = ((C.P[static_cast<std::size_t>(I)] >> (8 * J)) & 0xFF) * 0x01010101u;
}

// Byte j of S[x] for the 64 indices x; `Top` holds their top bits.
TARQUEL_VBMI __m512i lookup(const std::uint8_t (&Table)[256], __m512i X, __mmask64 Top) {
    const __m512i Lo = _mm512_permutex2var_epi8(_mm512_load_si512(Table), X, _mm512_load_si512(Table + 64));
    const __m512i Hi = _mm512_permutex2var_epi8(_mm512_load_si512(Table + 128), X, _mm512_load_si512(Table + 192));
    return _mm512_mask_blend_epi8(Top, Lo, Hi);
}

// Byte j of A + B, given the carry into it; returns the carry out.
template <bool CarryOut> TARQUEL_VBMI __m512i add_byte(__m512i A, __m512i B, __mmask64& Carry) {
    __m512i S = _mm512_add_epi8(A, B);
    __mmask64 Next = 0;
    if constexpr (CarryOut) Next = _mm512_cmplt_epu8_mask(S, A);
    S = _mm512_mask_add_epi8(S, Carry, S, _mm512_set1_epi8(1));
    // Adding the carry overflows exactly when it turns the byte to 0.
    if constexpr (CarryOut) Next |= _mm512_mask_cmpeq_epi8_mask(Carry, S, _mm512_setzero_si512());
    Carry = Next;
    return S;
}

// One round on 64 blocks: Y ^= F(X) ^ P[k], with
// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d] and X[3] holding a. The bytes go
// from the least significant up, carrying through the two additions, so
// that only a few vectors are live at a time.
template <int J>
TARQUEL_VBMI void round_byte(const TSlicedKey& K, const __m512i (&X)[4], const __mmask64 (&Top)[4], __m512i (&Y)[4],
                             const std::uint32_t (&Key)[4], __mmask64& Carry1, __mmask64& Carry2) {
    constexpr bool More = J < 3;
    __m512i T = add_byte<More>(lookup(K.Box[0][J], X[3], Top[3]), lookup(K.Box[1][J], X[2], Top[2]), Carry1);
    T = _mm512_xor_si512(T, lookup(K.Box[2][J], X[1], Top[1]));
    T = add_byte<More>(T, lookup(K.Box[3][J], X[0], Top[0]), Carry2);
    Y[J] = _mm512_ternarylogic_epi32(Y[J], T, _mm512_set1_epi32(static_cast<int>(Key[J])), 0x96);
}

TARQUEL_VBMI void sliced_round(const TSlicedKey& K, const __m512i (&X)[4], __m512i (&Y)[4],
                               const std::uint32_t (&Key)[4]) {
    const __mmask64 Top[4] = {_mm512_movepi8_mask(X[0]), _mm512_movepi8_mask(X[1]), _mm512_movepi8_mask(X[2]),
                              _mm512_movepi8_mask(X[3])};
    __mmask64 Carry1 = 0, Carry2 = 0;
    round_byte<0>(K, X, Top, Y, Key, Carry1, Carry2);
    round_byte<1>(K, X, Top, Y, Key, Carry1, Carry2);
    round_byte<2>(K, X, Top, Y, Key, Carry1, Carry2);
    round_byte<3>(K, X, Top, Y, Key, Carry1, Carry2);
}

template <bool Decrypt> TARQUEL_VBMI void transform(const TSlicedKey& K, __m512i (&L)[4], __m512i (&R)[4]) {
    const auto Key = [&K](int I) -> const std::uint32_t(&)[4] { return K.P[Decrypt ? 17 - I : I]; };
#pragma GCC unroll 4
    for (int J = 0; J < 4; ++J) L[J] = _mm512_xor_si512(L[J], _mm512_set1_epi32(static_cast<int>(Key(0)[J])));
#pragma GCC unroll 16
    for (int I = 1; I < 17; I += 2) {
        sliced_round(K, L, R, Key(I));
        sliced_round(K, R, L, Key(I + 1));
    }
#pragma GCC unroll 4
    for (int J = 0; J < 4; ++J) {
        const __m512i T = _mm512_xor_si512(R[J], _mm512_set1_epi32(static_cast<int>(Key(17)[J])));
        R[J] = L[J];
        L[J] = T;
    }
}

// Byte p of each of a vector's 8 blocks together, as its qword p; the
// same permutation undoes itself.
TARQUEL_VBMI void group_bytes(__m512i (&V)[8]) {
    alignas(64) std::uint8_t Order[64];
    for (int M = 0; M < 64; ++M) Order[M] = static_cast<std::uint8_t>(8 * (M % 8) + M / 8);
    const __m512i Idx = _mm512_load_si512(Order);
#pragma GCC unroll 8
    for (int K = 0; K < 8; ++K) V[K] = _mm512_permutexvar_epi8(Idx, V[K]);
}

// Qword p of vector k to qword k of vector p, and so back.
TARQUEL_VBMI void transpose_qwords(__m512i (&V)[8]) {
    __m512i T[8], U[8];
#pragma GCC unroll 4
    for (int M = 0; M < 4; ++M) {
        T[2 * M] = _mm512_unpacklo_epi64(V[2 * M], V[2 * M + 1]);
        T[2 * M + 1] = _mm512_unpackhi_epi64(V[2 * M], V[2 * M + 1]);
    }
#pragma GCC unroll 2
    for (int B = 0; B < 8; B += 4) {
        U[B] = _mm512_shuffle_i64x2(T[B], T[B + 2], 0x88);
        U[B + 1] = _mm512_shuffle_i64x2(T[B + 1], T[B + 3], 0x88);
        U[B + 2] = _mm512_shuffle_i64x2(T[B], T[B + 2], 0xDD);
        U[B + 3] = _mm512_shuffle_i64x2(T[B + 1], T[B + 3], 0xDD);
    }
#pragma GCC unroll 4
    for (int M = 0; M < 4; ++M) {
        V[M] = _mm512_shuffle_i64x2(U[M], U[M + 4], 0x88);
        V[M + 4] = _mm512_shuffle_i64x2(U[M], U[M + 4], 0xDD);
    }
}

// Eight vectors of eight blocks each to eight vectors of one byte position
// each (vector p holds byte p of the 64 blocks, in block order), and back.
TARQUEL_VBMI void to_bytes(__m512i (&V)[8]) {
    group_bytes(V);
    transpose_qwords(V);
}

TARQUEL_VBMI void to_blocks(__m512i (&V)[8]) {
    transpose_qwords(V);
    group_bytes(V);
}

// The 8 blocks ending just before `P`: the chain's previous block (the top
// lane of `Prev`), then the first 7 blocks at `P`. Reads nothing before `P`.
TARQUEL_VBMI __m512i shifted_first(const std::uint8_t* P, __m512i Prev) {
    return _mm512_alignr_epi64(_mm512_loadu_si512(P), Prev, 7);
}

// 64 blocks at `D`, in place. `Prev` carries the last input block of the
// chain (top lane) from one batch to the next.
template <TBulkOp Op> TARQUEL_VBMI void batch(const TSlicedKey& K, std::uint8_t* D, __m512i& Prev) {
    __m512i V[8];
#pragma GCC unroll 8
    for (int I = 0; I < 8; ++I) {
        if constexpr (Op == TBulkOp::CfbDecrypt) // the forward transform runs over the previous block
            V[I] = I == 0 ? shifted_first(D, Prev) : _mm512_loadu_si512(D + 64 * I - 8);
        else
            V[I] = _mm512_loadu_si512(D + 64 * I);
    }
    const __m512i Carry = _mm512_loadu_si512(D + 448);
    to_bytes(V);
    // Block bytes 0-3 are the left word, most significant first.
    __m512i L[4] = {V[3], V[2], V[1], V[0]};
    __m512i R[4] = {V[7], V[6], V[5], V[4]};
    transform<Op == TBulkOp::EcbDecrypt || Op == TBulkOp::CbcDecrypt>(K, L, R);
    __m512i W[8] = {L[3], L[2], L[1], L[0], R[3], R[2], R[1], R[0]};
    to_blocks(W);
    // Last vector first: in CBC each output block takes the input block
    // before it, so no input is overwritten before its successor has used it.
#pragma GCC unroll 8
    for (int I = 7; I >= 0; --I) {
        std::uint8_t* P = D + 64 * I;
        if constexpr (Op == TBulkOp::CbcDecrypt)
            W[I] = _mm512_xor_si512(W[I], I == 0 ? shifted_first(P, Prev) : _mm512_loadu_si512(P - 8));
        else if constexpr (Op == TBulkOp::CfbDecrypt)
            W[I] = _mm512_xor_si512(W[I], _mm512_loadu_si512(P));
        _mm512_storeu_si512(P, W[I]);
    }
    Prev = Carry;
}

struct TVbmiKernel {
    template <TBulkOp Op>
    static TARQUEL_VBMI_TARGET void run(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
                                        const std::uint8_t* Prev) noexcept {
        assert(Blocks % kBatch == 0);
        TSlicedKey Key;
        slice_key(C, Key);
        std::uint64_t P;
        std::memcpy(&P, Prev, 8);
        __m512i Carry = _mm512_set1_epi64(static_cast<long long>(P));
        for (std::size_t I = 0; I < Blocks; I += kBatch) batch<Op>(Key, Data + 8 * I, Carry);
        // The sliced tables are as secret as the key.
        secure_wipe_object(Key);
    }
};

} // namespace

constinit const TBulkKernels kAvx512VbmiKernels = bulk_table<TVbmiKernel>();

} // namespace tarquel::detail

#endif
