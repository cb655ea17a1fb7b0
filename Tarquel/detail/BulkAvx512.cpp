// The AVX-512 gather kernels: groups of 16 blocks, one 32-bit lane per
// block, each group in two vectors of 8 blocks.
#if defined(__x86_64__)

#define TARQUEL_GATHER_TARGET "avx512f,avx512bw"
#include "GatherKernel.h"

namespace tarquel::detail {

namespace {

struct TAvx512Lanes {
    using Vec = __m512i;
    static constexpr int kLanes = 16;

    static TARQUEL_LANES Vec load(const std::uint8_t* P) { return _mm512_loadu_si512(P); }
    static TARQUEL_LANES void store(std::uint8_t* P, Vec X) { _mm512_storeu_si512(P, X); }
    static TARQUEL_LANES Vec set1(DoublWord W) { return _mm512_set1_epi32(static_cast<int>(W)); }
    static TARQUEL_LANES Vec broadcast_block(const std::uint8_t* P) {
        std::uint64_t B;
        std::memcpy(&B, P, 8);
        return _mm512_set1_epi64(static_cast<long long>(B));
    }
    static TARQUEL_LANES Vec add(Vec A, Vec B) { return _mm512_add_epi32(A, B); }
    static TARQUEL_LANES Vec xor2(Vec A, Vec B) { return _mm512_xor_si512(A, B); }
    static TARQUEL_LANES Vec xor3(Vec A, Vec B, Vec C) { return _mm512_ternarylogic_epi32(A, B, C, 0x96); }

    // The middle bytes by one byte shuffle each rather than a shift and a mask.
    template <int J> static TARQUEL_LANES Vec index(Vec X) {
        if constexpr (J == 3) {
            return _mm512_srli_epi32(X, 24);
        } else if constexpr (J == 2) {
            return _mm512_shuffle_epi8(
                X, _mm512_broadcast_i32x4(_mm_set_epi8(-1, -1, -1, 14, -1, -1, -1, 10, -1, -1, -1, 6, -1, -1, -1, 2)));
        } else if constexpr (J == 1) {
            return _mm512_shuffle_epi8(
                X, _mm512_broadcast_i32x4(_mm_set_epi8(-1, -1, -1, 13, -1, -1, -1, 9, -1, -1, -1, 5, -1, -1, -1, 1)));
        } else {
            return _mm512_and_si512(X, _mm512_set1_epi32(0xFF));
        }
    }

    static TARQUEL_LANES Vec gather(const SArray& S, Vec I) { return _mm512_i32gather_epi32(I, S.data(), 4); }

    // Reverses the bytes of every 32-bit word: blocks hold their halves most
    // significant byte first, the lanes hold them as numbers.
    static TARQUEL_LANES Vec byte_swap(Vec X) {
        const Vec Order = _mm512_broadcast_i32x4(_mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
        return _mm512_shuffle_epi8(X, Order);
    }

    static TARQUEL_LANES void split(Vec Lo, Vec Hi, Vec& L, Vec& R) {
        const Vec Even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const Vec Odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        Lo = byte_swap(Lo);
        Hi = byte_swap(Hi);
        L = _mm512_permutex2var_epi32(Lo, Even, Hi);
        R = _mm512_permutex2var_epi32(Lo, Odd, Hi);
    }

    static TARQUEL_LANES void join(Vec L, Vec R, Vec& Lo, Vec& Hi) {
        const Vec First = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        const Vec Second = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
        Lo = byte_swap(_mm512_permutex2var_epi32(L, First, R));
        Hi = byte_swap(_mm512_permutex2var_epi32(L, Second, R));
    }

    static TARQUEL_LANES Vec shifted_first(const std::uint8_t* P, Vec Prev) {
        return _mm512_alignr_epi64(_mm512_loadu_si512(P), Prev, 7);
    }
};

} // namespace

constinit const TBulkKernels kAvx512Kernels = bulk_table<TGatherKernel<TAvx512Lanes>>();

} // namespace tarquel::detail

#endif
