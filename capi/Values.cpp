// The one-shot calls: one value, key, IV, mode and flags per call, the chain
// starting from the IV each time; printable text; sizes and version.
#include "Boundary.h"
#include "KeyCache.h"

#include <Tarquel/Batch.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/TextCheck.h>
#include <Tarquel/Version.h>
#include <Tarquel/detail/ValueCodec.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace tarquel;
using namespace tarquel::capi;

constexpr unsigned kKnownFlags = TARQUEL_TEXT | TARQUEL_LAX_PADDING;

void CheckFlags(unsigned Flags) {
    if ((Flags & ~kKnownFlags) != 0) throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadFlags};
}

/// A component set up for one value: mode, form, padding, and the key and
/// IV when given (a NULL key or IV leaves it unloaded, and the component
/// then says so).
void Prepare(TTarquel& T, const void* Key, std::size_t KeyLen, const void* IV, std::size_t IVLen, int Mode,
             unsigned Flags) {
    CheckData(Key, KeyLen);
    CheckData(IV, IVLen);
    CheckFlags(Flags);
    T.SetCipherMode(ToMode(Mode));
    T.SetStringMode((Flags & TARQUEL_TEXT) != 0 ? smEncode : smNormal);
    T.SetStrictPadding((Flags & TARQUEL_LAX_PADDING) == 0);
    if (Key != nullptr) T.InitialiseString(std::string_view(static_cast<const char*>(Key), KeyLen));
    if (IV != nullptr) T.LoadIVString(std::string_view(static_cast<const char*>(IV), IVLen));
}

std::string Copy(const void* Data, std::size_t Len) {
    return Len == 0 ? std::string() : std::string(static_cast<const char*>(Data), Len);
}

/// What one value is done with: the thread's key schedule, the IV folded
/// onto 8 bytes, mode and flags. The checks, and the messages, come in the
/// order of a component's: key length, then "Key not set", "IV not set".
struct TValueSettings {
    const TTarquelCore* Core = nullptr;
    TBlock IV{};
    TCipherMode Mode;
    bool Text;
    bool Strict;

    TValueSettings(const void* Key, std::size_t KeyLen, const void* IVBytes, std::size_t IVLen, int M, unsigned Flags)
        : Mode(ECB), Text((Flags & TARQUEL_TEXT) != 0), Strict((Flags & TARQUEL_LAX_PADDING) == 0) {
        CheckData(Key, KeyLen);
        CheckData(IVBytes, IVLen);
        Mode = ToMode(M);
        if (Key != nullptr) Core = &ThreadKeySchedule(Key, KeyLen);
        if (Key == nullptr) throw EKeyError(msg::KeyNotSet);
        if (Mode != ECB && IVBytes == nullptr) throw EKeyError(msg::IVNotSet);
        const auto* B = static_cast<const std::uint8_t*>(IVBytes);
        for (std::size_t I = 0; I < IVLen; ++I) IV[I % 8] ^= B[I];
    }
    TValueSettings(const TValueSettings&) = delete;
    TValueSettings& operator=(const TValueSettings&) = delete;
    ~TValueSettings() { SecureWipeObject(IV); }
};

/// The input and output of one value: the caller's own buffers, or, when
/// they overlap, the output made in a buffer of the thread's and copied.
class TScratch {
public:
    TScratch(const void* In, std::size_t InLen, void* Out, std::size_t OutRoom)
        : FIn(static_cast<const std::uint8_t*>(In)), FOut(static_cast<std::uint8_t*>(Out)), FWork(FOut) {
        const auto A = reinterpret_cast<std::uintptr_t>(In), B = reinterpret_cast<std::uintptr_t>(Out);
        if (InLen != 0 && OutRoom != 0 && A < B + OutRoom && B < A + InLen) {
            Buffer().resize(OutRoom);
            FWork = Buffer().data();
            FRoom = OutRoom;
        }
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    ~TScratch() {
        if (FWork != FOut) SecureWipe(FWork, FRoom);
    }
    const std::uint8_t* In() const noexcept { return FIn; }
    std::uint8_t* Out() const noexcept { return FWork; }
    /// The `Len` bytes of the result into the caller's buffer.
    void Deliver(std::size_t Len) const noexcept {
        if (FWork != FOut && Len != 0) std::memcpy(FOut, FWork, Len);
    }

private:
    static std::vector<std::uint8_t>& Buffer() {
        thread_local std::vector<std::uint8_t> B;
        return B;
    }
    const std::uint8_t* FIn;
    std::uint8_t* FOut;
    std::uint8_t* FWork;
    std::size_t FRoom = 0;
};

/// The CBC-MAC of one value, into `Mac` or, as text, into `Hex`.
void MacValue(const void* Data, std::size_t Len, const void* Key, std::size_t KeyLen, const void* IV, std::size_t IVLen,
              TBlock* Mac, std::string* Hex) {
    CheckData(Data, Len);
    TTarquel T(nullptr);
    Prepare(T, Key, KeyLen, IV, IVLen, TARQUEL_CBC, TARQUEL_RAW);
    EncryptCopy(T, Data, Len); // the MAC is the chain register it leaves
    if (Mac != nullptr) T.CBCMACBlock(*Mac);
    if (Hex != nullptr) T.CBCMACString(*Hex);
}

/// The printable-text coder: its two conversions read no state.
const TTarquel& Coder() {
    static const TTarquel T(nullptr);
    return T;
}

} // namespace

