// TBatch: many independent values encrypted or decrypted in one call, each
// from the IV, each padded, as the component's printable text or raw bytes:
// a column of a table, a list of strings.
//
//   tarquel::TBatch B(Key, IV, tarquel::CBC, tarquel::smEncode);
//   std::vector<std::uint8_t> Data;     // kept from batch to batch,
//   std::vector<std::size_t> Offsets;   // like the result's arena
//   tarquel::TBatchResult R;
//   B.Decrypt(tarquel::BatchInputFromViews(Texts, Data, Offsets), R);
//   for (std::size_t I = 0; I < R.Count(); ++I)
//       if (R.Status[I] == tarquel::TValueStatus::Ok) Use(R.Text(I));
//
// Each value's result is exactly what a component with the same key, mode,
// string form and padding rule gives for it from a freshly loaded IV
// (EncryptString / DecryptString); a value that such a call would refuse
// (bad printable text, too short, a length not a multiple of 8, bad padding
// under the strict rule) gets that failure as its status and an empty
// result, and the batch goes on with the next value.
//
// The key schedule and the IV are set once, when the object is made; the
// calls change nothing in it, so one object may serve several threads at
// once. Key material is wiped when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <Tarquel/Export.h>
#include <Tarquel/TarquelErrors.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel {

class TTarquel;
class TTarquelCore;

/// The outcome of one value of a batch. The values are those of the C
/// interface's TARQUEL_VALUE_ codes.
enum class TValueStatus : std::uint8_t {
    Ok = 0,
    /// EConvertError "Tarquel: Error converting from Base64 - invalid character"
    BadText = 1,
    /// EInputError "Tarquel: Input not valid - too short"
    TooShort = 2,
    /// EInputError "Tarquel: Input not valid - length not a multiple of 8"
    NotMultipleOf8 = 3,
    /// EInputError "Tarquel: Input not valid - bad padding" (strict rule)
    BadPadding = 4,
};

/// The message a single-value call raises for `Status` ("" for Ok).
TARQUEL_API const char* ValueStatusMessage(TValueStatus Status) noexcept;

/// N values laid end to end in `Data`: value I is the bytes from
/// Offsets[I] to Offsets[I + 1] (Offsets has N + 1 nondecreasing entries,
/// the last at most Data.size(); an empty Offsets is no value at all).
struct TBatchInput {
    std::span<const std::uint8_t> Data;
    std::span<const std::size_t> Offsets;

    std::size_t Count() const noexcept { return Offsets.empty() ? 0 : Offsets.size() - 1; }
    std::size_t Size(std::size_t I) const noexcept { return Offsets[I + 1] - Offsets[I]; }
};

/// Where the results go, in the caller's storage: value I's result is the
/// Lengths[I] bytes at Bytes[Offsets[I]], in the order of the values, none
/// overlapping another; a failed value has length 0. Bytes needs the
/// capacity EncryptSize / DecryptSize give; the three arrays one entry per
/// value.
struct TBatchOutput {
    std::span<std::uint8_t> Bytes;
    std::span<std::size_t> Offsets;
    std::span<std::size_t> Lengths;
    std::span<TValueStatus> Status;
};

/// A reusable arena for the results: grown as needed, never shrunk, so a
/// loop over many batches allocates only while the batches grow. Its bytes
/// (plaintext after a decryption) are wiped when it goes and by Wipe().
struct TBatchResult {
    std::vector<std::uint8_t> Bytes;
    std::vector<std::size_t> Offsets;
    std::vector<std::size_t> Lengths;
    std::vector<TValueStatus> Status;

    TBatchResult() = default;
    TBatchResult(const TBatchResult&) = delete;
    TBatchResult& operator=(const TBatchResult&) = delete;
    TBatchResult(TBatchResult&&) noexcept = default;
    TBatchResult& operator=(TBatchResult&&) noexcept = default;
    TARQUEL_API ~TBatchResult();

