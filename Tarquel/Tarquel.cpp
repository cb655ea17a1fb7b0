// TTarquel: life, key and IV loading, the key check, single blocks, Burn;
// the steps the operations are made of, handed to the engine.
#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/Padding.h>

#include <algorithm>

#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/ModeTable.h>
#include <Tarquel/detail/Wipe.h>

namespace tarquel {

// The component's chunk is the one the loops under it work in.
static_assert(kChunkSize == detail::kChunkBytes);

namespace {

// Longest key in bytes; LoadKey and the length-taking InitialiseByte both accept only lengths from
// 1 to this.
constexpr std::int32_t kMaxKeyLen = 56;
// Size of LoadKey's local key copy; key setup reads only the key's own length of it.
constexpr std::size_t kKeyBufferLen = 256;

} // namespace

// The core starts all zero, and no key or IV counts as loaded until LoadKey and LoadIVByte have
// run.
TTarquel::TTarquel(TComponent* AOwner) : TComponent(AOwner), FCore(std::make_unique<TTarquelCore>()) {}

TTarquel::~TTarquel() {
    // The component holds the only copy of its key schedule: wipe it, and
    // with it the chaining register and the last data that passed through.
    Burn();
    detail::secure_wipe_object(FIV);
    detail::secure_wipe_object(FTemp);
    detail::secure_wipe_object(FBuffer);
}

void TTarquel::LoadKey(std::span<const std::uint8_t> Key) {
    // The length is tested before anything is touched, so a rejected key leaves the previous
    // schedule and flags in force.
    if (Key.empty() || Key.size() > static_cast<std::size_t>(kMaxKeyLen)) throw EKeyError(msg::KeyLength);
    // FTemp and the core's working block are cleared; FIV and the IV flag are kept.
    FTemp.fill(0);
    FCore->Block.fill(0);
    std::array<std::uint8_t, kKeyBufferLen> KeyBuffer{};
    std::copy(Key.begin(), Key.end(), KeyBuffer.begin());
    Tarquel_Core_Key_Setup(KeyBuffer, static_cast<std::int32_t>(Key.size()));
    // The copy held key bytes, so it is wiped before the function returns.
    detail::secure_wipe_object(KeyBuffer);
    FKeyInit = true;
}

void TTarquel::InitialiseString(std::string_view Key) {
    LoadKey({reinterpret_cast<const std::uint8_t*>(Key.data()), Key.size()});
}

void TTarquel::InitialiseByte(std::span<const std::uint8_t> Key, std::int32_t Len) {
    // The range is checked before the span's size, so Len 60 with 4 bytes reports KeyLength, and
    // Len 10 with 8 bytes reports KeyExceedsBytes.
    if (Len < 1 || Len > kMaxKeyLen) throw EKeyError(msg::KeyLength);
    if (static_cast<std::size_t>(Len) > Key.size()) throw EKeyError(msg::KeyExceedsBytes);
    LoadKey(Key.first(static_cast<std::size_t>(Len)));
}

void TTarquel::InitialiseByte(std::span<const std::uint8_t> Key) {
    LoadKey(Key);
}

void TTarquel::LoadIVByte(std::span<const std::uint8_t> IV) {
    FIV.fill(0);
    for (std::size_t I = 0; I < IV.size(); ++I) FIV[I % 8] ^= IV[I];
    FIVInit = true;
}

void TTarquel::LoadIVByte(std::span<const std::uint8_t> IV, std::int32_t Len) {
    if (Len > 0 && static_cast<std::size_t>(Len) > IV.size()) throw EKeyError(msg::IVExceedsBytes);
    // A Len of 0 or less loads an empty IV, so the register becomes all zero and is still marked
    // loaded.
    LoadIVByte(IV.first(Len > 0 ? static_cast<std::size_t>(Len) : 0));
}

void TTarquel::LoadIVString(std::string_view IV) {
    LoadIVByte({reinterpret_cast<const std::uint8_t*>(IV.data()), IV.size()});
}

void TTarquel::CheckKeys() const {
    if (!FKeyInit) throw EKeyError(msg::KeyNotSet);
    // ECB has no chaining, so it runs on the key alone.
    if (FCipherMode != ECB && !FIVInit) throw EKeyError(msg::IVNotSet);
}

void TTarquel::EncryptBlock(const TBlock& InBlock, TBlock& OutBlock) {
    CheckKeys();
    // The input is copied into the core's Block before the step and the result is read out after
    // it, which is why InBlock may be OutBlock.
    FCore->Block = InBlock;
    detail::mode_ops(FCipherMode).EncryptStep(*FCore, {FIV, FTemp});
    OutBlock = FCore->Block;
}

void TTarquel::DecryptBlock(const TBlock& InBlock, TBlock& OutBlock) {
    CheckKeys();
    FCore->Block = InBlock;
    detail::mode_ops(FCipherMode).DecryptStep(*FCore, {FIV, FTemp});
    OutBlock = FCore->Block;
}

void TTarquel::Burn() noexcept {
    TTarquelCore& C = *FCore;
    detail::secure_wipe(C.P.data(), sizeof(C.P));
    detail::secure_wipe(C.S1.data(), sizeof(C.S1));
    detail::secure_wipe(C.S2.data(), sizeof(C.S2));
    detail::secure_wipe(C.S3.data(), sizeof(C.S3));
    detail::secure_wipe(C.S4.data(), sizeof(C.S4));
    detail::secure_wipe(C.Block.data(), sizeof(C.Block));
    // FIV and FTemp are kept; with both flags cleared, CheckKeys refuses every data operation
    // until a key, and outside ECB an IV, is loaded again.
    FKeyInit = false;
    FIVInit = false;
}

void TTarquel::InitArray() noexcept {
    detail::init_array(*FCore);
}

void TTarquel::Tarquel_Core_Key_Setup(std::span<const std::uint8_t> Key, std::int32_t Len) noexcept {
    // Key.first needs Len within Key.size(); LoadKey passes its 256-byte buffer with the true key
    // length.
    detail::key_setup(*FCore, Key.first(static_cast<std::size_t>(Len)));
}

void TTarquel::EncryptBlockMode() noexcept {
    detail::encrypt_block_mode(*FCore, FCipherMode, {FIV, FTemp});
}

void TTarquel::DecryptBlockMode() noexcept {
    detail::decrypt_block_mode(*FCore, FCipherMode, {FIV, FTemp});
}

void TTarquel::EncBlock() noexcept {
    detail::enc_block(*FCore);
}

void TTarquel::DecBlock() noexcept {
    detail::dec_block(*FCore);
}

void TTarquel::EncryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept {
    detail::encrypt_blocks(*FCore, FCipherMode, {FIV, FTemp}, {Data, 8 * Count});
}

void TTarquel::DecryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept {
    detail::decrypt_blocks(*FCore, FCipherMode, {FIV, FTemp}, {Data, 8 * Count});
}

std::string TTarquel::GetVersion() {
    return "Tarquel 1.14b";
}

} // namespace tarquel
