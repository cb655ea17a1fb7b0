// The AVX2 gather kernels: groups of 8 blocks, one 32-bit lane per block,
// each group in two vectors of 4 blocks.
#if defined(__x86_64__)

#define TARQUEL_GATHER_TARGET "avx2"
#include "GatherKernel.h"

namespace tarquel::detail {

namespace {

struct TAvx2Lanes {
    using Vec = __m256i;
    static constexpr int kLanes = 8;

    static TARQUEL_LANES Vec load(const std::uint8_t* P) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(P)); }
    static TARQUEL_LANES void store(std::uint8_t* P, Vec X) { _mm256_storeu_si256(reinterpret_cast<Vec*>(P), X); }
    static TARQUEL_LANES Vec set1(DoublWord W) { return _mm256_set1_epi32(static_cast<int>(W)); }
    static TARQUEL_LANES Vec broadcast_block(const std::uint8_t* P) {
        std::uint64_t B;
        std::memcpy(&B, P, 8);
        return _mm256_set1_epi64x(static_cast<long long>(B));
    }
    static TARQUEL_LANES Vec add(Vec A, Vec B) { return _mm256_add_epi32(A, B); }
    static TARQUEL_LANES Vec xor2(Vec A, Vec B) { return _mm256_xor_si256(A, B); }
    static TARQUEL_LANES Vec xor3(Vec A, Vec B, Vec C) { return _mm256_xor_si256(A, _mm256_xor_si256(B, C)); }

    template <int J> static TARQUEL_LANES Vec index(Vec X) {
        if constexpr (J == 3)
            return _mm256_srli_epi32(X, 24);
        else
            return _mm256_and_si256(_mm256_srli_epi32(X, 8 * J), _mm256_set1_epi32(0xFF));
    }

    static TARQUEL_LANES Vec gather(const SArray& S, Vec I) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(S.data()), I, 4);
    }

    // Reverses the bytes of every 32-bit word: blocks hold their halves most
    // significant byte first, the lanes hold them as numbers.
    static TARQUEL_LANES Vec byte_swap(Vec X) {
        const Vec Order =
            _mm256_broadcastsi128_si256(_mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
        return _mm256_shuffle_epi8(X, Order);
    }

    // The lanes come out as blocks 0 1 4 5 2 3 6 7, which join puts back in
    // place; the rounds do not care about the order.
    static TARQUEL_LANES void split(Vec Lo, Vec Hi, Vec& L, Vec& R) {
        const __m256 A = _mm256_castsi256_ps(byte_swap(Lo));
        const __m256 B = _mm256_castsi256_ps(byte_swap(Hi));
        L = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)));
        R = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)));
    }

    static TARQUEL_LANES void join(Vec L, Vec R, Vec& Lo, Vec& Hi) {
        Lo = byte_swap(_mm256_unpacklo_epi32(L, R));
        Hi = byte_swap(_mm256_unpackhi_epi32(L, R));
    }

    static TARQUEL_LANES Vec shifted_first(const std::uint8_t* P, Vec Prev) {
        return _mm256_blend_epi32(_mm256_permute4x64_epi64(load(P), 0x90), _mm256_permute4x64_epi64(Prev, 0xFF), 0x03);
    }
};

} // namespace

constinit const TBulkKernels kAvx2Kernels = bulk_table<TGatherKernel<TAvx2Lanes>>();

} // namespace tarquel::detail

#endif
