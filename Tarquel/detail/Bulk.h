// Kernels that transform many independent blocks at once, and the choice
// among them, made once from the processor's features.
//
// Only the modes whose blocks do not depend on each other's results take
// this path: ECB in both directions, CBC decryption and CFB decryption.
// Every kernel gives exactly the bytes of the one-block-at-a-time path.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Tarquel/TarquelCore.h>

namespace tarquel::detail {

/// Transforms `Blocks` 8-byte blocks at `Data` in place. `Prev` is the 8-byte
/// block that precedes the first one in the chain (the chaining register);
/// the ECB kernels ignore it. With c[i] the input and c[-1] = Prev:
///   EcbEncrypt  c[i] -> E(c[i])
///   EcbDecrypt  c[i] -> D(c[i])
///   CbcDecrypt  c[i] -> D(c[i]) ^ c[i-1]
///   CfbDecrypt  c[i] -> E(c[i-1]) ^ c[i]
using TBulkFn = void (*)(const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
                         const std::uint8_t* Prev) noexcept;

struct TBulkKernels {
    TBulkFn EcbEncrypt;
    TBulkFn EcbDecrypt;
    TBulkFn CbcDecrypt;
    TBulkFn CfbDecrypt;
};

/// The operations whose blocks are independent, each a kernel of every path.
enum class TBulkOp : std::uint8_t { EcbEncrypt, EcbDecrypt, CbcDecrypt, CfbDecrypt };

/// Runs `Op` over `Blocks` blocks at `Data` in place on the active path,
/// `Prev` as above. Runs too short to fill a vector go to the scalar
/// kernels, which the vector kernels would hand them to anyway.
void bulk_run(TBulkOp Op, const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
              const std::uint8_t* Prev) noexcept;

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
const TBulkKernels& active_kernels() noexcept;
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
