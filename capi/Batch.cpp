// The C batch: a TBatch behind an opaque pointer, the caller's buffers as
// its output.
#include "Handle.h"

#include <Tarquel/Batch.h>

#include <cstdint>
#include <memory>

// Allocated by tarquel_batch_new or tarquel_batch_from_ctx and freed only by tarquel_batch_free.
struct tarquel_batch {
    tarquel::TBatch B;
};

namespace {

using namespace tarquel;
using namespace tarquel::capi;

// The caller's unsigned char codes array is reinterpreted as TValueStatus, so the size and the
// numeric values must match the C constants.
static_assert(sizeof(TValueStatus) == sizeof(unsigned char));
static_assert(static_cast<int>(TValueStatus::BadText) == TARQUEL_VALUE_BAD_TEXT &&
              static_cast<int>(TValueStatus::TooShort) == TARQUEL_VALUE_TOO_SHORT &&
              static_cast<int>(TValueStatus::NotMultipleOf8) == TARQUEL_VALUE_NOT_MULTIPLE_OF_8 &&
              static_cast<int>(TValueStatus::BadPadding) == TARQUEL_VALUE_BAD_PADDING);

constexpr unsigned kKnownFlags = TARQUEL_TEXT | TARQUEL_LAX_PADDING;

/// The values as the library takes them: the data's extent is the last
/// offset.
TBatchInput Input(const void* Data, const std::size_t* Offsets, std::size_t Count) {
    // With no values, neither pointer is touched. Otherwise Offsets holds Count + 1 entries, e.g.
    // {0, 5, 12} for two values spanning 12 bytes.
    if (Count == 0) return {};
    CheckPointer(Offsets);
    CheckData(Data, Offsets[Count]);
    return {{static_cast<const std::uint8_t*>(Data), Offsets[Count]}, {Offsets, Count + 1}};
}

template <bool Encrypt>
tarquel_status Run(const tarquel_batch* B, const void* Data, const std::size_t* Offsets, std::size_t Count, void* Out,
                   std::size_t* OutLen, std::size_t* OutOffsets, std::size_t* OutLengths, unsigned char* Codes,
                   std::size_t* Failed) noexcept {
    return Guard(LastError(), [&] {
        CheckPointer(B);
        const TBatchInput In = Input(Data, Offsets, Count);
        // The per-value output arrays are required only when there is at least one value.
        if (Count != 0) {
            CheckPointer(OutOffsets);
            CheckPointer(OutLengths);
            CheckPointer(Codes);
        }
        // The needed output size is computed before anything is written. CheckCapacity then tests
        // Out and *OutLen against it.
        const std::size_t Needed = Encrypt ? B->B.EncryptSize(In) : B->B.DecryptSize(In);
        CheckCapacity(Out, OutLen, Needed);
        const TBatchOutput Dest{{static_cast<std::uint8_t*>(Out), Needed},
                                {OutOffsets, Count},
                                {OutLengths, Count},
                                {reinterpret_cast<TValueStatus*>(Codes), Count}};
        const std::size_t Bad = Encrypt ? B->B.Encrypt(In, Dest) : B->B.Decrypt(In, Dest);
        std::size_t Used = 0;
        // *OutLen ends at the last value, in order, whose output length is nonzero, so empty or
        // failed values at the end are not counted.
        for (std::size_t I = 0; I < Count; ++I)
            if (OutLengths[I] != 0) Used = OutOffsets[I] + OutLengths[I];
        *OutLen = Used;
        // The count of failed values is optional; the call still succeeds when some values fail.
        if (Failed != nullptr) *Failed = Bad;
    });
}

} // namespace

