// The data buffer operations and the CBC-MAC.
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;
using testutil::ExpectThrowMessage;

namespace {

// Sets the mode before the key and IV. The key "buffer key" and IV "bufferIV" are the same
// literals the tests hand to OpenSslCrypt as the reference, so any change here must be made there
// too.
void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("buffer key");
    T.LoadIVString("bufferIV");
}

// Writes Data over the start of the component's buffer. Data must not be longer than the buffer,
// and bytes past Data.size() keep whatever they held.
void Fill(TTarquel& T, const Bytes& Data) {
    std::copy(Data.begin(), Data.end(), T.Buffer().begin());
}

// Copies the first Len bytes of the buffer out; Len is cast to ptrdiff_t for the iterator
// arithmetic.
Bytes Take(TTarquel& T, std::size_t Len) {
    return {T.Buffer().begin(), T.Buffer().begin() + static_cast<std::ptrdiff_t>(Len)};
}

} // namespace

TEST(Buffer, MatchesOpenSslAndLeavesBytesPastLenAlone) {
    for (TCipherMode M : testutil::kAllModes) {
        for (std::int32_t Len : {8, 16, 4096, 4104}) {
            // Random data fills the whole buffer, not just Len bytes, so that the bytes past Len
            // can be checked for being untouched.
            const Bytes Data = testutil::RandomBytes(kBufferSize);
            TTarquel T;
            Prepare(T, M);
            Fill(T, Data);
            T.EncryptBuffer(Len);
            Bytes IV = testutil::AsBytes("bufferIV");
            // IV is a named local that is later compared with the chaining register, so the
            // register after EncryptBuffer must equal what the reference call leaves in it.
            const Bytes Expected = testutil::OpenSslCrypt(M, testutil::AsBytes("buffer key"), IV,
                                                          Bytes(Data.begin(), Data.begin() + Len), true);
            EXPECT_EQ(testutil::ToHex(Take(T, static_cast<std::size_t>(Len))), testutil::ToHex(Expected));
            // Only the first Len bytes may change: with Len 8, every byte from offset 8 to the end
            // must still be Data.
            EXPECT_TRUE(std::equal(Data.begin() + Len, Data.end(), T.Buffer().begin() + Len));
            EXPECT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(IV));

            // Reloading the IV resets the chain the encryption advanced; without it, CBC, CFB and
            // OFB would decrypt from the wrong register.
            T.LoadIVString("bufferIV");
            T.DecryptBuffer(Len);
            // The whole buffer is compared, so this also checks that decryption left the bytes
            // past Len alone.
            EXPECT_TRUE(std::equal(Data.begin(), Data.end(), T.Buffer().begin())) << testutil::ModeName(M);
        }
    }
}

TEST(Buffer, SplitCallsEqualOneCall) {
    for (TCipherMode M : testutil::kAllModes) {
        const Bytes Data = testutil::RandomBytes(32);
        TTarquel One, Two;
        Prepare(One, M);
        Prepare(Two, M);
        Fill(One, Data);
        One.EncryptBuffer(32);
        Bytes Joined;
        for (int Half = 0; Half < 2; ++Half) {
            Fill(Two, Bytes(Data.begin() + Half * 16, Data.begin() + Half * 16 + 16));
            Two.EncryptBuffer(16);
            const Bytes Part = Take(Two, 16);
            Joined.insert(Joined.end(), Part.begin(), Part.end());
        }
        // Two 16-byte calls must equal one 32-byte call, which holds only if the chain state
        // carries over from one call to the next.
        EXPECT_EQ(Joined, Take(One, 32)) << testutil::ModeName(M);
        EXPECT_EQ(One.ChainRegister(), Two.ChainRegister());
    }
}

TEST(Buffer, RejectsBadLengthsBeforeAnything) {
    TTarquel T; // no key: the length test comes first
    T.Buffer()[0] = 0x5A;
    // Rejected lengths: zero, negative, not a multiple of 8 (4, 9, 4100), and multiples of 8 above
    // 4104 (4112, 8000).
    for (std::int32_t Len : {0, -8, 4, 9, 4100, 4112, 8000}) {
        ExpectThrowMessage<EInputError>([&] { T.EncryptBuffer(Len); },
                                        "Tarquel: Buffer length must be a multiple of 8 from 8 to 4104");
        ExpectThrowMessage<EInputError>([&] { T.DecryptBuffer(Len); },
                                        "Tarquel: Buffer length must be a multiple of 8 from 8 to 4104");
    }
    // A rejected length must leave the buffer untouched.
    EXPECT_EQ(T.Buffer()[0], 0x5A);
    // With a valid length, the missing key is the next thing reported.
    ExpectThrowMessage<EKeyError>([&] { T.EncryptBuffer(8); }, "Tarquel: Key not set");
    T.SetCipherMode(OFB);
    T.InitialiseString("k");
    // OFB with a key but no IV reports the IV, and still changes no byte.
    ExpectThrowMessage<EKeyError>([&] { T.DecryptBuffer(8); }, "Tarquel: IV not set");
    EXPECT_EQ(T.Buffer()[0], 0x5A);
}

