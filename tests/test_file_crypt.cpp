// Files and streams: the format against OpenSSL, files and streams reading
// each other's output, the chain across operations, positions, empty inputs
// and the key checks.
#include <gtest/gtest.h>

#include <framework/Streams.h>

#include "FileTestUtil.h"

using namespace tarquel;
using framework::TMemoryStream;
using testutil::AsBytes;
using testutil::Bytes;
using testutil::ExpectThrowMessage;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::ToHex;
using testutil::WriteFile;

namespace {

const Bytes kKey = AsBytes("files and streams key");
const Bytes kIV = testutil::FromHex("F0E1D2C3B4A59687");

// Sets mode M and loads kKey and kIV. Calling it again reloads the IV and so restarts the chain.
void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseByte(kKey);
    T.LoadIVByte(kIV);
}

// The padded plaintext through OpenSSL's Blowfish, chained from kIV.
Bytes Oracle(TCipherMode M, const Bytes& Plain) {
    Bytes IV = kIV;
    return testutil::OpenSslCrypt(M, kKey, IV, testutil::Pad(Plain), true);
}

// Copies the stream's whole memory, whatever its position.
Bytes Content(const TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

} // namespace

TEST(FileCrypt, FilesAndStreamsMatchOpenSslAndReadEachOther) {
    // The sizes sit on and around 8-byte block and 4096-byte chunk boundaries, with three random
    // sizes added.
    std::vector<std::size_t> Sizes = {0, 1, 7, 8, 9, 4088, 4095, 4096, 4097, 4104, 8191, 8192, 8193};
    for (int I = 0; I < 3; ++I) Sizes.push_back(testutil::RandomSize(1, 20000));
    TempDir Dir;
    const std::string Plain = Dir / "plain", FileCipher = Dir / "file.enc", StreamCipher = Dir / "stream.enc",
                      Back = Dir / "back";
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t N : Sizes) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + " size " + std::to_string(N));
            const Bytes Data = testutil::RandomBytes(N);
            const Bytes Expected = Oracle(M, Data);
            // Padding always adds 1 to 8 bytes: N=0 and N=7 both give 8 bytes, and N=8 gives 16.
            ASSERT_EQ(Expected.size(), (N / 8 + 1) * 8);
            WriteFile(Plain, Data);
            TTarquel T;
            Prepare(T, M);

            T.EncryptFile(Plain, FileCipher);
            EXPECT_EQ(ToHex(ReadFile(FileCipher)), ToHex(Expected));
            // The data buffer keeps the final chunk, which carries the padding:
            // 4104 bytes long when the input is a whole number of chunks.
            const std::size_t Final = N == 0 ? 0 : (N - 1) / 4096 * 4096;
            EXPECT_TRUE(
                std::equal(Expected.begin() + static_cast<std::ptrdiff_t>(Final), Expected.end(), T.Buffer().begin()));

            // The one difference: an empty stream gives no output at all.
            T.LoadIVByte(kIV);
            TMemoryStream In(Data), Out;
            T.EncryptStream(In, Out);
            EXPECT_EQ(ToHex(Content(Out)), N == 0 ? "" : ToHex(Expected));
            WriteFile(StreamCipher, Content(Out));

            // Each decrypting operation reads what either encrypting one wrote.
            T.LoadIVByte(kIV);
            // Decryption goes three ways: from the file cipher, from the stream cipher and from a
            // memory stream, and each must return Data.
            T.DecryptFile(FileCipher, Back);
            EXPECT_EQ(ReadFile(Back), Data);
            T.LoadIVByte(kIV);
            T.DecryptFile(StreamCipher, Back);
            EXPECT_EQ(ReadFile(Back), Data);
            T.LoadIVByte(kIV);
            TMemoryStream CipherIn(Expected), PlainOut;
            T.DecryptStream(CipherIn, PlainOut);
            EXPECT_EQ(Content(PlainOut), Data);
        }
    }
}

