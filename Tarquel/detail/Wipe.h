// Wiping secrets in a way the optimiser may not remove.
#pragma once

#include <cstddef>

namespace tarquel::detail {

/// Overwrites `Len` bytes at `Ptr` with zeros; never elided.
void secure_wipe(void* Ptr, std::size_t Len) noexcept;

template <class T> void secure_wipe_object(T& Obj) noexcept {
    secure_wipe(&Obj, sizeof(Obj));
}

} // namespace tarquel::detail
