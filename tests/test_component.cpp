// Key and IV state, the key check, single blocks, Burn and the properties.
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;
using testutil::ExpectThrowMessage;
using testutil::ToHex;

namespace {

// Shared eight-byte plaintext, so blocks from different instances or from successive calls can be
// compared directly.
const TBlock kPlain = {1, 2, 3, 4, 5, 6, 7, 8};

} // namespace

// A new instance starts in ECB with smEncode, no key or IV loaded, and an all-zero chain register.
// GetVersion is static, so it needs no instance.
TEST(Component, NewInstanceDefaults) {
    TTarquel T;
    EXPECT_EQ(T.GetCipherMode(), ECB);
    EXPECT_EQ(T.GetStringMode(), smEncode);
    EXPECT_FALSE(T.KeyLoaded());
    EXPECT_FALSE(T.IVLoaded());
    EXPECT_EQ(T.ChainRegister(), TBlock{});
    EXPECT_EQ(TTarquel::GetVersion(), "Tarquel 1.14b");
}

// Valid keys run from 1 to 56 bytes. Every out-of-range load throws the same EKeyError text,
// whether it comes as a string or as a byte span with an explicit or implied length.
TEST(Component, KeyLengthLimits) {
    TTarquel T;
    EXPECT_NO_THROW(T.InitialiseString(std::string(1, 'k')));
    EXPECT_NO_THROW(T.InitialiseString(std::string(56, 'k')));
    TBlock Before, After;
    // This block, made with the 56-byte key, is the reference that later shows the failed loads
    // changed nothing.
    T.EncryptBlock(kPlain, Before);
    const std::string Msg = "Tarquel: Key must be between 1 and 56 bytes";
    ExpectThrowMessage<EKeyError>([&] { T.InitialiseString(""); }, Msg);
    ExpectThrowMessage<EKeyError>([&] { T.InitialiseString(std::string(57, 'k')); }, Msg);
    const Bytes Big(100, 7);
    ExpectThrowMessage<EKeyError>([&] { T.InitialiseByte(Big, 57); }, Msg);
    // A length of zero is rejected even though the span holds 100 bytes.
    ExpectThrowMessage<EKeyError>([&] { T.InitialiseByte(Big, 0); }, Msg);
    // With no length given, the byte loader takes the span's size, which is zero here.
    ExpectThrowMessage<EKeyError>([&] { T.InitialiseByte(Bytes{}); }, Msg);
    // The rejected loads left the 56-byte key in force.
    T.EncryptBlock(kPlain, After);
    EXPECT_EQ(Before, After);
}

// A length of 4 takes bytes 09 08 07 06 from the nine-byte span. That must give the same cipher as
// a four-byte string key of those bytes.
TEST(Component, ByteLoadersUseOnlyLenAndRejectLenBeyondTheSpan) {
    TTarquel A, B;
    const Bytes Key = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    A.InitialiseByte(Key, 4);
    B.InitialiseString(std::string("\x09\x08\x07\x06", 4));
    TBlock X, Y;
    A.EncryptBlock(kPlain, X);
    B.EncryptBlock(kPlain, Y);
    EXPECT_EQ(X, Y);
    // A length past the span's nine bytes has its own message, and the encryption that follows
    // shows the four-byte key survived it.
    ExpectThrowMessage<EKeyError>([&] { A.InitialiseByte(Key, 10); }, "Tarquel: Key length exceeds the bytes given");
    A.EncryptBlock(kPlain, Y);
    EXPECT_EQ(X, Y);
    // Three IV bytes go into the first three register bytes and the rest stay zero. The rejected
    // 10-byte load that follows leaves that register as it was.
    A.LoadIVByte(Key, 3);
    ExpectThrowMessage<EKeyError>([&] { A.LoadIVByte(Key, 10); }, "Tarquel: IV length exceeds the bytes given");
    EXPECT_EQ(ToHex(A.ChainRegister()), "0908070000000000");
}