TEST(FileCrypt, ChainRunsOnAcrossOperations) {
    TempDir Dir;
    const Bytes A = testutil::RandomBytes(100), B = testutil::RandomBytes(5000);
    WriteFile(Dir / "a", A);
    WriteFile(Dir / "b", B);
    Bytes Joined = testutil::Pad(A);
    const Bytes PadB = testutil::Pad(B);
    Joined.insert(Joined.end(), PadB.begin(), PadB.end());
    Bytes IV = kIV;
    // Encrypting both padded inputs as one CBC run gives the reference. A's 100 bytes pad to 104,
    // so B's ciphertext starts at offset 104.
    const Bytes Both = testutil::OpenSslCrypt(CBC, kKey, IV, Joined, true);
    const Bytes EncA(Both.begin(), Both.begin() + 104), EncB(Both.begin() + 104, Both.end());

    TTarquel T;
    Prepare(T, CBC);
    T.EncryptFile(Dir / "a", Dir / "a.enc");
    T.EncryptFile(Dir / "b", Dir / "b.enc");
    EXPECT_EQ(ReadFile(Dir / "a.enc"), EncA);
    EXPECT_EQ(ReadFile(Dir / "b.enc"), EncB);
    // After both files the register holds the last ciphertext block of the joined run.
    EXPECT_EQ(ToHex(T.ChainRegister()), ToHex(Bytes(Both.end() - 8, Both.end())));

    // Streams continue the chain the same way.
    Prepare(T, CBC);
    TMemoryStream InA(A), InB(B), OutA, OutB;
    T.EncryptStream(InA, OutA);
    T.EncryptStream(InB, OutB);
    EXPECT_EQ(Content(OutB), EncB);

    // The second file decrypts after the first, or from the first's last block.
    TTarquel D;
    Prepare(D, CBC);
    // D decrypts a.enc first, which leaves its register ready for b.enc.
    D.DecryptFile(Dir / "a.enc", Dir / "a.out");
    D.DecryptFile(Dir / "b.enc", Dir / "b.out");
    EXPECT_EQ(ReadFile(Dir / "b.out"), B);
    TTarquel E;
    Prepare(E, CBC);
    // E starts directly from A's last ciphertext block, the register that b.enc's decryption
    // needs.
    E.LoadIVByte(Bytes(EncA.end() - 8, EncA.end()));
    E.DecryptFile(Dir / "b.enc", Dir / "b.out2");
    EXPECT_EQ(ReadFile(Dir / "b.out2"), B);
}

TEST(FileCrypt, StreamsStartAtTheirFirstByteAndOutputKeepsItsTail) {
    const Bytes Data = testutil::RandomBytes(5000);
    const Bytes Expected = Oracle(OFB, Data);
    TTarquel T;
    Prepare(T, OFB);
    TMemoryStream In(Data), Out(Bytes(10000, 0xEE));
    // Both positions are ignored on entry: reading starts at byte 0, writing starts at byte 0, and
    // Out keeps its old bytes past the 5008 written.
    In.SetPosition(1234);
    Out.SetPosition(77);
    T.EncryptStream(In, Out);
    EXPECT_EQ(In.Position(), 5000);
    EXPECT_EQ(Out.Position(), 5008);
    EXPECT_EQ(Out.Size(), 10000);
    Bytes Want = Expected;
    Want.resize(10000, 0xEE);
    EXPECT_EQ(ToHex(Content(Out)), ToHex(Want));

    T.LoadIVByte(kIV);
    TMemoryStream CipherIn(Expected), PlainOut(Bytes(6000, 0x11));
    // Decryption also reads from byte 0 despite position 4100. It writes 5000 plain bytes and
    // leaves the tail of 0x11 bytes.
    CipherIn.SetPosition(4100);
    T.DecryptStream(CipherIn, PlainOut);
    EXPECT_EQ(PlainOut.Position(), 5000);
    Want = Data;
    Want.resize(6000, 0x11);
    EXPECT_EQ(Content(PlainOut), Want);
}

