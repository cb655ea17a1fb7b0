// Every mode and direction at 64 B, 4 KiB and 1 MiB: Tarquel through its
// buffer (up to 4 KiB, the most the buffer holds) and through its block
// runs (1 MiB), once on the path it chooses and once on each bulk path;
// the peers on the same data, in place; and the bare chain of dependent
// block encryptions that bounds the serial modes.
#include <benchmark/benchmark.h>

#include <Tarquel/Rounds.h>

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
            Encrypt ? T.EncryptBlocks(Data.data(), Size / 8) : T.DecryptBlocks(Data.data(), Size / 8);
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

// Each block encrypted from the previous one's result, nothing else: the
// floor of every serial mode. Shaped like the library's serial loops (the
// pair in locals, the tables read through the core each block), which is
// the fastest form this chain has been measured in.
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

void BareChain(benchmark::State& S, std::size_t Size) {
    tarquel::TTarquel T;
    Prepare(T, tarquel::ECB);
    tarquel::DoublWord L = 0x01234567, R = 0x89ABCDEF;
    for (auto _ : S) {
        chain_blocks(T.Core(), L, R, Size / 8);
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(R);
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * Size));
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
            }
        }
    }
}

} // namespace bench
