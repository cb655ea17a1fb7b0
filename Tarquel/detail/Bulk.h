// Kernels that transform many independent blocks at once, and the choice
// among them, made once from the processor's features.
//
// Only the modes whose blocks do not depend on each other's results take
// this path: ECB in both directions, CBC decryption and CFB decryption.
// Every kernel gives exactly the bytes of the one-block-at-a-time path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <Tarquel/TarquelCore.h>

namespace tarquel::detail {

/// The operations whose blocks are independent, each a kernel of every path.
/// With c[i] the input and c[-1] the block before the first (the chaining
/// register):
///   EcbEncrypt  c[i] -> E(c[i])
///   EcbDecrypt  c[i] -> D(c[i])
///   CbcDecrypt  c[i] -> D(c[i]) ^ c[i-1]
///   CfbDecrypt  c[i] -> E(c[i-1]) ^ c[i]
enum class TBulkOp : std::uint8_t { EcbEncrypt, EcbDecrypt, CbcDecrypt, CfbDecrypt };
inline constexpr std::size_t kBulkOpCount = 4;

/// Runs `Op` over `Blocks` blocks at `Data` in place on the active path.
/// `Prev` is the 8-byte block c[-1]; the ECB operations ignore it. Which
/// path takes a run too short for the active one is decided here, and only
/// here.
void bulk_run(TBulkOp Op, const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
              const std::uint8_t* Prev) noexcept;

/// One kernel: `Op` over `Blocks` blocks, `Prev` as for bulk_run. A vector
/// kernel takes only the run lengths the dispatcher gives it (see
/// BulkDispatch.cpp).
using TBulkFn = void (*)(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
                         const std::uint8_t* Prev) noexcept;

/// The kernels of one path, indexed by the operation.
using TBulkKernels = std::array<TBulkFn, kBulkOpCount>;

/// The shortest run worth a gather kernel: up to 8 blocks cannot fill a
/// vector, and the interleaved scalar code does them faster.
inline constexpr std::size_t kGatherMinRun = 9;

/// The table of a path whose kernels are `K::template run<Op>`.
template <class K> constexpr TBulkKernels bulk_table() noexcept {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return TBulkKernels{&K::template run<static_cast<TBulkOp>(I)>...};
    }
    (std::make_index_sequence<kBulkOpCount>{});
}

/// The code paths, slowest first.
enum class TBulkPath : std::uint8_t { Scalar = 0, Avx2 = 1, Avx512 = 2, Avx512Vbmi = 3 };
inline constexpr TBulkPath kAllBulkPaths[] = {TBulkPath::Scalar, TBulkPath::Avx2, TBulkPath::Avx512,
                                              TBulkPath::Avx512Vbmi};

/// "scalar", "avx2", "avx512" or "avx512vbmi".
const char* bulk_path_name(TBulkPath Path) noexcept;
/// True when this build has the path and the processor can run it.
bool bulk_path_supported(TBulkPath Path) noexcept;
/// The fastest supported path; decided on first use.
TBulkPath best_bulk_path() noexcept;
/// The path in use: the best one unless select_bulk_path chose another.
TBulkPath active_bulk_path() noexcept;
/// Routes all later bulk work of the process through `Path`, for tests and
/// benchmarks that compare the paths. Returns false, changing nothing, when
/// the path is not supported here.
bool select_bulk_path(TBulkPath Path) noexcept;

/// The kernels of each path. The vector ones exist only in x86-64 builds
/// and may be called only when bulk_path_supported says so.
extern const TBulkKernels kScalarKernels;
#if defined(__x86_64__)
extern const TBulkKernels kAvx2Kernels;
extern const TBulkKernels kAvx512Kernels;
extern const TBulkKernels kAvx512VbmiKernels;
#endif

} // namespace tarquel::detail
