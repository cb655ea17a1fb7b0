// Every mode and direction at 64 B, 4 KiB and 1 MiB: Tarquel through its
// buffer (up to 4 KiB, the most the buffer holds) and through its block
// runs (1 MiB), once on the path it chooses and once on each bulk path;
// the peers on the same data, in place; and the bare chain of dependent
// block encryptions that bounds the serial modes, also measured paired with
// each serial operation so that both see the same machine.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Fixtures.h"
#include "Peers.h"
#include "Rows.h"

namespace bench {

namespace {

using tarquel::TCipherMode;
using tarquel::detail::TBulkPath;

void TarquelMode(benchmark::State& S, TCipherMode M, bool Encrypt, std::size_t Size, std::optional<TBulkPath> Path) {
    TPathScope Scope(Path);
    tarquel::TTarquel T;
    Prepare(T, M);
    if (Size <= 4096) {
        const auto Data = RandomData(Size);
        std::copy(Data.begin(), Data.end(), T.Buffer().begin());
        const auto Len = static_cast<std::int32_t>(Size);
        for (auto _ : S) {
            Encrypt ? T.EncryptBuffer(Len) : T.DecryptBuffer(Len);
            benchmark::ClobberMemory();
        }
    } else {
        auto Data = RandomData(Size);
        for (auto _ : S) {
            Encrypt ? tarquel::detail::TTarquelAccess::EncryptBlocks(T, Data.data(), Size / 8)
                    : tarquel::detail::TTarquelAccess::DecryptBlocks(T, Data.data(), Size / 8);
            benchmark::ClobberMemory();
        }
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * Size));
}

void PeerMode(benchmark::State& S, const std::string& Name, TCipherMode M, bool Encrypt, std::size_t Size) {
    auto Peer = MakePeer(Name);
    Peer->SetKey(kKey, sizeof kKey);
    Peer->SetIV(kIV);
    auto Data = RandomData(Size);
    for (auto _ : S) {
        Peer->Crypt(M, Encrypt, Data.data(), Size);
        benchmark::ClobberMemory();
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * Size));
}

void BareChain(benchmark::State& S, std::size_t Size) {
    tarquel::TTarquel T;
    Prepare(T, tarquel::ECB);
    tarquel::DoublWord L = 0x01234567, R = 0x89ABCDEF;
    for (auto _ : S) {
        chain_blocks(tarquel::detail::TTarquelAccess::Core(T), L, R, Size / 8);
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(R);
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * Size));
}

// A serial operation and the bare chain over the same number of blocks,
// timed in turns within every iteration. Their costs are summed separately
// and the counter "paired_ratio" is the chain's total over the operation's: a
// change of clock speed or a noisy neighbour falls on both alike, which two
// rows run minutes apart cannot promise.
void PairedWithChain(benchmark::State& S, TCipherMode M, bool Encrypt, std::size_t Size) {
    using Clock = std::chrono::steady_clock;
    tarquel::TTarquel T;
    Prepare(T, M);
    auto Data = RandomData(Size);
    if (Size <= 4096) std::copy(Data.begin(), Data.end(), T.Buffer().begin());
    const auto Len = static_cast<std::int32_t>(Size);
    // About 16 KiB per turn, so that the clock's own cost does not count.
    const std::size_t Turn = std::max<std::size_t>(1, 16384 / Size);
    tarquel::DoublWord L = 0x01234567, R = 0x89ABCDEF;
    Clock::duration ChainTime{}, OpTime{};
    for (auto _ : S) {
        const auto T0 = Clock::now();
        for (std::size_t I = 0; I < Turn; ++I) chain_blocks(tarquel::detail::TTarquelAccess::Core(T), L, R, Size / 8);
        const auto T1 = Clock::now();
        for (std::size_t I = 0; I < Turn; ++I) {
            if (Size <= 4096)
                Encrypt ? T.EncryptBuffer(Len) : T.DecryptBuffer(Len);
            else
                Encrypt ? tarquel::detail::TTarquelAccess::EncryptBlocks(T, Data.data(), Size / 8)
                        : tarquel::detail::TTarquelAccess::DecryptBlocks(T, Data.data(), Size / 8);
            benchmark::ClobberMemory();
        }
        const auto T2 = Clock::now();
        ChainTime += T1 - T0;
        OpTime += T2 - T1;
    }
    benchmark::DoNotOptimize(L);
    benchmark::DoNotOptimize(R);
    SetPairedRatio(S, ChainTime, OpTime);
}

} // namespace

void RegisterModeRows() {
    for (std::size_t Size : kSizes) {
        benchmark::RegisterBenchmark(("chain/" + SizeName(Size) + "/tarquel").c_str(), BareChain, Size);
        for (TCipherMode M : kModes) {
            for (bool Encrypt : {true, false}) {
                const std::string Row = OpName(M, Encrypt) + "/" + SizeName(Size) + "/";
                benchmark::RegisterBenchmark((Row + "tarquel").c_str(), TarquelMode, M, Encrypt, Size,
                                             std::optional<TBulkPath>());
                if (IsParallel(M, Encrypt)) {
                    for (TBulkPath Path : tarquel::detail::kAllBulkPaths)
                        if (tarquel::detail::bulk_path_supported(Path))
                            benchmark::RegisterBenchmark((Row + PathImpl(Path)).c_str(), TarquelMode, M, Encrypt, Size,
                                                         std::optional<TBulkPath>(Path));
                }
                for (const std::string& Peer : PeerNames())
                    benchmark::RegisterBenchmark((Row + Peer).c_str(), PeerMode, Peer, M, Encrypt, Size);
                if (!IsParallel(M, Encrypt))
                    benchmark::RegisterBenchmark(("paired " + Row + "tarquel").c_str(), PairedWithChain, M, Encrypt,
                                                 Size);
            }
        }
    }
}

} // namespace bench
