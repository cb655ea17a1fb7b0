// The key schedule of the one-shot calls, kept per thread: a column's
// values come with the same key call after call, and the schedule (521
// block encryptions) costs a hundred times the cipher work of a short value.
#pragma once

#include <Tarquel/TarquelCore.h>

#include <cstddef>

namespace tarquel::capi {

/// The key schedule of the `Len` bytes at `Key` (1 to 56, EKeyError
/// "Tarquel: Key must be between 1 and 56 bytes" otherwise): the one this
/// thread made last when the key is the same, else a new one in its place.
/// Valid until the thread's next call. The key and the schedule are wiped
/// when replaced and when the thread ends.
const TTarquelCore& ThreadKeySchedule(const void* Key, std::size_t Len);

/// Wipes this thread's kept key and schedule now.
void ForgetThreadKeySchedule() noexcept;

} // namespace tarquel::capi
