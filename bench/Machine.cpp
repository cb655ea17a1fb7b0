/*
 * Describes the machine behind the numbers and calibrates the time-stamp counter. TscHz counts
 * counter ticks across a timed sleep once per process, and MachineLine folds that rate into one
 * line with the processor model, thread count, compiler and the library's fastest bulk path.
 */
#include "Machine.h"

#include <chrono>
#include <fstream>
#include <thread>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <Tarquel/detail/Bulk.h>

namespace bench {

double TscHz() {
#if defined(__x86_64__)
    // The static lambda runs on the first call only: 600,000,000 ticks over 0.2 s gives 3e9 Hz,
    // returned thereafter.
    static const double Hz = [] {
        using Clock = std::chrono::steady_clock;
        const auto T0 = Clock::now();
        const unsigned long long C0 = __rdtsc();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const unsigned long long C1 = __rdtsc();
        const std::chrono::duration<double> Secs = Clock::now() - T0;
        return static_cast<double>(C1 - C0) / Secs.count();
    }();
    return Hz;
#else
    return 0;
#endif
}

std::string MachineLine() {
    std::string Model = "unknown processor";
    std::ifstream CpuInfo("/proc/cpuinfo");
    for (std::string Line; std::getline(CpuInfo, Line);) {
        // A prefix test; only the first matching line counts, text after ": ".
        if (Line.rfind("model name", 0) == 0) {
            Model = Line.substr(Line.find(':') + 2);
            break;
        }
    }
    std::string Out = Model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
    // Rounded to the nearest MHz: 2994.6 prints as 2995.
    if (TscHz() > 0) Out += ", TSC " + std::to_string(static_cast<int>(TscHz() / 1e6 + 0.5)) + " MHz";
#if defined(__clang__)
    Out += ", clang " __clang_version__;
#elif defined(__GNUC__)
    Out += ", g++ " __VERSION__;
#endif
    Out += ", fastest path ";
    Out += tarquel::detail::bulk_path_name(tarquel::detail::best_bulk_path());
    return Out;
}

} // namespace bench