    std::size_t Count() const noexcept { return Status.size(); }
    std::span<const std::uint8_t> Value(std::size_t I) const noexcept {
        return {Bytes.data() + Offsets[I], Lengths[I]};
    }
    std::string_view Text(std::size_t I) const noexcept {
        return {reinterpret_cast<const char*>(Bytes.data()) + Offsets[I], Lengths[I]};
    }
    /// Sizes the arena for `Count` values and `Capacity` bytes; the output
    /// view of it.
    TARQUEL_API TBatchOutput Prepare(std::size_t Count, std::size_t Capacity);
    /// Zeroes the bytes held.
    TARQUEL_API void Wipe() noexcept;
};

/// Values built from a list of views (strings, byte spans) by copying them
/// end to end into `Data` and `Offsets`, whose storage the caller keeps
/// (and reuses from batch to batch).
template <class Views>
TBatchInput BatchInputFromViews(const Views& Values, std::vector<std::uint8_t>& Data,
                                std::vector<std::size_t>& Offsets) {
    Offsets.clear();
    Offsets.reserve(std::size(Values) + 1);
    std::size_t Total = 0;
    Offsets.push_back(0);
    for (const auto& V : Values) Offsets.push_back(Total += std::size(V));
    Data.resize(Total);
    std::size_t At = 0;
    for (const auto& V : Values) {
        const std::size_t N = std::size(V);
        if (N != 0) std::memcpy(Data.data() + At, std::data(V), N);
        At += N;
    }
    return {Data, Offsets};
}

/// The settings a batch works with, set once.
class TARQUEL_API TBatch {
public:
    /// A key of 1 to 56 bytes (EKeyError "Tarquel: Key must be between 1 and
    /// 56 bytes" otherwise) and the IV, XOR-folded onto 8 bytes as
    /// LoadIVByte does. Outside ECB, HasIV false raises EKeyError "Tarquel:
    /// IV not set"; in ECB the IV plays no part.
    TBatch(std::span<const std::uint8_t> Key, std::span<const std::uint8_t> IV, TCipherMode Mode,
           TStringMode Form = smEncode, bool StrictPadding = true, bool HasIV = true);
    TBatch(std::string_view Key, std::string_view IV, TCipherMode Mode, TStringMode Form = smEncode,
           bool StrictPadding = true);
    /// The key schedule, mode, string form and padding rule of `T`, and its
    /// chaining register as it stands, as the IV every value starts from.
    /// EKeyError as T.CheckKeys() when no key (or outside ECB no IV) is
    /// loaded.
    explicit TBatch(const TTarquel& T);
    ~TBatch();
    TBatch(TBatch&&) noexcept;
    TBatch& operator=(TBatch&&) noexcept;
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    TCipherMode CipherMode() const noexcept { return FMode; }
    TStringMode StringMode() const noexcept { return FForm; }
    bool StrictPadding() const noexcept { return FStrict; }

    /// Capacity of TBatchOutput::Bytes that always holds the results.
    std::size_t EncryptSize(const TBatchInput& In) const;
    std::size_t DecryptSize(const TBatchInput& In) const;

    /// Encrypts / decrypts every value of `In` into `Out`; returns the count
    /// of values that failed. Failures of the call itself, before any value
    /// is done: EInputError "Tarquel: Output buffer too small" when `Out`
    /// is short of the size above or of one entry per value, "Tarquel:
    /// Output overlaps the input" when its bytes overlap the input's, and
    /// "Tarquel: Input not valid - bad value offsets" for offsets that are
    /// not nondecreasing within `In.Data`.
    std::size_t Encrypt(const TBatchInput& In, const TBatchOutput& Out) const;
    std::size_t Decrypt(const TBatchInput& In, const TBatchOutput& Out) const;
    /// The same into a reusable arena.
    std::size_t Encrypt(const TBatchInput& In, TBatchResult& Out) const;
    std::size_t Decrypt(const TBatchInput& In, TBatchResult& Out) const;

private:
    void CheckInput(const TBatchInput& In) const;
    void CheckOutput(const TBatchInput& In, const TBatchOutput& Out, std::size_t Needed) const;

    std::unique_ptr<TTarquelCore> FCore;
    TBlock FIV{};
    TCipherMode FMode = ECB;
    TStringMode FForm = smEncode;
    bool FStrict = true;
};

} // namespace tarquel
