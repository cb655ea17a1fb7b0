// Key setup: keys per second for a 16-byte key.
#include <benchmark/benchmark.h>

#include "Fixtures.h"
#include "Peers.h"
#include "Rows.h"

namespace bench {

namespace {

// Reuses one component and reschedules the fixed 16-byte key each iteration; one item per
// iteration makes items per second read as keys per second.
void TarquelKeys(benchmark::State& S) {
    tarquel::TTarquel T;
    for (auto _ : S) {
        T.InitialiseByte(kKey);
        benchmark::ClobberMemory();
    }
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations()));
}

// Calls SetKeyOnce, so a peer holding one context per mode runs a single key schedule per
// iteration, as Tarquel does, rather than one per mode.
void PeerKeys(benchmark::State& S, const std::string& Name) {
    auto Peer = MakePeer(Name);
    for (auto _ : S) {
        Peer->SetKeyOnce(kKey, sizeof kKey);
        benchmark::ClobberMemory();
    }
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations()));
}

} // namespace

void RegisterKeyRows() {
    const std::string Row = "key setup/" + SizeName(sizeof kKey) + "/";
    benchmark::RegisterBenchmark((Row + "tarquel").c_str(), TarquelKeys);
    for (const std::string& Peer : PeerNames()) benchmark::RegisterBenchmark((Row + Peer).c_str(), PeerKeys, Peer);
}

} // namespace bench
