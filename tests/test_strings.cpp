// String encryption: padding, both string modes, the chain across calls,
// and OpenSSL over the padded plaintext as an oracle.
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;
using testutil::ExpectThrowMessage;

namespace {

// Sets mode, string mode, key and IV; every component prepared this way starts from the same chain
// register.
void Prepare(TTarquel& T, TCipherMode M, TStringMode S) {
    T.SetCipherMode(M);
    T.SetStringMode(S);
    T.InitialiseString("string key");
    T.LoadIVString("stringIV");
}

} // namespace

TEST(StringEncryption, LengthsInBothModes) {
    // Pairs of plaintext length and raw ciphertext length: padding always adds 1 to 8 bytes, so 8
    // gives 16 and 16 gives 24, while the empty string gives an empty result.
    const std::pair<std::size_t, std::size_t> Cases[] = {{1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {0, 0}};
    for (auto [N, L] : Cases) {
        TTarquel Raw, Text;
        Prepare(Raw, CBC, smNormal);
        Prepare(Text, CBC, smEncode);
        const std::string Plain(N, 'x');
        const std::string C = Raw.EncryptString(Plain);
        EXPECT_EQ(C.size(), L) << N;
        const std::string E = Text.EncryptString(Plain);
        // The printable form has no trailing Base64 padding, giving (4 * L + 2) / 3 characters:
        // e.g. 11 characters for 8 bytes and 22 for 16.
        EXPECT_EQ(E.size(), (4 * L + 2) / 3) << N;
        EXPECT_EQ(E, Text.EncodeString(C)) << N; // the printable form is the encoded raw form
    }
}

TEST(StringEncryption, MatchesOpenSslOverThePaddedPlaintextInEveryMode) {
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t N : {1u, 7u, 8u, 9u, 100u, 1000u}) {
            // The key length varies from 1 to 56 bytes with each case, and each case also gets a
            // new random IV.
            const Bytes Key = testutil::RandomBytes(testutil::RandomSize(1, 56));
            const Bytes IV = testutil::RandomBytes(8);
            const Bytes Plain = testutil::RandomBytes(N);
            // RefIV is a separate copy: after the call it is compared with the component's chain
            // register, while IV still gives both components their start.
            Bytes RefIV = IV;
            const Bytes Expected = testutil::OpenSslCrypt(M, Key, RefIV, testutil::Pad(Plain), true);

            TTarquel T;
            T.SetCipherMode(M);
            T.SetStringMode(smNormal);
            T.InitialiseByte(Key);
            T.LoadIVByte(IV);
            const std::string C = T.EncryptString(testutil::AsString(Plain));
            ASSERT_EQ(testutil::ToHex(C), testutil::ToHex(Expected)) << testutil::ModeName(M) << " " << N;
            EXPECT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(RefIV));

            // A fresh component with the same key and IV must decrypt back to the plaintext and
            // end on the same register as the encryptor.
            TTarquel D;
            D.SetCipherMode(M);
            D.SetStringMode(smNormal);
            D.InitialiseByte(Key);
            D.LoadIVByte(IV);
            EXPECT_EQ(D.DecryptString(C), testutil::AsString(Plain)) << testutil::ModeName(M) << " " << N;
            EXPECT_EQ(D.ChainRegister(), T.ChainRegister());
        }
    }
}

// 17 bytes pad to 24, and three EncryptBlock calls in CFB from the same IV must give the string
// result, so the string path is chained block encryption over the padded text.
TEST(StringEncryption, EqualsBlockByBlockEncryption) {
    TTarquel S, B;
    Prepare(S, CFB, smNormal);
    Prepare(B, CFB, smNormal);
    const Bytes Padded = testutil::Pad(testutil::AsBytes("seventeen bytes!!"));
    const std::string C = S.EncryptString("seventeen bytes!!");
    std::string Expected;
    for (std::size_t Off = 0; Off < Padded.size(); Off += 8) {
        TBlock In, Out;
        std::copy_n(Padded.begin() + static_cast<std::ptrdiff_t>(Off), 8, In.begin());
        B.EncryptBlock(In, Out);
        Expected.append(reinterpret_cast<const char*>(Out.data()), 8);
    }
    EXPECT_EQ(C, Expected);
}

