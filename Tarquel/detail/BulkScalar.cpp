// The portable bulk kernels: several blocks interleaved round by round, so
// that the table loads of one block overlap the arithmetic of the others.
#include <Tarquel/detail/ByteOrder.h>
#include <Tarquel/detail/Rounds.h>
#include "Bulk.h"

namespace tarquel::detail {

namespace {

constexpr bool uses_decryption(TBulkOp Op) {
    return Op == TBulkOp::EcbDecrypt || Op == TBulkOp::CbcDecrypt;
}

constexpr bool is_chained(TBulkOp Op) {
    return Op == TBulkOp::CbcDecrypt || Op == TBulkOp::CfbDecrypt;
}

// Plain F: with many blocks in flight throughput counts, not latency.
inline DoublWord f_lane(const TTarquelCore& C, DoublWord X) noexcept {
    return ((C.S1[X >> 24] + C.S2[(X >> 16) & 0xFF]) ^ C.S3[(X >> 8) & 0xFF]) + C.S4[X & 0xFF];
}

// The 16 rounds on N word pairs at once; on return L holds the left output
// words. Decryption takes the P-array from the other end.
template <std::size_t N, bool Decrypt>
inline void transform_lanes(const TTarquelCore& C, DoublWord (&L)[N], DoublWord (&R)[N]) noexcept {
    const auto Key = [&C](int K) { return C.P[static_cast<std::size_t>(Decrypt ? 17 - K : K)]; };
#pragma GCC unroll 16
    for (std::size_t I = 0; I < N; ++I) L[I] ^= Key(0);
#pragma GCC unroll 8
    for (int K = 1; K < 17; K += 2) {
#pragma GCC unroll 16
        for (std::size_t I = 0; I < N; ++I) R[I] ^= f_lane(C, L[I]) ^ Key(K);
#pragma GCC unroll 16
        for (std::size_t I = 0; I < N; ++I) L[I] ^= f_lane(C, R[I]) ^ Key(K + 1);
    }
#pragma GCC unroll 16
    for (std::size_t I = 0; I < N; ++I) {
        const DoublWord T = R[I] ^ Key(17);
        R[I] = L[I];
        L[I] = T;
    }
}

// N consecutive blocks at `D`. (PL, PR) carries the last input block of the
// chain from one call to the next. The inputs that CBC and CFB xor in are
// read again from memory after the rounds rather than held through them;
// the outputs go last block first, so in CBC no input is overwritten before
// its successor has used it.
template <std::size_t N, TBulkOp Op>
inline void run_lanes(const TTarquelCore& C, std::uint8_t* D, DoublWord& PL, DoublWord& PR) noexcept {
    DoublWord L[N], R[N];
#pragma GCC unroll 16
    for (std::size_t I = 0; I < N; ++I) {
        // CFB runs the forward transform over the previous ciphertext block.
        if (Op == TBulkOp::CfbDecrypt && I == 0) {
            L[I] = PL;
            R[I] = PR;
        } else {
            const std::uint8_t* In = Op == TBulkOp::CfbDecrypt ? D + 8 * I - 8 : D + 8 * I;
            L[I] = load_be(In);
            R[I] = load_be(In + 4);
        }
    }
    transform_lanes<N, uses_decryption(Op)>(C, L, R);
    DoublWord LastL = 0, LastR = 0;
    if constexpr (is_chained(Op)) {
        LastL = load_be(D + 8 * N - 8);
        LastR = load_be(D + 8 * N - 4);
    }
#pragma GCC unroll 16
    for (std::size_t K = 0; K < N; ++K) {
        const std::size_t J = N - 1 - K;
        std::uint8_t* Out = D + 8 * J;
        if constexpr (Op == TBulkOp::CbcDecrypt) {
            L[J] ^= J == 0 ? PL : load_be(Out - 8);
            R[J] ^= J == 0 ? PR : load_be(Out - 4);
        } else if constexpr (Op == TBulkOp::CfbDecrypt) {
            L[J] ^= load_be(Out);
            R[J] ^= load_be(Out + 4);
        }
        store_be(Out, L[J]);
        store_be(Out + 4, R[J]);
    }
    if constexpr (is_chained(Op)) {
        PL = LastL;
        PR = LastR;
    }
}

constexpr std::size_t kLanes = 8;

struct TScalarKernel {
    template <TBulkOp Op>
    static void run(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks, const std::uint8_t* Prev) noexcept {
        DoublWord PL = 0;
        DoublWord PR = 0;
        if constexpr (is_chained(Op)) {
            PL = load_be(Prev);
            PR = load_be(Prev + 4);
        }
        std::size_t I = 0;
        for (; Blocks - I >= kLanes; I += kLanes) run_lanes<kLanes, Op>(C, Data + 8 * I, PL, PR);
        if (Blocks - I >= 4) {
            run_lanes<4, Op>(C, Data + 8 * I, PL, PR);
            I += 4;
        }
        if (Blocks - I >= 2) {
            run_lanes<2, Op>(C, Data + 8 * I, PL, PR);
            I += 2;
        }
        if (Blocks - I == 1) run_lanes<1, Op>(C, Data + 8 * I, PL, PR);
    }
};

} // namespace

constinit const TBulkKernels kScalarKernels = bulk_table<TScalarKernel>();

} // namespace tarquel::detail