// The key is tested before the IV, and only the chaining modes need an IV.
TEST(Component, KeyAndIVChecks) {
    TTarquel T;
    ExpectThrowMessage<EKeyError>(
        [&] {
            TBlock O;
            T.EncryptBlock(kPlain, O);
        },
        "Tarquel: Key not set");
    T.SetCipherMode(CBC);
    // The key test comes first, even without an IV.
    ExpectThrowMessage<EKeyError>(
        [&] {
            TBlock O;
            T.DecryptBlock(kPlain, O);
        },
        "Tarquel: Key not set");
    T.InitialiseString("key");
    // With a key but no IV, each of CBC, CFB and OFB refuses to encrypt.
    for (TCipherMode M : {CBC, CFB, OFB}) {
        T.SetCipherMode(M);
        ExpectThrowMessage<EKeyError>(
            [&] {
                TBlock O;
                T.EncryptBlock(kPlain, O);
            },
            "Tarquel: IV not set");
    }
    // Back in ECB no IV is needed, so the same instance now encrypts.
    T.SetCipherMode(ECB);
    TBlock O;
    EXPECT_NO_THROW(T.EncryptBlock(kPlain, O));
}

// Loading order does not matter: an IV loaded before the key is still in force once the key
// arrives.
TEST(Component, IVMayBeLoadedBeforeTheKey) {
    TTarquel T;
    T.SetCipherMode(CBC);
    T.LoadIVString("12345678");
    T.InitialiseString("key");
    TBlock O;
    EXPECT_NO_THROW(T.EncryptBlock(kPlain, O));
}

// IV bytes are XORed into the register position by position, wrapping every eight bytes. An empty
// IV leaves zeros but still counts as loaded.
TEST(Component, IVFolding) {
    struct Case {
        std::string IV;
        std::string Register;
    };
    const Case Cases[] = {
        {"", "0000000000000000"},
        {"abc", "6162630000000000"},
        {"ABCDEFGH", "4142434445464748"},
        // 16 bytes: the XOR of the two halves.
        {"ABCDEFGHabcdefgh", "2020202020202020"},
        // 20 bytes: bytes 16..19 fold onto bytes 0..3 once more.
        {"ABCDEFGHabcdefgh1234", "1112131420202020"},
    };
    // The string and byte loaders must build identical registers for every case.
    for (const Case& C : Cases) {
        TTarquel S, B;
        S.LoadIVString(C.IV);
        const Bytes IV(C.IV.begin(), C.IV.end());
        B.LoadIVByte(IV, static_cast<std::int32_t>(IV.size()));
        EXPECT_EQ(ToHex(S.ChainRegister()), C.Register) << C.IV;
        EXPECT_EQ(S.ChainRegister(), B.ChainRegister()) << C.IV;
        EXPECT_TRUE(S.IVLoaded());
    }
    TTarquel T;
    // A negative length adds no bytes, so the register stays zero, yet the IV is marked loaded.
    T.LoadIVByte(Bytes{1, 2}, -5);
    EXPECT_TRUE(T.IVLoaded());
    EXPECT_EQ(T.ChainRegister(), TBlock{});
}

// In each chaining mode the register carries over between EncryptBlock calls, so the same
// plaintext twice gives two different blocks. Reloading the same IV restarts the chain and
// reproduces the first block.
TEST(Component, ChainRunsAcrossCallsUntilTheIVIsLoadedAgain) {
    for (TCipherMode M : {CBC, CFB, OFB}) {
        TTarquel T;
        T.SetCipherMode(M);
        T.InitialiseString("chain key");
        T.LoadIVString("iv-bytes");
        TBlock C1, C2, Again;
        T.EncryptBlock(kPlain, C1);
        T.EncryptBlock(kPlain, C2);
        EXPECT_NE(C1, C2) << testutil::ModeName(M);
        T.LoadIVString("iv-bytes");
        T.EncryptBlock(kPlain, Again);
        EXPECT_EQ(C1, Again) << testutil::ModeName(M);
    }
}

TEST(Component, RegisterAfterEachModeAndInPlaceBlocks) {
    for (TCipherMode M : testutil::kAllModes) {
        TTarquel T;
        T.SetCipherMode(M);
        T.InitialiseString("register");
        T.LoadIVString("startvec");
        TBlock B = kPlain;
        // The same block serves as input and output. The core's Block is captured straight after,
        // but only the OFB branch uses that copy, after overwriting it.
        T.EncryptBlock(B, B); // in place
        TBlock Keystream = testutil::Access::Core(T).Block;
        switch (M) {
        // ECB never touches the register, so it still holds the loaded IV string.
        case ECB: EXPECT_EQ(ToHex(T.ChainRegister()), ToHex(std::string("startvec"))); break;
        case CBC:
        // In CBC and CFB the register becomes the ciphertext block just produced.
        case CFB: EXPECT_EQ(T.ChainRegister(), B); break;
        case OFB:
            // The register holds the keystream E(IV), not the ciphertext.
            for (int I = 0; I < 8; ++I) Keystream[I] = static_cast<std::uint8_t>(B[I] ^ kPlain[I]);
            EXPECT_EQ(T.ChainRegister(), Keystream);
            break;
        }
        // A second instance with the same key and IV must restore kPlain in place and end with the
        // same register as the encryptor.
        TTarquel D;
        D.SetCipherMode(M);
        D.InitialiseString("register");
        D.LoadIVString("startvec");
        D.DecryptBlock(B, B);
        EXPECT_EQ(B, kPlain) << testutil::ModeName(M);
        EXPECT_EQ(D.ChainRegister(), T.ChainRegister()) << testutil::ModeName(M);
    }
}