// In ECB the second block decrypts on its own, and for an 8-byte plaintext it must be a whole
// block of padding: eight bytes of 8.
TEST(StringEncryption, FullPaddingBlockForWholeBlocks) {
    TTarquel T;
    Prepare(T, ECB, smNormal);
    const std::string C = T.EncryptString("12345678");
    ASSERT_EQ(C.size(), 16u);
    TBlock Last, Plain;
    std::copy_n(C.data() + 8, 8, reinterpret_cast<char*>(Last.data()));
    T.DecryptBlock(Last, Plain);
    EXPECT_EQ(Plain, TBlock({8, 8, 8, 8, 8, 8, 8, 8}));
}

TEST(StringEncryption, BytesZeroAndHighRoundTripInBothModes) {
    std::string Plain;
    // Every byte value once, then NULs and high bytes again; the string holds its length, so the
    // embedded NULs are kept.
    for (int B = 0; B < 256; ++B) Plain += static_cast<char>(B);
    Plain += std::string("\0\0\x80\xFF", 4);
    for (TStringMode S : {smEncode, smNormal}) {
        TTarquel E, D;
        Prepare(E, OFB, S);
        Prepare(D, OFB, S);
        EXPECT_EQ(D.DecryptString(E.EncryptString(Plain)), Plain);
    }
}

TEST(StringEncryption, ChainRunsAcrossCalls) {
    TTarquel E, D;
    Prepare(E, CBC, smEncode);
    Prepare(D, CBC, smEncode);
    // The register carries over between calls, so the same text encrypts differently the second
    // time, and reloading the IV repeats the first result.
    const std::string First = E.EncryptString("same text");
    const std::string Second = E.EncryptString("same text");
    EXPECT_NE(First, Second);
    E.LoadIVString("stringIV");
    EXPECT_EQ(E.EncryptString("same text"), First);
    // Decrypting in order from the same IV gives the text twice.
    EXPECT_EQ(D.DecryptString(First), "same text");
    EXPECT_EQ(D.DecryptString(Second), "same text");
}

// Key and IV are checked even for empty input, and a failed check leaves Out as it was.
TEST(StringEncryption, EmptyInputsNeedTheKeyButGiveEmptyResults) {
    TTarquel T;
    std::string Out = "old";
    ExpectThrowMessage<EKeyError>([&] { T.EncryptString("", Out); }, "Tarquel: Key not set");
    EXPECT_EQ(Out, "old"); // untouched on a failed key check
    T.SetCipherMode(CBC);
    T.InitialiseString("k");
    // In CBC a key alone is not enough: decryption also needs an IV.
    ExpectThrowMessage<EKeyError>([&] { T.DecryptString("", Out); }, "Tarquel: IV not set");
    EXPECT_EQ(Out, "old");
    // Loading an IV string, even an empty one, passes the check; empty input then gives empty
    // output in both directions.
    T.LoadIVString("");
    T.EncryptString("", Out);
    EXPECT_EQ(Out, "");
    Out = "old";
    T.DecryptString("", Out);
    EXPECT_EQ(Out, "");
    EXPECT_EQ(T.ChainRegister(), TBlock{});
}

