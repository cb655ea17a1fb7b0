#include "Fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include <Tarquel/detail/Rounds.h>

namespace bench {

std::vector<std::uint8_t> RandomData(std::size_t Len) {
    static std::mt19937_64 Gen(20240601);
    std::vector<std::uint8_t> Out(Len);
    for (auto& B : Out) B = static_cast<std::uint8_t>(Gen());
    return Out;
}

void Prepare(tarquel::TTarquel& T, tarquel::TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseByte(kKey);
    T.LoadIVByte(kIV);
}

void SetPairedRatio(benchmark::State& S, std::chrono::steady_clock::duration First,
                    std::chrono::steady_clock::duration Second) {
    using Secs = std::chrono::duration<double>;
    S.counters["paired_ratio"] = Secs(First).count() / std::max(Secs(Second).count(), 1e-12);
}

// Shaped like the library's serial loops (the pair in locals, the tables
// read through the core each block), which is the fastest form this chain
// has been measured in.
[[gnu::noinline]] void chain_blocks(const tarquel::TTarquelCore& Core, tarquel::DoublWord& L0, tarquel::DoublWord& R0,
                                    std::size_t Blocks) {
    tarquel::DoublWord L = L0, R = R0;
    const tarquel::TTarquelCore* C = &Core;
    for (std::size_t I = 0; I < Blocks; ++I) {
        // Keeps the compiler from holding the whole P-array in registers.
        benchmark::DoNotOptimize(C);
        tarquel::detail::encrypt_pair(*C, L, R);
    }
    L0 = L;
    R0 = R;
}

} // namespace bench