extern "C" {

const char* tarquel_version(void) {
    return TARQUEL_VERSION_STRING;
}

const char* tarquel_last_error(void) {
    return LastError().Text;
}

size_t tarquel_encoded_size(size_t len) {
    // (4n + 2) / 3 without overflowing 4n.
    const size_t Groups = len / 3, Rest = len % 3;
    if (Groups > (SIZE_MAX - 3) / 4) return SIZE_MAX;
    return Groups * 4 + (Rest == 0 ? 0 : Rest + 1);
}

size_t tarquel_decoded_size(size_t len) {
    return len / 4 * 3 + len % 4 * 3 / 4;
}

size_t tarquel_encrypted_size(size_t len, unsigned flags) {
    if (len == 0) return 0;
    if (len > SIZE_MAX - 8) return SIZE_MAX;
    const size_t Raw = (len / 8 + 1) * 8;
    return (flags & TARQUEL_TEXT) != 0 ? tarquel_encoded_size(Raw) : Raw;
}

size_t tarquel_decrypted_max_size(size_t len, unsigned flags) {
    return (flags & TARQUEL_TEXT) != 0 ? tarquel_decoded_size(len) : len;
}

tarquel_status tarquel_encrypt_value(const void* data, size_t len, const void* key, size_t key_len, const void* iv,
                                     size_t iv_len, int mode, unsigned flags, void* out, size_t* out_len) {
    return Guard(LastError(), [&] {
        CheckData(data, len);
        CheckFlags(flags);
        const std::size_t Len = tarquel_encrypted_size(len, flags);
        CheckCapacity(out, out_len, Len);
        const TValueSettings V(key, key_len, iv, iv_len, mode, flags);
        TScratch Scratch(data, len, out, Len);
        detail::encrypt_value(*V.Core, V.Mode, V.IV, V.Text, Scratch.In(), len, Scratch.Out());
        Scratch.Deliver(Len);
        *out_len = Len;
    });
}

tarquel_status tarquel_decrypt_value(const void* data, size_t len, const void* key, size_t key_len, const void* iv,
                                     size_t iv_len, int mode, unsigned flags, void* out, size_t* out_len) {
    TValueStatus Value = TValueStatus::Ok;
    const tarquel_status S = Guard(LastError(), [&] {
        CheckData(data, len);
        CheckFlags(flags);
        const std::size_t Room = tarquel_decrypted_max_size(len, flags);
        CheckCapacity(out, out_len, Room);
        const TValueSettings V(key, key_len, iv, iv_len, mode, flags);
        TScratch Scratch(data, len, out, Room);
        std::size_t Len = 0;
        Value = detail::decrypt_value(*V.Core, V.Mode, V.IV, V.Text, V.Strict, Scratch.In(), len, Scratch.Out(), Len);
        if (Value == TValueStatus::Ok) {
            Scratch.Deliver(Len);
            *out_len = Len;
        }
    });
    if (S != TARQUEL_OK || Value == TValueStatus::Ok) return S;
    // A bad value is an answer, not an exception: its message is set here.
    LastError().Set(ValueStatusMessage(Value));
    return Value == TValueStatus::BadText ? TARQUEL_E_CONVERT : TARQUEL_E_INPUT;
}

tarquel_status tarquel_mac_value(const void* data, size_t len, const void* key, size_t key_len, const void* iv,
                                 size_t iv_len, uint8_t mac[8]) {
    return Guard(LastError(), [&] {
        CheckPointer(mac);
        std::memset(mac, 0, 8);
        TBlock Mac{};
        MacValue(data, len, key, key_len, iv, iv_len, &Mac, nullptr);
        std::memcpy(mac, Mac.data(), 8);
    });
}

tarquel_status tarquel_mac_value_hex(const void* data, size_t len, const void* key, size_t key_len, const void* iv,
                                     size_t iv_len, char hex[17]) {
    return Guard(LastError(), [&] {
        CheckPointer(hex);
        hex[0] = '\0';
        std::string Hex;
        MacValue(data, len, key, key_len, iv, iv_len, nullptr, &Hex);
        std::memcpy(hex, Hex.data(), 16);
        hex[16] = '\0';
    });
}

tarquel_status tarquel_encode(const void* data, size_t len, char* out, size_t* out_len) {
    return Guard(LastError(), [&] {
        CheckData(data, len);
        CheckCapacity(out, out_len, tarquel_encoded_size(len));
        std::string Result = Coder().EncodeString(Copy(data, len));
        Deliver(Result, out, out_len);
    });
}

tarquel_status tarquel_decode(const char* text, size_t len, void* out, size_t* out_len) {
    return Guard(LastError(), [&] {
        CheckData(text, len);
        CheckCapacity(out, out_len, tarquel_decoded_size(len));
        std::string Result = Coder().DecodeString(Copy(text, len));
        Deliver(Result, out, out_len);
    });
}

void tarquel_forget_value_key(void) {
    ForgetThreadKeySchedule();
}

int tarquel_is_utf8(const void* data, size_t len) {
    if (data == nullptr) return len == 0 ? 1 : 0;
    return IsUtf8(std::string_view(static_cast<const char*>(data), len)) ? 1 : 0;
}

} // extern "C"
