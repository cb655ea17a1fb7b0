// identify on a column of 1,000 values of 1 to 200 bytes, written in CBC as
// printable text with one of three IV candidates: text plaintexts, where the
// answer is clear early, and random binary ones, where it never is and the
// full 256 samples are tried.
#include <benchmark/benchmark.h>

#include <random>

#include <Tarquel/Identify.h>

#include "Fixtures.h"
#include "Rows.h"

namespace bench {

namespace {

constexpr std::size_t kValues = 1000;
constexpr std::size_t kLongest = 200;

std::vector<std::string> Column(bool Text) {
    std::mt19937_64 Rng(31);
    tarquel::TTarquel T;
    Prepare(T, tarquel::CBC);
    std::vector<std::string> Out;
    for (std::size_t I = 0; I < kValues; ++I) {
        std::string Plain(1 + Rng() % kLongest, ' ');
        for (char& C : Plain)
            C = static_cast<char>(Text ? "abcdefghij klmnopqrstuvwxyz.@0123456789"[Rng() % 39] : Rng());
        T.LoadIVByte(kIV);
        Out.push_back(T.EncryptString(Plain));
    }
    return Out;
}

void Identify(benchmark::State& S, bool Text) {
    const std::vector<std::string> Values = Column(Text);
    const std::vector<std::string> IVs = {"an older iv", std::string(reinterpret_cast<const char*>(kIV), 8), "x"};
    tarquel::TTarquel T;
    Prepare(T, tarquel::ECB);
    for (auto _ : S) {
        const tarquel::TIdentifyResult R = tarquel::Identify(T, Values, IVs);
        benchmark::DoNotOptimize(R.Ranked.data());
    }
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations() * kValues));
}

} // namespace

void RegisterIdentifyRows() {
    benchmark::RegisterBenchmark("identify text/1000 values/tarquel", Identify, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("identify binary/1000 values/tarquel", Identify, false)->Unit(benchmark::kMillisecond);
}

} // namespace bench