TEST(StringEncryption, RejectsMalformedCiphertextBeforeAnyBlock) {
    // Convert marks the cases expected to raise EConvertError; all the others must raise
    // EInputError.
    struct Case {
        TStringMode Mode;
        std::string Input;
        const char* Message;
        bool Convert;
    };
    // Encoded lengths are judged after decoding: 10 characters give 7 bytes, which is too short,
    // and 12 give 9, which is not a multiple of 8.
    const Case Cases[] = {
        {smNormal, std::string(7, 'x'), "Tarquel: Input not valid - too short", false},
        {smEncode, std::string(10, 'A'), "Tarquel: Input not valid - too short", false},
        {smEncode, "A", "Tarquel: Input not valid - too short", false},
        {smNormal, std::string(9, 'x'), "Tarquel: Input not valid - length not a multiple of 8", false},
        {smNormal, std::string(23, 'x'), "Tarquel: Input not valid - length not a multiple of 8", false},
        {smEncode, std::string(12, 'A'), "Tarquel: Input not valid - length not a multiple of 8", false},
        {smEncode, "MK7XMK7XMK7=", "Tarquel: Error converting from Base64 - invalid character", true},
        {smEncode, "MK7XMK7XMK7\n", "Tarquel: Error converting from Base64 - invalid character", true},
    };
    for (const Case& C : Cases) {
        TTarquel T;
        Prepare(T, CBC, C.Mode);
        const TBlock Before = T.ChainRegister();
        std::string Out = "old";
        try {
            T.DecryptString(C.Input, Out);
            ADD_FAILURE() << "accepted " << C.Input;
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()), C.Message);
            EXPECT_EQ(dynamic_cast<const EConvertError*>(&E) != nullptr, C.Convert);
            EXPECT_EQ(dynamic_cast<const EInputError*>(&E) != nullptr, !C.Convert);
        }
        // Unlike a failed key check, a rejected ciphertext empties Out, and the chain register
        // stays where it was.
        EXPECT_EQ(Out, "");
        EXPECT_EQ(T.ChainRegister(), Before);
    }
    TTarquel T;
    Prepare(T, ECB, smEncode);
    // 11 characters decode to 8 bytes, one block, so the length checks let it through.
    EXPECT_NO_THROW((void)T.DecryptString(std::string(11, 'A'))); // 8 bytes once decoded
}

TEST(StringEncryption, WrongKeyDropsPaddingWithoutRaising) {
    TTarquel E, D;
    Prepare(E, CBC, smNormal);
    Prepare(D, CBC, smNormal);
    D.InitialiseString("another key");
    for (int I = 0; I < 50; ++I) {
        const std::string C = E.EncryptString(std::string(20, 'p'));
        // The plaintext the wrong key gives, block by block, predicts the cut.
        TTarquel Probe;
        Prepare(Probe, CBC, smNormal);
        Probe.InitialiseString("another key");
        Probe.LoadIVByte(D.ChainRegister());
        std::string Raw;
        for (std::size_t Off = 0; Off < C.size(); Off += 8) {
            TBlock In, Out;
            std::copy_n(C.data() + Off, 8, reinterpret_cast<char*>(In.data()));
            Probe.DecryptBlock(In, Out);
            Raw.append(reinterpret_cast<const char*>(Out.data()), 8);
        }
        const auto Q = static_cast<unsigned char>(Raw.back());
        const std::string P = D.DecryptString(C);
        // The expected cut is Q bytes when the last byte Q is 1 to 8 and one byte otherwise, with
        // no exception either way.
        EXPECT_EQ(P, Raw.substr(0, Raw.size() - ((Q >= 1 && Q <= 8) ? Q : 1)));
    }
}

// The work is done in the destination's storage: one string as input and
// destination, and a destination that already holds a longer or shorter
// string, give the bytes of a fresh destination.
TEST(StringEncryption, OneStringAsInputAndDestination) {
    for (TCipherMode M : testutil::kAllModes) {
        for (TStringMode S : {smEncode, smNormal}) {
            for (std::size_t Len : {0, 1, 7, 8, 15, 33}) {
                const std::string Plain = testutil::AsString(testutil::RandomBytes(Len));
                // R gives the reference ciphertext from a fresh component; E and D must match it
                // while working in place.
                TTarquel R;
                Prepare(R, M, S);
                const std::string Expected = R.EncryptString(Plain);
                TTarquel E, D;
                Prepare(E, M, S);
                Prepare(D, M, S);
                std::string Text = Plain;
                E.EncryptString(Text, Text);
                EXPECT_EQ(Text, Expected) << testutil::ModeName(M) << " " << Len;
                D.DecryptString(Text, Text);
                EXPECT_EQ(Text, Plain) << testutil::ModeName(M) << " " << Len;
                // Old is longer or shorter than the result; each round restarts E and D from R's
                // register so the round trip holds.
                for (std::string Old : {std::string(200, 'o'), std::string("o")}) {
                    E.LoadIVByte(R.ChainRegister()); // any register, the same for both
                    D.LoadIVByte(R.ChainRegister());
                    E.EncryptString(Plain, Old);
                    // Back starts as three 'b' bytes, and all of them must be replaced.
                    std::string Back(3, 'b');
                    D.DecryptString(Old, Back);
                    EXPECT_EQ(Back, Plain) << testutil::ModeName(M) << " " << Len;
                }
            }
        }
    }
}