extern "C" {

// *out is nulled first so any failure leaves it null. A null IV gives length 0 and a false has-IV
// flag, and strict padding holds unless TARQUEL_LAX_PADDING is set.
tarquel_status tarquel_batch_new(const void* key, size_t key_len, const void* iv, size_t iv_len, int mode,
                                 unsigned flags, tarquel_batch** out) {
    return Guard(LastError(), [&] {
        CheckPointer(out);
        *out = nullptr;
        CheckData(key, key_len);
        CheckData(iv, iv_len);
        if ((flags & ~kKnownFlags) != 0) throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadFlags};
        const TCipherMode Mode = ToMode(mode);
        // Flags and mode are checked before the key, so an unknown flag is reported ahead of a
        // missing key.
        if (key == nullptr) throw EKeyError(msg::KeyNotSet);
        *out = new tarquel_batch{TBatch({static_cast<const std::uint8_t*>(key), key_len},
                                        {static_cast<const std::uint8_t*>(iv), iv == nullptr ? 0 : iv_len}, Mode,
                                        (flags & TARQUEL_TEXT) != 0 ? smEncode : smNormal,
                                        (flags & TARQUEL_LAX_PADDING) == 0, iv != nullptr)};
    });
}

tarquel_status tarquel_batch_from_ctx(tarquel_ctx* ctx, tarquel_batch** out) {
    // A null ctx is answered directly because Guard needs ctx->Msg to store its message.
    if (ctx == nullptr) return TARQUEL_E_ARGUMENT;
    return Guard(ctx->Msg, [&] {
        CheckPointer(out);
        *out = nullptr;
        *out = new tarquel_batch{TBatch(ctx->T)};
    });
}

void tarquel_batch_free(tarquel_batch* b) {
    delete b; // ~TBatch wipes the key schedule and the IV
}

// SIZE_MAX marks bad arguments or offsets that decrease. The size comes from the offsets alone, so
// no data pointer is needed.
size_t tarquel_batch_size(const tarquel_batch* b, int direction, const size_t* offsets, size_t count) {
    if (b == nullptr || (direction != TARQUEL_ENCRYPT && direction != TARQUEL_DECRYPT)) return SIZE_MAX;
    if (count == 0) return 0;
    if (offsets == nullptr) return SIZE_MAX;
    for (size_t I = 0; I < count; ++I)
        if (offsets[I + 1] < offsets[I]) return SIZE_MAX;
    const TBatchInput In{{}, {offsets, count + 1}};
    return direction == TARQUEL_ENCRYPT ? b->B.EncryptSize(In) : b->B.DecryptSize(In);
}

tarquel_status tarquel_batch_encrypt(const tarquel_batch* b, const void* data, const size_t* offsets, size_t count,
                                     void* out, size_t* out_len, size_t* out_offsets, size_t* out_lengths,
                                     unsigned char* codes, size_t* failed) {
    return Run<true>(b, data, offsets, count, out, out_len, out_offsets, out_lengths, codes, failed);
}

tarquel_status tarquel_batch_decrypt(const tarquel_batch* b, const void* data, const size_t* offsets, size_t count,
                                     void* out, size_t* out_len, size_t* out_offsets, size_t* out_lengths,
                                     unsigned char* codes, size_t* failed) {
    return Run<false>(b, data, offsets, count, out, out_len, out_offsets, out_lengths, codes, failed);
}

const char* tarquel_value_message(int code) {
    // Codes outside the value status range give an empty message instead of a cast to an unknown
    // enumerator.
    if (code < TARQUEL_VALUE_OK || code > TARQUEL_VALUE_BAD_PADDING) return "";
    return ValueStatusMessage(static_cast<TValueStatus>(code));
}

// Maps a per-value code to the status a whole call would report; an unknown code counts as an
// argument error.
tarquel_status tarquel_value_status(int code) {
    switch (code) {
    case TARQUEL_VALUE_OK: return TARQUEL_OK;
    case TARQUEL_VALUE_BAD_TEXT: return TARQUEL_E_CONVERT;
    case TARQUEL_VALUE_TOO_SHORT:
    case TARQUEL_VALUE_NOT_MULTIPLE_OF_8:
    case TARQUEL_VALUE_BAD_PADDING: return TARQUEL_E_INPUT;
    default: return TARQUEL_E_ARGUMENT;
    }
}

} // extern "C"
