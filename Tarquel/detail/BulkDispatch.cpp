// Choosing the bulk kernels: once, from what the processor offers; and
// splitting each run between the active path and the slower ones.
#include <atomic>
#include <cstring>

#include "Bulk.h"

namespace tarquel::detail {

namespace {

// How a path takes a run. The kernels are called with whole batches only,
// and with a shorter tail only when it has at least MinRun blocks (the
// gather kernels run it as a partial batch); the rest of the run goes on to
// the Fallback path: from the gather kernels to the interleaved scalar
// code, from the byte-sliced kernels, which work on 64 blocks at a time, to
// the AVX-512 gather kernels.
struct TPathPlan {
    const TBulkKernels* Kernels;
    std::size_t MinRun;
    std::size_t Batch;
    TBulkPath Fallback;
};

const TPathPlan kPlans[] = {
    {&kScalarKernels, 1, 1, TBulkPath::Scalar},
#if defined(__x86_64__)
    {&kAvx2Kernels, kGatherMinRun, 32, TBulkPath::Scalar},
    {&kAvx512Kernels, kGatherMinRun, 64, TBulkPath::Scalar},
    {&kAvx512VbmiKernels, 64, 64, TBulkPath::Avx512},
#else
    {&kScalarKernels, 1, 1, TBulkPath::Scalar},
    {&kScalarKernels, 1, 1, TBulkPath::Scalar},
    {&kScalarKernels, 1, 1, TBulkPath::Scalar},
#endif
};
static_assert(std::size(kPlans) == std::size(kAllBulkPaths));

// The blocks of a run of `Blocks` that the path takes, from the front.
std::size_t taken(const TPathPlan& Plan, std::size_t Blocks) noexcept {
    const std::size_t Whole = Blocks - Blocks % Plan.Batch;
    return Blocks - Whole >= Plan.MinRun ? Blocks : Whole;
}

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

TBulkPath detect_best() noexcept {
    for (TBulkPath Path : {TBulkPath::Avx512Vbmi, TBulkPath::Avx512, TBulkPath::Avx2})
        if (cpu_has(Path)) return Path;
    return TBulkPath::Scalar;
}

// The path in use; set on first use and by select_bulk_path.
std::atomic<int> GActive{-1};

} // namespace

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

TBulkPath best_bulk_path() noexcept {
    static const TBulkPath Best = detect_best();
    return Best;
}

TBulkPath active_bulk_path() noexcept {
    int Active = GActive.load(std::memory_order_relaxed);
    if (Active < 0) {
        Active = static_cast<int>(best_bulk_path());
        GActive.store(Active, std::memory_order_relaxed);
    }
    return static_cast<TBulkPath>(Active);
}

bool select_bulk_path(TBulkPath Path) noexcept {
    if (!bulk_path_supported(Path)) return false;
    GActive.store(static_cast<int>(Path), std::memory_order_relaxed);
    return true;
}

void bulk_run(TBulkOp Op, const TTarquelCore& C, std::uint8_t* Data, std::size_t Blocks,
              const std::uint8_t* Prev) noexcept {
    // c[-1] of the piece to come.
    std::uint8_t Chain[8];
    std::memcpy(Chain, Prev, 8);
    TBulkPath Path = active_bulk_path();
    while (Blocks > 0) {
        const TPathPlan& Plan = kPlans[static_cast<std::size_t>(Path)];
        const std::size_t Take = taken(Plan, Blocks);
        if (Take == Blocks) {
            (*Plan.Kernels)[static_cast<std::size_t>(Op)](C, Data, Blocks, Chain);
            return;
        }
        if (Take > 0) {
            // The piece's last input block chains into the rest; the kernel
            // overwrites it.
            std::uint8_t Next[8];
            std::memcpy(Next, Data + 8 * Take - 8, 8);
            (*Plan.Kernels)[static_cast<std::size_t>(Op)](C, Data, Take, Chain);
            std::memcpy(Chain, Next, 8);
            Data += 8 * Take;
            Blocks -= Take;
        }
        Path = Plan.Fallback;
    }
}

} // namespace tarquel::detail
