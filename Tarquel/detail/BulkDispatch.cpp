// Choosing the bulk kernels: once, from what the processor offers.
#include <atomic>

#include "Bulk.h"

namespace tarquel::detail {

namespace {

// Maps a path to its kernel table; on builds other than x86_64 every path, whatever its value,
// gets the scalar kernels.
const TBulkKernels& kernels_of(TBulkPath Path) noexcept {
    switch (Path) {
#if defined(__x86_64__)
    case TBulkPath::Avx512Vbmi: return kAvx512VbmiKernels;
    case TBulkPath::Avx512: return kAvx512Kernels;
    case TBulkPath::Avx2: return kAvx2Kernels;
#endif
    default: return kScalarKernels;
    }
}

// Avx512Vbmi is only reported when the Avx512 check (avx512f and avx512bw) also passes. Builds
// without x86_64 and GCC-style builtins report only Scalar as available.
bool cpu_has(TBulkPath Path) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    // The compiler's runtime also checks that the operating system saves
    // the vector registers.
    __builtin_cpu_init();
    switch (Path) {
    case TBulkPath::Avx512Vbmi: return cpu_has(TBulkPath::Avx512) && __builtin_cpu_supports("avx512vbmi");
    case TBulkPath::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case TBulkPath::Avx2: return __builtin_cpu_supports("avx2");
    case TBulkPath::Scalar: return true;
    }
    return false;
#else
    return Path == TBulkPath::Scalar;
#endif
}

// Tries the widest path first, so the first supported entry in this order is the best one; Scalar
// is the fallback and always works.
TBulkPath detect_best() noexcept {
    for (TBulkPath Path : {TBulkPath::Avx512Vbmi, TBulkPath::Avx512, TBulkPath::Avx2})
        if (cpu_has(Path)) return Path;
    return TBulkPath::Scalar;
}

// The path in use; set on first use and by select_bulk_path.
std::atomic<int> GActive{-1};

} // namespace

// A value outside the four enumerators yields "?".
const char* bulk_path_name(TBulkPath Path) noexcept {
    switch (Path) {
    case TBulkPath::Avx512Vbmi: return "avx512vbmi";
    case TBulkPath::Avx512: return "avx512";
    case TBulkPath::Avx2: return "avx2";
    case TBulkPath::Scalar: return "scalar";
    }
    return "?";
}

bool bulk_path_supported(TBulkPath Path) noexcept {
    return cpu_has(Path);
}

// Detection runs once, on the first call, because it is a function-local static; later calls
// return the cached path.
TBulkPath best_bulk_path() noexcept {
    static const TBulkPath Best = detect_best();
    return Best;
}

// -1 in GActive means no path has been chosen yet. In that case the best path is stored, so later
// calls skip detection.
TBulkPath active_bulk_path() noexcept {
    int Active = GActive.load(std::memory_order_relaxed);
    if (Active < 0) {
        Active = static_cast<int>(best_bulk_path());
        GActive.store(Active, std::memory_order_relaxed);
    }
    return static_cast<TBulkPath>(Active);
}

const TBulkKernels& active_kernels() noexcept {
    return kernels_of(active_bulk_path());
}

// An unsupported path is refused with false, and the active path stays as it was.
bool select_bulk_path(TBulkPath Path) noexcept {
    if (!bulk_path_supported(Path)) return false;
    GActive.store(static_cast<int>(Path), std::memory_order_relaxed);
    return true;
}

void bulk_run(TBulkOp Op, const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
              const std::uint8_t* Prev) noexcept {
    // Up to 8 blocks cannot fill a vector.
    const TBulkKernels& K = Blocks <= 8 ? kScalarKernels : active_kernels();
    // An Op outside these four cases runs no kernel.
    switch (Op) {
    case TBulkOp::EcbEncrypt: K.EcbEncrypt(C, Data, Blocks, Prev); break;
    case TBulkOp::EcbDecrypt: K.EcbDecrypt(C, Data, Blocks, Prev); break;
    case TBulkOp::CbcDecrypt: K.CbcDecrypt(C, Data, Blocks, Prev); break;
    case TBulkOp::CfbDecrypt: K.CfbDecrypt(C, Data, Blocks, Prev); break;
    }
}

} // namespace tarquel::detail
