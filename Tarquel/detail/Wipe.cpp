#include "Wipe.h"

#include <cstring>

namespace tarquel::detail {

void secure_wipe(void* Ptr, std::size_t Len) noexcept {
    if (Len == 0) return;
    std::memset(Ptr, 0, Len);
    // The barrier tells the compiler the zeroed memory may be read, so the
    // store above cannot be treated as dead.
    __asm__ __volatile__("" : : "r"(Ptr) : "memory");
}

} // namespace tarquel::detail

#include <Tarquel/SecureWipe.h>

void tarquel::SecureWipe(void* Data, std::size_t Len) noexcept {
    detail::secure_wipe(Data, Len);
}
