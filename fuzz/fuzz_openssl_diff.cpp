// Differential target: the component against OpenSSL's libcrypto Blowfish
// for arbitrary keys (1 to 56 bytes), IVs and data in all four modes:
// strings (padded plaintext), the data buffer in both directions, the
// chaining register afterwards and the CBC-MAC.
//
// Input: a flags byte (bits 0-1 cipher mode), a key length byte, the key,
// 8 IV bytes, then the data.
#include <algorithm>
#include <cstdint>
#include <string>

// Only the low-level Blowfish API serves as the oracle; OpenSSL 3 marks it
// deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "FuzzSupport.h"
#include <framework/SysUtils.h>

using namespace tarquel;

namespace {

// OpenSSL over whole blocks; `IV` becomes the chaining register afterwards
// (for CFB and OFB, the full-block feedback).
std::string OpenSsl(TCipherMode Mode, const std::string& Key, TBlock& IV, const std::string& Data, bool Encrypt) {
    BF_KEY K;
    BF_set_key(&K, static_cast<int>(Key.size()), reinterpret_cast<const unsigned char*>(Key.data()));
    std::string Out(Data.size(), '\0');
    const auto* In = reinterpret_cast<const unsigned char*>(Data.data());
    auto* O = reinterpret_cast<unsigned char*>(Out.data());
    const auto Len = static_cast<long>(Data.size());
    const int Enc = Encrypt ? BF_ENCRYPT : BF_DECRYPT;
    int Num = 0;
    switch (Mode) {
    case ECB:
        for (long I = 0; I < Len; I += 8) BF_ecb_encrypt(In + I, O + I, &K, Enc);
        break;
    case CBC: BF_cbc_encrypt(In, O, Len, &K, IV.data(), Enc); break;
    case CFB: BF_cfb64_encrypt(In, O, Len, &K, IV.data(), &Num, Enc); break;
    case OFB: BF_ofb64_encrypt(In, O, Len, &K, IV.data(), &Num); break;
    }
    return Out;
}

std::string Pad(std::string Data) {
    const std::size_t P = 8 - Data.size() % 8;
    Data.append(P, static_cast<char>(P));
    return Data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::Input In(Data, Size);
    const TCipherMode Mode = fuzz::ModeOf(In.Byte());
    const std::string Key = In.Bytes(1 + In.Byte() % 56);
    std::string IVText = In.Bytes(8);
    IVText.resize(8, '\0');
    const std::string Msg = In.Rest();
    if (Key.empty()) return 0;

    TBlock IV;
    std::copy_n(IVText.data(), 8, reinterpret_cast<char*>(IV.data()));
    auto Make = [&](TTarquel& T) {
        T.SetCipherMode(Mode);
        T.SetStringMode(smNormal);
        T.InitialiseString(Key);
        T.LoadIVByte(IV);
    };

    // Strings: the padded plaintext, encrypted.
    {
        TTarquel T;
        Make(T);
        TBlock Ref = IV;
        const std::string Expected = Msg.empty() ? std::string() : OpenSsl(Mode, Key, Ref, Pad(Msg), true);
        fuzz::Check(T.EncryptString(Msg) == Expected, "EncryptString differs from OpenSSL");
        fuzz::Check(T.ChainRegister() == Ref, "register after EncryptString differs from OpenSSL");
        if (Mode == CBC && !Msg.empty()) {
            TBlock Mac;
            T.CBCMACBlock(Mac);
            fuzz::Check(std::equal(Mac.begin(), Mac.end(), Expected.end() - 8, Expected.end(),
                                   [](std::uint8_t A, char B) { return A == static_cast<std::uint8_t>(B); }),
                        "CBC-MAC is not the last ciphertext block");
            std::string Hex, RefHex;
            T.CBCMACString(Hex);
            for (std::uint8_t B : Mac) RefHex += framework::IntToHex(B, 2);
            fuzz::Check(Hex == RefHex, "CBCMACString differs from CBCMACBlock");
        }
    }

    // Strings: the data taken as ciphertext (whole blocks), decrypted.
    const std::string Whole = Msg.substr(0, Msg.size() / 8 * 8);
    if (!Whole.empty()) {
        TTarquel T;
        Make(T);
        TBlock Ref = IV;
        std::string Expected = OpenSsl(Mode, Key, Ref, Whole, false);
        const auto Q = static_cast<unsigned char>(Expected.back());
        Expected.resize(Expected.size() - (Q >= 1 && Q <= 8 ? Q : 1));
        fuzz::Check(T.DecryptString(Whole) == Expected, "DecryptString differs from OpenSSL");
        fuzz::Check(T.ChainRegister() == Ref, "register after DecryptString differs from OpenSSL");
    }

    // The data buffer, one chunk of up to 4104 bytes, both directions.
    const std::string Chunk = Whole.substr(0, static_cast<std::size_t>(kMaxBufferLen));
    if (!Chunk.empty()) {
        for (bool Encrypt : {true, false}) {
            TTarquel T;
            Make(T);
            TBlock Ref = IV;
            const std::string Expected = OpenSsl(Mode, Key, Ref, Chunk, Encrypt);
            auto Buf = T.Buffer();
            std::copy(Chunk.begin(), Chunk.end(), Buf.begin());
            const std::uint8_t Beyond = Buf[Chunk.size()] = 0xA5;
            const auto Len = static_cast<std::int32_t>(Chunk.size());
            Encrypt ? T.EncryptBuffer(Len) : T.DecryptBuffer(Len);
            fuzz::Check(std::equal(Expected.begin(), Expected.end(), Buf.begin(),
                                   [](char A, std::uint8_t B) { return static_cast<std::uint8_t>(A) == B; }),
                        "buffer differs from OpenSSL");
            fuzz::Check(Buf[Chunk.size()] == Beyond, "buffer changed past its length");
            fuzz::Check(T.ChainRegister() == Ref, "register after the buffer differs from OpenSSL");
        }
    }
    return 0;
}
