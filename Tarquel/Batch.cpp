// TBatch: its settings, the checks of a call, and the values one by one.
#include <Tarquel/Batch.h>
#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/BatchRuns.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/ValueCodec.h>
#include <Tarquel/detail/Wipe.h>

#include <cstring>

namespace tarquel {

namespace {

// The longest key accepted, in bytes; an empty key is refused as well.
constexpr std::size_t kMaxKeyLen = 56;

// Only smEncode means printable text; every other form is sized and coded as raw bytes.
bool is_text(TStringMode Form) noexcept {
    return Form == smEncode;
}

} // namespace

// Maps each status to the message the single-value call raises; Ok, and any value outside the
// enum, give an empty string.
const char* ValueStatusMessage(TValueStatus Status) noexcept {
    switch (Status) {
    case TValueStatus::Ok: return "";
    case TValueStatus::BadText: return msg::BadBase64;
    case TValueStatus::TooShort: return msg::TooShort;
    case TValueStatus::NotMultipleOf8: return msg::NotMultipleOf8;
    case TValueStatus::BadPadding: return msg::BadPadding;
    }
    return "";
}

TBatchResult::~TBatchResult() {
    Wipe();
}

void TBatchResult::Wipe() noexcept {
    if (!Bytes.empty()) detail::secure_wipe(Bytes.data(), Bytes.size());
}

// The byte arena only grows, so a later, smaller batch reuses it; the three per-value arrays are
// set to exactly Count, so Count() reports this batch.
TBatchOutput TBatchResult::Prepare(std::size_t Count, std::size_t Capacity) {
    if (Bytes.size() < Capacity) {
        // A larger arena: the old one's bytes go first.
        Wipe();
        // Emptied before growing, so the reallocation copies none of the old bytes into the new
        // storage.
        Bytes.clear();
        Bytes.resize(Capacity);
    }
    Offsets.resize(Count);
    Lengths.resize(Count);
    Status.resize(Count);
    return {Bytes, Offsets, Lengths, Status};
}

TBatch::TBatch(std::span<const std::uint8_t> Key, std::span<const std::uint8_t> IV, TCipherMode Mode, TStringMode Form,
               bool StrictPadding, bool HasIV)
    : FMode(Mode), FForm(Form), FStrict(StrictPadding) {
    if (Key.empty() || Key.size() > kMaxKeyLen) throw EKeyError(msg::KeyLength);
    // HasIV is separate from the IV's length, so an empty IV still counts as set when the caller
    // says it is.
    if (Mode != ECB && !HasIV) throw EKeyError(msg::IVNotSet);
    FCore = std::make_unique<TTarquelCore>();
    detail::init_array(*FCore);
    detail::key_setup(*FCore, Key);
    // Folds an IV of any length onto the 8-byte register by XOR: with 10 bytes, bytes 8 and 9 go
    // onto bytes 0 and 1; with fewer than 8, the rest stay as initialised.
    for (std::size_t I = 0; I < IV.size(); ++I) FIV[I % 8] ^= IV[I];
}

TBatch::TBatch(std::string_view Key, std::string_view IV, TCipherMode Mode, TStringMode Form, bool StrictPadding)
    : TBatch({reinterpret_cast<const std::uint8_t*>(Key.data()), Key.size()},
             {reinterpret_cast<const std::uint8_t*>(IV.data()), IV.size()}, Mode, Form, StrictPadding, true) {}

TBatch::TBatch(const TTarquel& T)
    : FIV(T.ChainRegister()), FMode(T.GetCipherMode()), FForm(T.GetStringMode()), FStrict(T.GetStrictPadding()) {
    // Checked before anything is copied, so a refusal leaves no key material in this object.
    T.CheckKeys();
    FCore = std::make_unique<TTarquelCore>();
    // Only the P-array and the four S-boxes are taken; FIV was already set from T's chaining
    // register as it stands.
    const TTarquelCore& From = *T.FCore;
    FCore->P = From.P;
    FCore->S1 = From.S1;
    FCore->S2 = From.S2;
    FCore->S3 = From.S3;
    FCore->S4 = From.S4;
}

// FCore is null after a move, so the schedule is wiped only while this object still owns it; FIV
// is wiped either way.
TBatch::~TBatch() {
    if (FCore) detail::wipe_schedule(*FCore);
    detail::secure_wipe_object(FIV);
}

TBatch::TBatch(TBatch&& Other) noexcept = default;

TBatch& TBatch::operator=(TBatch&& Other) noexcept {
    if (this != &Other) {
        // The target's own schedule is wiped before its pointer is replaced, and the source's IV
        // is wiped after it is copied.
        if (FCore) detail::wipe_schedule(*FCore);
        FCore = std::move(Other.FCore);
        FIV = Other.FIV;
        detail::secure_wipe_object(Other.FIV);
        FMode = Other.FMode;
        FForm = Other.FForm;
        FStrict = Other.FStrict;
    }
    return *this;
}

// Sums the longest result of each value; Size subtracts adjacent offsets, so the offsets must
// already have passed CheckInput.
std::size_t TBatch::EncryptSize(const TBatchInput& In) const {
    std::size_t Total = 0;
    for (std::size_t I = 0; I < In.Count(); ++I) Total += detail::value_encrypted_length(In.Size(I), is_text(FForm));
    return Total;
}

std::size_t TBatch::DecryptSize(const TBatchInput& In) const {
    std::size_t Total = 0;
    for (std::size_t I = 0; I < In.Count(); ++I) Total += detail::value_ciphertext_length(In.Size(I), is_text(FForm));
    return Total;
}

void TBatch::CheckInput(const TBatchInput& In) const {
    if (!FCore) throw EKeyError(msg::KeyNotSet); // moved from
    const std::size_t N = In.Count();
    // Only the last offset is compared with the data size, and the nondecreasing check below
    // bounds the rest; offsets {0, 3, 2} fail on 2 < 3.
    if (N > 0 && In.Offsets[N] > In.Data.size()) throw EInputError(msg::BadOffsets);
    for (std::size_t I = 0; I < N; ++I)
        if (In.Offsets[I + 1] < In.Offsets[I]) throw EInputError(msg::BadOffsets);
}

void TBatch::CheckOutput(const TBatchInput& In, const TBatchOutput& Out, std::size_t Needed) const {
    const std::size_t N = In.Count();
    if (Out.Offsets.size() < N || Out.Lengths.size() < N || Out.Status.size() < N || Out.Bytes.size() < Needed)
        throw EInputError(msg::OutputTooSmall);
    // The values are staged in the output while the input is still read.
    if (N == 0 || Needed == 0 || In.Offsets[N] == In.Offsets[0]) return;
    // The addresses are compared as integers because the two spans may belong to unrelated arrays.
    // The ranges [InAt, InEnd) and [OutAt, OutAt + Needed) intersect exactly when each starts
    // before the other ends.
    const auto InAt = reinterpret_cast<std::uintptr_t>(In.Data.data() + In.Offsets[0]);
    const auto InEnd = reinterpret_cast<std::uintptr_t>(In.Data.data() + In.Offsets[N]);
    const auto OutAt = reinterpret_cast<std::uintptr_t>(Out.Bytes.data());
    if (InAt < OutAt + Needed && OutAt < InEnd) throw EInputError(msg::OutputOverlapsInput);
}

std::size_t TBatch::Encrypt(const TBatchInput& In, const TBatchOutput& Out) const {
    // The sizes need valid offsets: checked before they are summed.
    CheckInput(In);
    CheckOutput(In, Out, EncryptSize(In));
    // Every call passes the same stored IV, so each value starts from it and the object is left
    // unchanged.
    return detail::batch_encrypt({*FCore, FMode, FIV, is_text(FForm), FStrict}, In, Out);
}

std::size_t TBatch::Decrypt(const TBatchInput& In, const TBatchOutput& Out) const {
    CheckInput(In);
    CheckOutput(In, Out, DecryptSize(In));
    return detail::batch_decrypt({*FCore, FMode, FIV, is_text(FForm), FStrict}, In, Out);
}

// The arena is sized here, so the output needs no check of its own.
std::size_t TBatch::Encrypt(const TBatchInput& In, TBatchResult& Out) const {
    CheckInput(In);
    // Prepare sizes the arena and the per-value arrays before any value is written.
    const TBatchOutput Dest = Out.Prepare(In.Count(), EncryptSize(In));
    return detail::batch_encrypt({*FCore, FMode, FIV, is_text(FForm), FStrict}, In, Dest);
}

std::size_t TBatch::Decrypt(const TBatchInput& In, TBatchResult& Out) const {
    CheckInput(In);
    const TBatchOutput Dest = Out.Prepare(In.Count(), DecryptSize(In));
    return detail::batch_decrypt({*FCore, FMode, FIV, is_text(FForm), FStrict}, In, Dest);
}

} // namespace tarquel
