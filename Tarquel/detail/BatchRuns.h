// The work of a batch: its values taken a chunk at a time (a few hundred
// short values, or one long one), staged end to end, run through the
// kernels together, and finished one by one (text, padding, status).
#pragma once

#include <cstddef>

#include <Tarquel/Batch.h>
#include <Tarquel/TarquelCore.h>

namespace tarquel::detail {

struct TBatchSettings {
    const TTarquelCore& Core;
    TCipherMode Mode;
    const TBlock& IV;
    bool Text;
    bool Strict;
};

/// Every value of `In` into `Out` (checked by the caller: valid offsets,
/// room enough, not overlapping `In`); the count of failed values.
std::size_t batch_encrypt(const TBatchSettings& S, const TBatchInput& In, const TBatchOutput& Out) noexcept;
std::size_t batch_decrypt(const TBatchSettings& S, const TBatchInput& In, const TBatchOutput& Out) noexcept;

} // namespace tarquel::detail
