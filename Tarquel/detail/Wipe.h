// Wiping secrets in a way the optimiser may not remove.
#pragma once

#include <cstddef>

#include <Tarquel/TarquelCore.h>

namespace tarquel::detail {

/// Overwrites `Len` bytes at `Ptr` with zeros; never elided.
void secure_wipe(void* Ptr, std::size_t Len) noexcept;

/// Zeroes a key schedule: the P-array, the S-boxes and the working block
/// (the object itself, which has a virtual table, stays intact).
void wipe_schedule(TTarquelCore& C) noexcept;

template <class T> void secure_wipe_object(T& Obj) noexcept {
    secure_wipe(&Obj, sizeof(Obj));
}

} // namespace tarquel::detail
