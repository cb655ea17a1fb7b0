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

void wipe_schedule(TTarquelCore& C) noexcept {
    secure_wipe(C.P.data(), sizeof(C.P));
    secure_wipe(C.S1.data(), sizeof(C.S1));
    secure_wipe(C.S2.data(), sizeof(C.S2));
    secure_wipe(C.S3.data(), sizeof(C.S3));
    secure_wipe(C.S4.data(), sizeof(C.S4));
    secure_wipe(C.Block.data(), sizeof(C.Block));
}

} // namespace tarquel::detail

#include <Tarquel/SecureWipe.h>

void tarquel::SecureWipe(void* Data, std::size_t Len) noexcept {
    detail::secure_wipe(Data, Len);
}