TEST(Buffer, EcbRepeatsEqualBlocksAndKeepsTheRegister) {
    TTarquel T;
    Prepare(T, ECB);
    Fill(T, Bytes(16, 0x42));
    T.EncryptBuffer(16);
    // ECB encrypts equal plaintext blocks to equal ciphertext blocks and never moves the register
    // from the loaded IV.
    EXPECT_TRUE(std::equal(T.Buffer().begin(), T.Buffer().begin() + 8, T.Buffer().begin() + 8));
    EXPECT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(std::string("bufferIV")));
}

TEST(CbcMac, IsTheLastCiphertextBlock) {
    const Bytes Data = testutil::RandomBytes(64);
    TTarquel E;
    Prepare(E, CBC);
    TBlock Mac;
    E.CBCMACBlock(Mac);
    // Before any block is processed, the register holds the IV, so the MAC equals the IV.
    EXPECT_EQ(testutil::ToHex(Mac), testutil::ToHex(std::string("bufferIV"))); // fresh IV: the IV itself
    Fill(E, Data);
    E.EncryptBuffer(64);
    E.CBCMACBlock(Mac);
    // 64 bytes give 128 hex digits; the last 8 bytes are digits 112 to 127.
    EXPECT_EQ(testutil::ToHex(Mac), testutil::ToHex(Take(E, 64)).substr(112));
    Bytes IV = testutil::AsBytes("bufferIV");
    const Bytes Ref = testutil::OpenSslCrypt(CBC, testutil::AsBytes("buffer key"), IV, Data, true);
    EXPECT_EQ(testutil::ToHex(Mac), testutil::ToHex(Bytes(Ref.end() - 8, Ref.end())));
    TBlock Again;
    E.CBCMACBlock(Again);
    EXPECT_EQ(Mac, Again); // reading changes nothing

    TTarquel D; // decrypting leaves the same code
    Prepare(D, CBC);
    Fill(D, Take(E, 64));
    // CBC decryption also leaves the last ciphertext block in the register, so D's code matches
    // E's.
    D.DecryptBuffer(64);
    D.CBCMACBlock(Again);
    EXPECT_EQ(Mac, Again);
    std::string Hex;
    D.CBCMACString(Hex);
    EXPECT_EQ(Hex, testutil::ToHex(Mac));
}

TEST(CbcMac, HexFormPadsEveryByteToTwoCapitalDigits) {
    TTarquel T;
    T.SetCipherMode(CBC);
    T.InitialiseString("k");
    // Each byte becomes two capital digits with a leading zero: 0 gives "00", 10 gives "0A".
    T.LoadIVByte(Bytes{0, 10, 255, 1, 0xAB, 0x10, 0x0F, 0xF0});
    std::string Hex;
    T.CBCMACString(Hex);
    EXPECT_EQ(Hex, "000AFF01AB100FF0");
}

TEST(CbcMac, ModeTestComesFirstAndLeavesOutputsAsSaid) {
    for (TCipherMode M : {ECB, CFB, OFB}) {
        TTarquel T; // no key at all
        T.SetCipherMode(M);
        TBlock Mac;
        Mac.fill(0xEE);
        // The mode check runs before the key check. On failure the block output is zeroed, while
        // the string output below keeps its old text.
        ExpectThrowMessage<EKeyError>([&] { T.CBCMACBlock(Mac); }, "Tarquel: Mode must be CBC for CBCMAC");
        EXPECT_EQ(Mac, TBlock{});
        std::string Hex = "previous";
        ExpectThrowMessage<EKeyError>([&] { T.CBCMACString(Hex); }, "Tarquel: Mode must be CBC for CBCMAC");
        EXPECT_EQ(Hex, "previous");
    }
    TTarquel T;
    T.SetCipherMode(CBC);
    std::string Hex = "previous";
    // In CBC the key is checked, then the IV, and a failure never touches Hex.
    ExpectThrowMessage<EKeyError>([&] { T.CBCMACString(Hex); }, "Tarquel: Key not set");
    T.InitialiseString("k");
    ExpectThrowMessage<EKeyError>([&] { T.CBCMACString(Hex); }, "Tarquel: IV not set");
    EXPECT_EQ(Hex, "previous");
}
