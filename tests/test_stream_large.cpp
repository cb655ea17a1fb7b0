// A synthetic stream of about 4.5 GiB through EncryptStream and DecryptStream
// in CBC. Nothing is stored: the plaintext is generated on the fly from its
// position, the ciphertext is hashed and compared with OpenSSL's over the
// same bytes, and the decryption of OpenSSL's ciphertext is checked against
// the generator as it is written. Long: labelled "slow".
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <framework/Streams.h>

#include <algorithm>
#include <memory>

#include "TestUtil.h"

using namespace tarquel;
using framework::TSeekOrigin;

namespace {

constexpr std::int64_t kSize = (std::int64_t{9} << 29) + 5; // 4.5 GiB and 5 bytes
constexpr std::int64_t kPadded = kSize + 3;

// The plaintext byte at any position: 8-byte words of a SplitMix64 hash of
// the word's index, so any range can be made again without storing it.
std::uint64_t Word(std::uint64_t Index) {
    std::uint64_t Z = Index * 0x9E3779B97F4A7C15u + 0x2545F4914F6CDD1Du;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
    return Z ^ (Z >> 31);
}

void Generate(std::int64_t Pos, std::uint8_t* Out, std::int64_t Count) {
    for (std::int64_t I = 0; I < Count;) {
        const std::uint64_t Z = Word(static_cast<std::uint64_t>(Pos + I) / 8);
        const std::int64_t Lane = (Pos + I) % 8;
        const std::int64_t N = std::min<std::int64_t>(8 - Lane, Count - I);
        for (std::int64_t J = 0; J < N; ++J) Out[I + J] = static_cast<std::uint8_t>(Z >> (8 * (Lane + J)));
        I += N;
    }
}

// A stream with a position over a size; reads and writes come from the
// subclasses. Seeks anywhere within [0, size].
class TSyntheticStream : public framework::TStream {
public:
    explicit TSyntheticStream(std::int64_t Size) : FSize(Size) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        const std::int64_t Base = Origin == framework::soBeginning ? 0 : Origin == framework::soCurrent ? FPos : FSize;
        FPos = std::clamp<std::int64_t>(Base + Offset, 0, FSize);
        return FPos;
    }
    std::int64_t Size() override { return FSize; }

protected:
    std::int64_t FSize;
    std::int64_t FPos = 0;
};

class TPlainSource : public TSyntheticStream {
public:
    TPlainSource() : TSyntheticStream(kSize) {}
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        const std::int64_t N = std::min(Count, FSize - FPos);
        Generate(FPos, static_cast<std::uint8_t*>(Buffer), N);
        FPos += N;
        return N;
    }
};

class TSha256 {
public:
    TSha256() : FCtx(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(FCtx.get(), EVP_sha256(), nullptr); }
    void Update(const void* Data, std::int64_t Len) {
        EVP_DigestUpdate(FCtx.get(), Data, static_cast<std::size_t>(Len));
    }
    std::string Final() {
        unsigned char Md[EVP_MAX_MD_SIZE];
        unsigned Len = 0;
        EVP_DigestFinal_ex(FCtx.get(), Md, &Len);
        return testutil::ToHex(Md, Len);
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> FCtx;
};

// Takes the written bytes, hashes and counts them.
class THashSink : public TSyntheticStream {
public:
    THashSink() : TSyntheticStream(0) {}
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        Hash.Update(Buffer, Count);
        FSize = FPos += Count;
        return Count;
    }
    TSha256 Hash;
};

// OpenSSL's CBC ciphertext of the padded plaintext, made as it is read;
// what it hands out is hashed.
class TOpenSslCipherSource : public TSyntheticStream {
public:
    TOpenSslCipherSource(const testutil::Bytes& Key, const testutil::Bytes& IV) : TSyntheticStream(kPadded) {
        BF_set_key(&FKey, static_cast<int>(Key.size()), Key.data());
        std::copy(IV.begin(), IV.end(), FIV);
    }
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        // DecryptStream reads whole blocks from the start.
        EXPECT_EQ(FPos % 8, 0);
        const std::int64_t N = std::min(Count, FSize - FPos);
        auto* Out = static_cast<std::uint8_t*>(Buffer);
        const std::int64_t Real = std::clamp<std::int64_t>(kSize - FPos, 0, N);
        Generate(FPos, Out, Real);
        std::fill(Out + Real, Out + N, static_cast<std::uint8_t>(kPadded - kSize));
        BF_cbc_encrypt(Out, Out, static_cast<long>(N), &FKey, FIV, BF_ENCRYPT);
        Hash.Update(Out, N);
        FPos += N;
        return N;
    }
    TSha256 Hash;
    unsigned char FIV[8];

private:
    BF_KEY FKey;
};

// Compares what is written with the generator, without keeping it.
class TPlainChecker : public TSyntheticStream {
public:
    TPlainChecker() : TSyntheticStream(0) {}
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        FExpected.resize(static_cast<std::size_t>(Count));
        Generate(FPos, FExpected.data(), Count);
        if (FirstDifference < 0 &&
            !std::equal(FExpected.begin(), FExpected.end(), static_cast<const std::uint8_t*>(Buffer)))
            FirstDifference = FPos;
        FSize = FPos += Count;
        return Count;
    }
    std::int64_t FirstDifference = -1;

private:
    std::vector<std::uint8_t> FExpected;
};

} // namespace

TEST(LargeStreams, RoundTripOfAGeneratedStreamAbove4GiB) {
    const testutil::Bytes Key = testutil::AsBytes("a 4.5 GiB stream"), IV = testutil::AsBytes("bigIV!!!");
    TTarquel Enc, Dec;
    for (TTarquel* T : {&Enc, &Dec}) {
        T->SetCipherMode(CBC);
        T->InitialiseByte(Key);
        T->LoadIVByte(IV);
    }

    TPlainSource Plain;
    THashSink Cipher;
    Enc.EncryptStream(Plain, Cipher);
    EXPECT_EQ(Plain.Position(), kSize);
    EXPECT_EQ(Cipher.Size(), kPadded);

    TOpenSslCipherSource Reference(Key, IV);
    TPlainChecker Back;
    Dec.DecryptStream(Reference, Back);
    EXPECT_EQ(Reference.Position(), kPadded);
    EXPECT_EQ(Back.Size(), kSize);
    EXPECT_EQ(Back.FirstDifference, -1) << "the decryption differs from the plaintext there";

    EXPECT_EQ(Cipher.Hash.Final(), Reference.Hash.Final()) << "the ciphertext differs from OpenSSL's";
    EXPECT_EQ(testutil::ToHex(Enc.ChainRegister()), testutil::ToHex(Reference.FIV, 8));
    EXPECT_EQ(Dec.ChainRegister(), Enc.ChainRegister());
}
