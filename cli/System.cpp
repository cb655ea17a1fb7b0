// What System.h offers the same way on every system.
#include "System.h"

namespace tarquel::cli::sys {

bool WriteAll(int Fd, const void* Data, std::size_t Len) noexcept {
    const auto* P = static_cast<const char*>(Data);
    while (Len > 0) {
        const std::int64_t N = WriteSome(Fd, P, Len);
        if (N < 0) return false;
        P += N;
        Len -= static_cast<std::size_t>(N);
    }
    return true;
}

} // namespace tarquel::cli::sys
