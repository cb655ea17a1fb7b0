/*
 * Implements the shared test helpers: hex text in both directions, a fixed-seed random source and
 * the lengths and bytes drawn from it, block padding, mode names, and the OpenSSL Blowfish oracle.
 * Every random value comes from the one generator in Rng, so what a test draws depends on how many
 * draws came before it in the same run. The oracle is compiled only when
 * TARQUEL_TEST_WITHOUT_OPENSSL is not defined.
 */
#include "TestUtil.h"

// Only the low-level Blowfish API serves as an oracle here; OpenSSL 3 marks
// it deprecated. The cross-compiled byte-order check builds without it.
#ifndef TARQUEL_TEST_WITHOUT_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#endif

#include <stdexcept>

namespace testutil {

Bytes FromHex(const std::string& Hex) {
    // Pairs of digits are read left to right, so an odd count has no place for its last digit.
    if (Hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    Bytes Out;
    for (std::size_t I = 0; I < Hex.size(); I += 2)
        Out.push_back(static_cast<std::uint8_t>(std::stoul(Hex.substr(I, 2), nullptr, 16)));
    return Out;
}

std::string ToHex(const std::uint8_t* Data, std::size_t Len) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string Out;
    for (std::size_t I = 0; I < Len; ++I) {
        // The high nibble comes first and the digits are upper case: 0xA5 gives "A5".
        Out += kDigits[Data[I] >> 4];
        Out += kDigits[Data[I] & 15];
    }
    return Out;
}

std::mt19937_64& Rng() {
    // A function-local static, seeded once on the first call and shared by every caller.
    static std::mt19937_64 Gen(0x7A52C3E1u);
    return Gen;
}

Bytes RandomBytes(std::size_t Len) {
    Bytes Out(Len);
    for (auto& B : Out) B = static_cast<std::uint8_t>(Rng()());
    return Out;
}

std::size_t RandomSize(std::size_t Lo, std::size_t Hi) {
    // Both bounds are included: RandomSize(0, 1) gives 0 or 1.
    return std::uniform_int_distribution<std::size_t>(Lo, Hi)(Rng());
}

Bytes Pad(Bytes Data) {
    // P is always 1 to 8. For 5 bytes P is 3, so three bytes of 3 are added; a length already a
    // multiple of 8 gets a whole block of eight 8s.
    const std::size_t P = 8 - Data.size() % 8;
    Data.insert(Data.end(), P, static_cast<std::uint8_t>(P));
    return Data;
}

const char* ModeName(tarquel::TCipherMode M) {
    switch (M) {
    case tarquel::ECB: return "ECB";
    case tarquel::CBC: return "CBC";
    case tarquel::CFB: return "CFB";
    case tarquel::OFB: return "OFB";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

#ifndef TARQUEL_TEST_WITHOUT_OPENSSL
Bytes OpenSslCrypt(tarquel::TCipherMode Mode, const Bytes& Key, Bytes& IV, const Bytes& Data, bool Encrypt) {
    BF_KEY K;
    BF_set_key(&K, static_cast<int>(Key.size()), Key.data());
    Bytes Out(Data.size());
    const int Enc = Encrypt ? BF_ENCRYPT : BF_DECRYPT;
    // Num is the position within the feedback block for CFB and OFB; it starts at 0 and, with
    // whole blocks, ends at 0.
    int Num = 0;
    switch (Mode) {
    case tarquel::ECB:
        // ECB steps 8 bytes at a time and leaves IV untouched.
        for (std::size_t I = 0; I < Data.size(); I += 8) BF_ecb_encrypt(Data.data() + I, Out.data() + I, &K, Enc);
        break;
    case tarquel::CBC:
        BF_cbc_encrypt(Data.data(), Out.data(), static_cast<long>(Data.size()), &K, IV.data(), Enc);
        break;
    case tarquel::CFB:
        BF_cfb64_encrypt(Data.data(), Out.data(), static_cast<long>(Data.size()), &K, IV.data(), &Num, Enc);
        break;
    case tarquel::OFB:
        // OFB takes no direction because both directions apply the same keystream.
        BF_ofb64_encrypt(Data.data(), Out.data(), static_cast<long>(Data.size()), &K, IV.data(), &Num);
        break;
    }
    return Out;
}
#endif

} // namespace testutil
