// TTarquel: life, key and IV loading, the key check, single blocks, Burn.
#include "Tarquel.h"

#include <algorithm>

#include "Wipe.h"

namespace tarquel {

namespace {

constexpr std::int32_t kMaxKeyLen = 56;
constexpr std::size_t kKeyBufferLen = 256;

} // namespace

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
    if (Key.empty() || Key.size() > static_cast<std::size_t>(kMaxKeyLen))
        throw EKeyError("Tarquel: Key must be between 1 and 56 bytes");
    FTemp.fill(0);
    FCore->Block.fill(0);
    std::array<std::uint8_t, kKeyBufferLen> KeyBuffer{};
    std::copy(Key.begin(), Key.end(), KeyBuffer.begin());
    Tarquel_Core_Key_Setup(KeyBuffer, static_cast<std::int32_t>(Key.size()));
    detail::secure_wipe_object(KeyBuffer);
    FKeyInit = true;
}

void TTarquel::InitialiseString(std::string_view Key) {
    LoadKey({reinterpret_cast<const std::uint8_t*>(Key.data()), Key.size()});
}

void TTarquel::InitialiseByte(std::span<const std::uint8_t> Key, std::int32_t Len) {
    if (Len < 1 || Len > kMaxKeyLen) throw EKeyError("Tarquel: Key must be between 1 and 56 bytes");
    if (static_cast<std::size_t>(Len) > Key.size()) throw EKeyError("Tarquel: Key length exceeds the bytes given");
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
    if (Len > 0 && static_cast<std::size_t>(Len) > IV.size())
        throw EKeyError("Tarquel: IV length exceeds the bytes given");
    LoadIVByte(IV.first(Len > 0 ? static_cast<std::size_t>(Len) : 0));
}

void TTarquel::LoadIVString(std::string_view IV) {
    LoadIVByte({reinterpret_cast<const std::uint8_t*>(IV.data()), IV.size()});
}

void TTarquel::CheckKeys() const {
    if (!FKeyInit) throw EKeyError("Tarquel: Key not set");
    if (FCipherMode != ECB && !FIVInit) throw EKeyError("Tarquel: IV not set");
}

void TTarquel::EncryptBlock(const TBlock& InBlock, TBlock& OutBlock) {
    CheckKeys();
    FCore->Block = InBlock;
    EncryptBlockMode();
    OutBlock = FCore->Block;
}

void TTarquel::DecryptBlock(const TBlock& InBlock, TBlock& OutBlock) {
    CheckKeys();
    FCore->Block = InBlock;
    DecryptBlockMode();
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
    FKeyInit = false;
    FIVInit = false;
}

std::string TTarquel::GetVersion() {
    return "Tarquel 1.14b";
}

} // namespace tarquel
