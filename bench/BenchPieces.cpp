// Data in pieces: a TEncryptor or TDecryptor fed 64 KiB at a time, timed in
// turns with a whole-buffer call on the same 4 MiB in the same mode, so
// that both see the same machine: the block run in place (no copy, the
// floor), or EncryptString/DecryptString of raw bytes (the public call that
// gives the same bytes for the whole data at once). The counter
// "paired_ratio" is the pieces' total time over the whole call's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <span>

#include "Fixtures.h"
#include "Rows.h"

namespace bench {

namespace {

using tarquel::TCipherMode;

constexpr std::size_t kData = std::size_t{4} << 20;
constexpr std::size_t kPiece = std::size_t{64} << 10;

enum class TWhole { Blocks, String };

void PiecesPaired(benchmark::State& S, TCipherMode M, bool Encrypt, TWhole Against) {
    using Clock = std::chrono::steady_clock;
    // T stays as prepared, for every encryptor or decryptor; W runs the
    // whole buffer.
    tarquel::TTarquel T, W;
    Prepare(T, M);
    Prepare(W, M);
    W.SetStringMode(tarquel::smNormal);
    // Decryption needs a well-formed ciphertext to finish on.
    auto Source = RandomData(kData - 8);
    if (!Encrypt) {
        tarquel::TEncryptor E(T);
        auto Whole = E.Update(Source);
        const auto Last = E.Finish();
        Whole.insert(Whole.end(), Last.begin(), Last.end());
        Source = std::move(Whole);
    }
    auto Work = RandomData(kData);
    const std::string WholeIn(Source.begin(), Source.end());
    std::string WholeOut;
    std::vector<std::uint8_t> Out(kPiece + 512);
    Clock::duration PiecesTime{}, WholeTime{};
    for (auto _ : S) {
        const auto T0 = Clock::now();
        if (Encrypt) {
            tarquel::TEncryptor E(T);
            for (std::size_t At = 0; At < Source.size(); At += kPiece) {
                const auto In = std::span(Source).subspan(At, std::min(kPiece, Source.size() - At));
                benchmark::DoNotOptimize(E.Update(In, Out));
            }
            benchmark::DoNotOptimize(E.Finish(Out));
        } else {
            tarquel::TDecryptor D(T);
            for (std::size_t At = 0; At < Source.size(); At += kPiece) {
                const auto In = std::span(Source).subspan(At, std::min(kPiece, Source.size() - At));
                benchmark::DoNotOptimize(D.Update(In, Out));
            }
            benchmark::DoNotOptimize(D.Finish(Out));
        }
        benchmark::ClobberMemory();
        const auto T1 = Clock::now();
        if (Against == TWhole::Blocks) {
            Encrypt ? tarquel::detail::TTarquelAccess::EncryptBlocks(W, Work.data(), kData / 8)
                    : tarquel::detail::TTarquelAccess::DecryptBlocks(W, Work.data(), kData / 8);
        } else {
            W.LoadIVByte(kIV);
            Encrypt ? W.EncryptString(WholeIn, WholeOut) : W.DecryptString(WholeIn, WholeOut);
            benchmark::DoNotOptimize(WholeOut.data());
        }
        benchmark::ClobberMemory();
        const auto T2 = Clock::now();
        PiecesTime += T1 - T0;
        WholeTime += T2 - T1;
    }
    SetPairedRatio(S, PiecesTime, WholeTime);
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * kData));
}

} // namespace

void RegisterPieceRows() {
    for (TCipherMode M : kModes)
        for (bool Encrypt : {true, false}) {
            const std::string Row = OpName(M, Encrypt) + "/4 MiB/tarquel-64KiB-pieces-vs-";
            benchmark::RegisterBenchmark((Row + "blocks").c_str(), PiecesPaired, M, Encrypt, TWhole::Blocks);
            benchmark::RegisterBenchmark((Row + "string").c_str(), PiecesPaired, M, Encrypt, TWhole::String);
        }
}

} // namespace bench
