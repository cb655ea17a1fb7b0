// Wiping secrets (keys, IVs, plaintext) in a way the optimiser may not
// remove: for callers that copy key material of their own.
#pragma once

#include <cstddef>

#include <Tarquel/Export.h>

namespace tarquel {

/// Overwrites `Len` bytes at `Data` with zeros; the stores are never elided.
TARQUEL_API void SecureWipe(void* Data, std::size_t Len) noexcept;

/// Overwrites the whole storage of `Obj` with zeros.
template <class T> void SecureWipeObject(T& Obj) noexcept {
    SecureWipe(&Obj, sizeof(Obj));
}

} // namespace tarquel
