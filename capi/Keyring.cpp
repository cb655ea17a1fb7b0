// The keyring of named keys: built from a key file or text, its entries
// seen without their bytes, and one keyed handle per key.
#include "KeyringParts.h"

#include <Tarquel/SecureWipe.h>
#include <Tarquel/TarquelErrors.h>

#include <cstring>

struct tarquel_keyring {
    std::vector<std::unique_ptr<tarquel::capi::TNamedKey>> Keys;
};

namespace tarquel::capi {

TNamedKey::~TNamedKey() {
    tarquel_free(Ctx); // wipes the key schedule and the chain
    SecureWipe(Key, sizeof Key);
    SecureWipe(IV, sizeof IV);
    KeyLen = IVLen = 0;
}

namespace {

/// Wipes a string holding key file text (its storage past the size was
/// never written with the file's bytes).
void WipeText(std::string& S) noexcept {
    if (!S.empty()) SecureWipe(S.data(), S.size());
}

tarquel_status Build(std::string_view Text, tarquel_keyring** Ring) {
    return Guard(LastError(), [&] {
        CheckPointer(Ring);
        *Ring = nullptr;
        auto R = std::make_unique<tarquel_keyring>();
        R->Keys = ParseKeyText(Text);
        *Ring = R.release();
    });
}

/// Raises the handle's failure as this thread's message.
void Check(tarquel_status St, const tarquel_ctx* Ctx) {
    if (St != TARQUEL_OK) throw TBoundaryError{St, tarquel_errmsg(Ctx)};
}

} // namespace

} // namespace tarquel::capi

using namespace tarquel;
using namespace tarquel::capi;

extern "C" {

tarquel_status tarquel_keyring_parse(const char* text, size_t len, tarquel_keyring** ring) {
    if (text == nullptr && len != 0) return Guard(LastError(), [] { CheckData(nullptr, 1); });
    return Build(std::string_view(len == 0 ? "" : text, len), ring);
}

tarquel_status tarquel_keyring_read(const char* path, tarquel_keyring** ring) {
    if (ring != nullptr) *ring = nullptr;
    std::string Text;
    const tarquel_status St = Guard(LastError(), [&] {
        CheckPointer(ring);
        Text = ReadKeyFile(path);
    });
    if (St != TARQUEL_OK) return St;
    const tarquel_status Parsed = Build(Text, ring);
    WipeText(Text);
    return Parsed;
}

void tarquel_keyring_free(tarquel_keyring* ring) {
    delete ring; // each entry wipes itself
}

size_t tarquel_keyring_size(const tarquel_keyring* ring) {
    return ring == nullptr ? 0 : ring->Keys.size();
}

const tarquel_named_key* tarquel_keyring_entry(const tarquel_keyring* ring, size_t index) {
    if (ring == nullptr || index >= ring->Keys.size()) return nullptr;
    return &ring->Keys[index]->View;
}

long tarquel_keyring_find(const tarquel_keyring* ring, const char* name, size_t len) {
    if (ring == nullptr || (name == nullptr && len != 0)) return -1;
    for (std::size_t I = 0; I < ring->Keys.size(); ++I) {
        const std::string& N = ring->Keys[I]->Name;
        if (N.size() == len && std::memcmp(N.data(), name, len) == 0) return static_cast<long>(I);
    }
    return -1;
}

tarquel_status tarquel_keyring_handle(tarquel_keyring* ring, size_t index, int mode, int string_mode, int strict,
                                      const void* iv, size_t iv_len, tarquel_ctx** ctx) {
    return Guard(LastError(), [&] {
        CheckPointer(ring);
        CheckPointer(ctx);
        CheckData(iv, iv_len);
        if (index >= ring->Keys.size()) throw TBoundaryError{TARQUEL_E_ARGUMENT, kNullPointer};
        TNamedKey& K = *ring->Keys[index];
        if (K.Ctx == nullptr) {
            tarquel_ctx* C = tarquel_new();
            if (C == nullptr) throw std::bad_alloc();
            const tarquel_status St = tarquel_set_key(C, K.Key, K.KeyLen);
            if (St != TARQUEL_OK) {
                const TBoundaryError E{St, tarquel_errmsg(C)};
                tarquel_free(C);
                throw E;
            }
            K.Ctx = C;
        }
        tarquel_ctx* C = K.Ctx;
        Check(tarquel_set_mode(C, mode < 0 ? K.Mode : mode), C);
        Check(tarquel_set_string_mode(C, string_mode), C);
        Check(tarquel_set_strict_padding(C, strict), C);
        const void* ChainFrom = iv != nullptr ? iv : (K.HasIV ? K.IV : nullptr);
        const std::size_t ChainLen = iv != nullptr ? iv_len : K.IVLen;
        if (ChainFrom != nullptr) {
            Check(tarquel_set_iv(C, ChainFrom, ChainLen), C);
            K.ChainLoaded = true;
        } else if (K.ChainLoaded) {
            // No IV this time: the handle forgets the last one, so that a
            // chaining mode is refused rather than run from a stale chain.
            Check(tarquel_burn(C), C);
            K.ChainLoaded = false;
            Check(tarquel_set_key(C, K.Key, K.KeyLen), C);
        }
        *ctx = C;
    });
}

} // extern "C"
