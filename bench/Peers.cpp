/*
 * Adapts three Blowfish libraries to TPeer so the mode rows can run them on Tarquel's data. Each
 * adapter keeps its key schedule and an 8-byte chaining register that Crypt advances in place, so
 * successive calls continue one chain until SetIV reloads it. MakePeer builds an adapter by name,
 * PeerNames lists the accepted names, and PeerVersions reports the libraries for the summary.
 */
#include "Peers.h"

#include <algorithm>
#include <stdexcept>

// The low-level Blowfish API is what libcrypto's own EVP layer runs on;
// OpenSSL 3 marks it deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gcrypt.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/memxor.h>
#include <nettle/version.h>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

namespace bench {

using tarquel::TCipherMode;

namespace {

// FNum is the byte offset within the current block for the CFB and OFB stream calls; SetIV resets
// it with the register.
class TOpenSsl : public TPeer {
public:
    void SetKey(const std::uint8_t* Key, std::size_t Len) override { BF_set_key(&FKey, static_cast<int>(Len), Key); }
    void SetIV(const std::uint8_t* IV) override {
        std::copy_n(IV, 8, FIV);
        FNum = 0;
    }
    void Crypt(TCipherMode Mode, bool Encrypt, std::uint8_t* Data, std::size_t Len) override {
        const int Enc = Encrypt ? BF_ENCRYPT : BF_DECRYPT;
        const auto N = static_cast<long>(Len);
        switch (Mode) {
        case tarquel::ECB:
            // ECB has no multi-block call here, so it steps one 8-byte block at a time; Len is
            // taken as whole blocks.
            for (std::size_t I = 0; I < Len; I += 8) BF_ecb_encrypt(Data + I, Data + I, &FKey, Enc);
            break;
        case tarquel::CBC: BF_cbc_encrypt(Data, Data, N, &FKey, FIV, Enc); break;
        case tarquel::CFB: BF_cfb64_encrypt(Data, Data, N, &FKey, FIV, &FNum, Enc); break;
        // OFB takes no direction, since the same keystream is XORed both ways.
        case tarquel::OFB: BF_ofb64_encrypt(Data, Data, N, &FKey, FIV, &FNum); break;
        }
    }

private:
    BF_KEY FKey{};
    unsigned char FIV[8]{};
    int FNum = 0;
};

// Keeps one handle per mode because a gcrypt handle is opened for a single mode; Crypt indexes FH
// by the mode's value, so this order must match TCipherMode's numbering.
class TGcrypt : public TPeer {
public:
    TGcrypt() {
        // The static lambda runs libgcrypt's initialisation once per process, before any handle is
        // opened.
        static const bool Ready = [] {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
            return true;
        }();
        (void)Ready;
        const int Modes[] = {GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_MODE_CFB, GCRY_CIPHER_MODE_OFB};
        for (int I = 0; I < 4; ++I)
            if (gcry_cipher_open(&FH[I], GCRY_CIPHER_BLOWFISH, Modes[I], 0) != 0)
                throw std::runtime_error("libgcrypt: no Blowfish");
    }
    ~TGcrypt() override {
        for (gcry_cipher_hd_t H : FH) gcry_cipher_close(H);
    }
    void SetKey(const std::uint8_t* Key, std::size_t Len) override {
        for (gcry_cipher_hd_t H : FH) gcry_cipher_setkey(H, Key, Len);
    }
    // Only the ECB handle is keyed, giving one schedule per call for the key setup rows.
    void SetKeyOnce(const std::uint8_t* Key, std::size_t Len) override { gcry_cipher_setkey(FH[0], Key, Len); }
    void SetIV(const std::uint8_t* IV) override {
        // Starts at 1 because the ECB handle takes no IV.
        for (int I = 1; I < 4; ++I) gcry_cipher_setiv(FH[I], IV, 8);
    }
    void Crypt(TCipherMode Mode, bool Encrypt, std::uint8_t* Data, std::size_t Len) override {
        gcry_cipher_hd_t H = FH[static_cast<int>(Mode)];
        // A null input buffer makes gcrypt work in place on Data.
        Encrypt ? gcry_cipher_encrypt(H, Data, Len, nullptr, 0) : gcry_cipher_decrypt(H, Data, Len, nullptr, 0);
    }

private:
    gcry_cipher_hd_t FH[4]{};
};

// nettle has no OFB; it is built here from nettle's block function, as a
// user of nettle would.
class TNettle : public TPeer {
public:
    void SetKey(const std::uint8_t* Key, std::size_t Len) override { blowfish_set_key(&FCtx, Len, Key); }
    void SetIV(const std::uint8_t* IV) override { std::copy_n(IV, 8, FIV); }
    void Crypt(TCipherMode Mode, bool Encrypt, std::uint8_t* Data, std::size_t Len) override {
        // Cast to nettle's generic block-function type, which the CBC and CFB helpers take.
        auto* Enc = reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt);
        auto* Dec = reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt);
        switch (Mode) {
        case tarquel::ECB:
            Encrypt ? blowfish_encrypt(&FCtx, Len, Data, Data) : blowfish_decrypt(&FCtx, Len, Data, Data);
            break;
        case tarquel::CBC:
            Encrypt ? cbc_encrypt(&FCtx, Enc, 8, FIV, Len, Data, Data)
                    : cbc_decrypt(&FCtx, Dec, 8, FIV, Len, Data, Data);
            break;
        case tarquel::CFB:
            // CFB decryption also runs the forward block function, as CFB always does.
            Encrypt ? cfb_encrypt(&FCtx, Enc, 8, FIV, Len, Data, Data)
                    : cfb_decrypt(&FCtx, Enc, 8, FIV, Len, Data, Data);
            break;
        case tarquel::OFB:
            // Each step encrypts the register in place and XORs it into the data, so Encrypt is
            // ignored.
            for (std::size_t I = 0; I < Len; I += 8) {
                blowfish_encrypt(&FCtx, 8, FIV, FIV);
                memxor(Data + I, FIV, 8);
            }
            break;
        }
    }

private:
    blowfish_ctx FCtx{};
    std::uint8_t FIV[8]{};
};

} // namespace

// Unknown names throw invalid_argument; the gcrypt constructor can also throw runtime_error.
std::unique_ptr<TPeer> MakePeer(const std::string& Name) {
    if (Name == "openssl") return std::make_unique<TOpenSsl>();
    if (Name == "gcrypt") return std::make_unique<TGcrypt>();
    if (Name == "nettle") return std::make_unique<TNettle>();
    throw std::invalid_argument("unknown peer " + Name);
}

const std::vector<std::string>& PeerNames() {
    static const std::vector<std::string> Names = {"openssl", "gcrypt", "nettle"};
    return Names;
}

std::string PeerVersions() {
    // Constructing a gcrypt peer runs the one-time initialisation before the version query; the
    // peer is discarded at once.
    MakePeer("gcrypt"); // initialises libgcrypt
    return std::string(OpenSSL_version(OPENSSL_VERSION)) + ", libgcrypt " + gcry_check_version(nullptr) + ", nettle " +
           std::to_string(nettle_version_major()) + "." + std::to_string(nettle_version_minor());
}

} // namespace bench
