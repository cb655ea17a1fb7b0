// EncryptSequence/DecryptSequence: input read until it ends, in the bytes of
// EncryptFile/DecryptFile, whatever the length; the result can go nowhere
// (TNullStream) when only the CBC-MAC is wanted.
#include <gtest/gtest.h>

#include <framework/Streams.h>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

// Sets mode, key and IV in that order; calling it again on an object that has already encrypted
// loads the IV anew, so its chain register restarts from there.
void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("sequence key");
    T.LoadIVString("seqIV");
}

// Hands out its bytes in reads of at most 1000: a pipe's short counts.
class TDribble : public framework::TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Caps every read at 1000 bytes, so a 9000-byte input arrives in nine pieces and a sequence
    // operation has to keep reading after a short count instead of taking one read as the whole
    // input.
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        return TMemoryStream::Read(Buffer, std::min<std::int64_t>(Count, 1000));
    }
};

// Takes only the first `Room` bytes written to it.
class TSmallSink : public framework::TMemoryStream {
public:
    explicit TSmallSink(std::int64_t Room) : FRoom(Room) {}
    // Accepts min(Count, FRoom) and shrinks the room by that much; once the room is spent every
    // write returns 0, so a sink with room 5000 cuts off all but the first 5000 bytes of a longer
    // output.
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        const std::int64_t N = std::min(Count, FRoom);
        FRoom -= N;
        return TMemoryStream::Write(Buffer, N);
    }

private:
    std::int64_t FRoom;
};

Bytes Of(const framework::TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

} // namespace

TEST(Sequence, SameBytesAsTheFileOperationsForEveryLength) {
    testutil::TempDir Dir;
    // Each mode meets the empty, sub-block and one-block lengths and lengths on either side of
    // 4096 and 8192.
    for (TCipherMode M : {ECB, CBC, CFB, OFB}) {
        for (std::size_t Len : {0u, 1u, 8u, 4095u, 4096u, 4097u, 8192u, 9000u}) {
            SCOPED_TRACE(std::to_string(Len) + " bytes, mode " + std::to_string(static_cast<int>(M)));
            const Bytes Plain = testutil::RandomBytes(Len);
            testutil::WriteFile(Dir / "plain", Plain);
            TTarquel F, S;
            Prepare(F, M);
            Prepare(S, M);
            // The file result is the reference: the sequence output must match it byte for byte
            // and end on the same chain register.
            F.EncryptFile(Dir / "plain", Dir / "cipher");
            TDribble In(Plain);
            framework::TMemoryStream Out;
            S.EncryptSequence(In, Out);
            const Bytes Cipher = testutil::ReadFile(Dir / "cipher");
            ASSERT_EQ(testutil::ToHex(Of(Out)), testutil::ToHex(Cipher));
            EXPECT_EQ(F.ChainRegister(), S.ChainRegister());

            // Reloads the IV so the decryption starts from the register the encryption started
            // from, not from where it ended.
            Prepare(S, M);
            TDribble Back(Cipher);
            framework::TMemoryStream Clear;
            S.DecryptSequence(Back, Clear);
            EXPECT_TRUE(Of(Clear) == Plain);
        }
    }
}

TEST(Sequence, FaultsAsInTheFileOperations) {
    TTarquel T;
    framework::TMemoryStream Out;
    const Bytes Data = testutil::RandomBytes(9000);
    {
        TDribble In(Data);
        // T has no key yet, so encryption fails with EKeyError.
        EXPECT_THROW(T.EncryptSequence(In, Out), EKeyError);
    }
    Prepare(T, CBC);
    struct Fault {
        Bytes Input;
        std::int64_t Room;
        const char* Message;
    };
    // Room picks the direction: 1 << 20 means decrypt into ample space, a smaller room means
    // encrypt into a sink that is too small. 9001 bytes are no multiple of 8, sixteen zero bytes
    // decrypt to a tail that strict padding rejects, and the ciphertext of 9000 bytes overruns a
    // 5000-byte sink.
    const Fault Faults[] = {
        {testutil::RandomBytes(9001), 1 << 20, "Tarquel: Input not valid - length not a multiple of 8"},
        {Bytes(16, 0), 1 << 20, "Tarquel: Input not valid - bad padding"},
        {testutil::RandomBytes(9000), 5000, "Tarquel: Error writing output file"},
    };
    for (const Fault& F : Faults) {
        SCOPED_TRACE(F.Message);
        TDribble In(F.Input);
        TSmallSink Sink(F.Room);
        T.SetStrictPadding(true);
        try {
            if (F.Room < (1 << 20))
                T.EncryptSequence(In, Sink);
            else
                T.DecryptSequence(In, Sink);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_STREQ(E.what(), F.Message);
        }
    }
}

// EncryptStream into memory and EncryptSequence into TNullStream, with the same key and IV over
// the same 10000 bytes, must give the same CBC-MAC while the null stream keeps a size of 0.
TEST(Sequence, MacOfInputSentNowhere) {
    const Bytes Data = testutil::RandomBytes(10000);
    TTarquel A, B;
    Prepare(A, CBC);
    Prepare(B, CBC);
    framework::TMemoryStream In(Data), Kept;
    A.EncryptStream(In, Kept);
    TDribble Seq(Data);
    framework::TNullStream Nowhere;
    B.EncryptSequence(Seq, Nowhere);
    std::string MacA, MacB;
    A.CBCMACString(MacA);
    B.CBCMACString(MacB);
    EXPECT_EQ(MacA, MacB);
    EXPECT_EQ(Nowhere.Size(), 0);
}