// An empty input returns before any key check. Both positions end at 0, and Out keeps its old
// content.
TEST(FileCrypt, EmptyStreamsNeedNoKeyAndAreRewound) {
    TTarquel T; // no key: an empty stream is never checked
    T.SetCipherMode(CBC);
    for (bool Encrypt : {true, false}) {
        TMemoryStream In, Out(AsBytes("old bytes"));
        Out.SetPosition(3);
        if (Encrypt)
            T.EncryptStream(In, Out);
        else
            T.DecryptStream(In, Out);
        EXPECT_EQ(In.Position(), 0);
        EXPECT_EQ(Out.Position(), 0);
        EXPECT_EQ(Content(Out), AsBytes("old bytes"));
    }
}

// The file operations check the key and IV before opening anything, so even a missing input
// reports the key error and no output appears. The stream operations read one 4096-byte chunk
// first and throw before writing.
TEST(FileCrypt, KeyAndIVAreCheckedBeforeFilesAndAfterTheFirstStreamRead) {
    TempDir Dir;
    WriteFile(Dir / "in", Bytes(16, 1));
    struct Case {
        bool Key;
        std::string Msg;
    };
    for (const Case& C : {Case{false, "Tarquel: Key not set"}, Case{true, "Tarquel: IV not set"}}) {
        TTarquel T;
        T.SetCipherMode(CFB);
        if (C.Key) T.InitialiseByte(kKey);
        ExpectThrowMessage<EKeyError>([&] { T.EncryptFile(Dir / "in", Dir / "out"); }, C.Msg);
        ExpectThrowMessage<EKeyError>([&] { T.DecryptFile(Dir / "in", Dir / "out"); }, C.Msg);
        ExpectThrowMessage<EKeyError>([&] { T.EncryptFile(Dir / "missing", Dir / "out"); }, C.Msg);
        EXPECT_FALSE(testutil::Exists(Dir / "out"));

        for (bool Encrypt : {true, false}) {
            TMemoryStream In(Bytes(5000, 2)), Out;
            ExpectThrowMessage<EKeyError>([&] { Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out); },
                                          C.Msg);
            EXPECT_EQ(In.Position(), 4096); // the first chunk was read
            EXPECT_EQ(Out.Size(), 0);
        }
    }
}

TEST(FileCrypt, MissingInputCreatesNoOutput) {
    TempDir Dir;
    std::filesystem::create_directory(Dir / "adir");
    TTarquel T;
    Prepare(T, ECB);
    // A missing file, a directory and a path under a missing directory all count as not found, and
    // none of them leaves an output file.
    for (const std::string& Input : {Dir / "missing", Dir / "adir", Dir / "nodir/missing"}) {
        SCOPED_TRACE(Input);
        ExpectThrowMessage<EFileError>([&] { T.EncryptFile(Input, Dir / "out"); }, "Tarquel: Input file not found");
        ExpectThrowMessage<EFileError>([&] { T.DecryptFile(Input, Dir / "out"); }, "Tarquel: Input file not found");
        EXPECT_FALSE(testutil::Exists(Dir / "out"));
    }
}

TEST(FileCrypt, StreamSizesBeyond32BitsAreKeptWhole) {
    // The operations must go on chunk after chunk; the input stops them
    // after three reads.
    using testutil::TPatternStream;
    const TBlock Zero{};
    // Each size lies past 2^31, so a 32-bit signed count could not hold it. The first two sizes
    // are only 8 bytes past a power of two.
    for (std::int64_t S : {(std::int64_t{1} << 31) + 8, (std::int64_t{1} << 32) + 8, (std::int64_t{5} << 32) + 4104}) {
        for (bool Encrypt : {true, false}) {
            SCOPED_TRACE(S);
            TTarquel T;
            Prepare(T, CBC);
            TPatternStream In(S, Zero, Zero, 3);
            testutil::TCheckingSink Out(Zero);
            EXPECT_THROW(Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out), TPatternStream::StopReading);
            EXPECT_EQ(In.Reads(), 3);
            // Three full 4096-byte chunks reach the sink before the input throws StopReading,
            // which comes out through either operation.
            EXPECT_EQ(Out.Count, 3 * 4096);
        }
    }
}
