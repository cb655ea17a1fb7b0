// Shared pieces of the benchmark bodies: fixed key and IV, random data, and
// forcing a bulk code path for the length of one benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/Access.h>
#include <Tarquel/detail/Bulk.h>

namespace bench {

inline constexpr std::uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                          0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
inline constexpr std::uint8_t kIV[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::vector<std::uint8_t> RandomData(std::size_t Len);

/// A component keyed with kKey and kIV in mode `M`.
void Prepare(tarquel::TTarquel& T, tarquel::TCipherMode M);

/// Sets the counter "paired_ratio" of a row that times two things in turns:
/// the total time of the first over that of the second.
void SetPairedRatio(benchmark::State& S, std::chrono::steady_clock::duration First,
                    std::chrono::steady_clock::duration Second);

/// The bare chain: `Blocks` block encryptions of the pair (L, R), each from
/// the previous one's result and nothing else, the floor of every serial
/// mode.
void chain_blocks(const tarquel::TTarquelCore& Core, tarquel::DoublWord& L, tarquel::DoublWord& R, std::size_t Blocks);

/// Routes bulk work through `Path` (when given) until destroyed.
class TPathScope {
public:
    explicit TPathScope(std::optional<tarquel::detail::TBulkPath> Path) {
        if (Path) tarquel::detail::select_bulk_path(*Path);
    }
    ~TPathScope() { tarquel::detail::select_bulk_path(tarquel::detail::best_bulk_path()); }
    TPathScope(const TPathScope&) = delete;
    TPathScope& operator=(const TPathScope&) = delete;
};

} // namespace bench
