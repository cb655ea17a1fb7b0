// Single blocks: 4 KiB as 512 separate EncryptBlock/DecryptBlock calls in
// every mode and direction, also timed in turns with the bare chain, and the
// peers called one block at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Fixtures.h"
#include "Peers.h"
#include "Rows.h"

namespace bench {

namespace {

using tarquel::TBlock;
using tarquel::TCipherMode;

// 4096 bytes are 512 blocks of 8 bytes: the count of calls in each iteration.
constexpr std::size_t kBlockRowBytes = 4096;

void TarquelBlocks(benchmark::State& S, TCipherMode M, bool Encrypt) {
    tarquel::TTarquel T;
    Prepare(T, M);
    const auto Data = RandomData(kBlockRowBytes);
    std::vector<TBlock> Blocks(kBlockRowBytes / 8);
    for (std::size_t I = 0; I < Blocks.size(); ++I) std::copy_n(Data.begin() + 8 * I, 8, Blocks[I].begin());
    for (auto _ : S) {
        // Each block is transformed in place, so every iteration works on the previous iteration's
        // output.
        for (TBlock& B : Blocks) Encrypt ? T.EncryptBlock(B, B) : T.DecryptBlock(B, B);
        benchmark::ClobberMemory();
    }
    // Every iteration counts the full 4096 bytes, whatever the mode.
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * kBlockRowBytes));
}

// The 512 calls and a bare chain of 512 blocks, timed in turns: the
// counter "paired_ratio" is the chain's total time over the calls'.
void PairedBlocks(benchmark::State& S, TCipherMode M, bool Encrypt) {
    using Clock = std::chrono::steady_clock;
    tarquel::TTarquel T;
    Prepare(T, M);
    const auto Data = RandomData(kBlockRowBytes);
    std::vector<TBlock> Blocks(kBlockRowBytes / 8);
    for (std::size_t I = 0; I < Blocks.size(); ++I) std::copy_n(Data.begin() + 8 * I, 8, Blocks[I].begin());
    // The chain's two words start fixed and carry across iterations, so every turn goes on from
    // the last one's result.
    tarquel::DoublWord L = 0x01234567, R = 0x89ABCDEF;
    Clock::duration ChainTime{}, CallTime{};
    for (auto _ : S) {
        const auto T0 = Clock::now();
        // Each side makes 4 turns of 512 blocks, 2048 per iteration, so the ratio compares equal
        // block counts.
        for (int Turn = 0; Turn < 4; ++Turn)
            chain_blocks(tarquel::detail::TTarquelAccess::Core(T), L, R, Blocks.size());
        const auto T1 = Clock::now();
        for (int Turn = 0; Turn < 4; ++Turn)
            for (TBlock& B : Blocks) Encrypt ? T.EncryptBlock(B, B) : T.DecryptBlock(B, B);
        benchmark::ClobberMemory();
        const auto T2 = Clock::now();
        ChainTime += T1 - T0;
        CallTime += T2 - T1;
    }
    // Keeping the final words alive stops the chain's loop being removed as unused.
    benchmark::DoNotOptimize(L);
    benchmark::DoNotOptimize(R);
    SetPairedRatio(S, ChainTime, CallTime);
}

// The key and IV are set once, outside the timed loop.
void PeerBlocks(benchmark::State& S, const std::string& Name, TCipherMode M, bool Encrypt) {
    auto Peer = MakePeer(Name);
    Peer->SetKey(kKey, sizeof kKey);
    Peer->SetIV(kIV);
    auto Data = RandomData(kBlockRowBytes);
    for (auto _ : S) {
        for (std::size_t I = 0; I < kBlockRowBytes; I += 8) Peer->Crypt(M, Encrypt, Data.data() + I, 8);
        benchmark::ClobberMemory();
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * kBlockRowBytes));
}

} // namespace

void RegisterBlockRows() {
    for (TCipherMode M : kModes) {
        for (bool Encrypt : {true, false}) {
            // The row name ends in "/" so that each contender's name is appended to it; the paired
            // row puts "paired " in front of it.
            const std::string Row = "block " + OpName(M, Encrypt) + "/" + SizeName(kBlockRowBytes) + "/";
            benchmark::RegisterBenchmark((Row + "tarquel").c_str(), TarquelBlocks, M, Encrypt);
            benchmark::RegisterBenchmark(("paired " + Row + "tarquel").c_str(), PairedBlocks, M, Encrypt);
            for (const std::string& Peer : PeerNames())
                benchmark::RegisterBenchmark((Row + Peer).c_str(), PeerBlocks, Peer, M, Encrypt);
        }
    }
}

} // namespace bench