// With the same key and IV, CFB and OFB must give identical first blocks.
TEST(Component, CfbAndOfbShareTheFirstBlock) {
    TBlock A, B;
    for (auto [M, Out] : {std::pair{CFB, &A}, std::pair{OFB, &B}}) {
        TTarquel T;
        T.SetCipherMode(M);
        T.InitialiseString("same");
        T.LoadIVString("same iv!");
        T.EncryptBlock(kPlain, *Out);
    }
    EXPECT_EQ(A, B);
}

// Changing mode touches neither the key nor the register. ECB blocks in between leave the register
// alone, so a later CBC block continues from the earlier one.
TEST(Component, ModeChangeKeepsKeyAndRegister) {
    TTarquel T;
    T.SetCipherMode(CBC);
    T.InitialiseString("mode change");
    T.LoadIVString("abcdefgh");
    TBlock O;
    T.EncryptBlock(kPlain, O);
    const TBlock Reg = T.ChainRegister();
    T.SetCipherMode(OFB);
    T.SetCipherMode(ECB);
    EXPECT_EQ(T.ChainRegister(), Reg);
    T.EncryptBlock(kPlain, O);
    EXPECT_EQ(T.ChainRegister(), Reg); // ECB leaves the register alone
    T.SetCipherMode(CBC);
    TBlock Next;
    T.EncryptBlock(kPlain, Next);
    // The next CBC block chains on from where the register stood.
    TTarquel Ref;
    // Ref stays in the default ECB, so encrypting kPlain XOR Reg with it reproduces the CBC step
    // by hand.
    Ref.InitialiseString("mode change");
    TBlock X = kPlain;
    for (int I = 0; I < 8; ++I) X[I] ^= Reg[I];
    Ref.EncryptBlock(X, X);
    EXPECT_EQ(Next, X);
}

// Burn zeroes P, the S tables and the core's Block, and clears both loaded flags. It keeps the
// mode and the chain register.
TEST(Component, BurnForgetsKeyAndIV) {
    TTarquel T;
    T.SetCipherMode(CBC);
    T.InitialiseString("burn me");
    T.LoadIVString("iv");
    TBlock O;
    T.EncryptBlock(kPlain, O);
    const TBlock Reg = T.ChainRegister();
    T.Burn();
    EXPECT_FALSE(T.KeyLoaded());
    EXPECT_FALSE(T.IVLoaded());
    EXPECT_EQ(testutil::Access::Core(T).P, PArray{});
    EXPECT_EQ(testutil::Access::Core(T).S1, SArray{});
    EXPECT_EQ(testutil::Access::Core(T).S4, SArray{});
    EXPECT_EQ(testutil::Access::Core(T).Block, TBlock{});
    EXPECT_EQ(T.ChainRegister(), Reg); // the register itself is kept
    EXPECT_EQ(T.GetCipherMode(), CBC);
    ExpectThrowMessage<EKeyError>([&] { T.EncryptBlock(kPlain, O); }, "Tarquel: Key not set");
    // A new key alone is not enough in CBC, because Burn also cleared the IV flag.
    T.InitialiseString("again");
    ExpectThrowMessage<EKeyError>([&] { T.EncryptBlock(kPlain, O); }, "Tarquel: IV not set");
    T.SetCipherMode(ECB);
    EXPECT_NO_THROW(T.EncryptBlock(kPlain, O));
}

// Catching framework::Exception gets the EKeyError message, and CheckKeys raises the same error
// the block calls raise.
TEST(Component, ExceptionsShareTheFrameworkBase) {
    try {
        TTarquel T;
        T.CheckKeys();
        FAIL();
    } catch (const framework::Exception& E) {
        EXPECT_STREQ(E.what(), "Tarquel: Key not set");
        EXPECT_NE(dynamic_cast<const EKeyError*>(&E), nullptr);
    }
}
