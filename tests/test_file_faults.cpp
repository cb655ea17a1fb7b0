// Failures of the file and stream operations: bad ciphertexts, the output
// naming the input, full and unwritable outputs, pipes, and streams that
// throw or move fewer bytes than asked. File failures must leave no file
// open behind them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/Streams.h>

#include <functional>

#include "FileTestUtil.h"

using namespace tarquel;
using framework::TMemoryStream;
using testutil::AsBytes;
using testutil::Bytes;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Key bytes shared by Prepare and EcbCipher, so reference ciphertext made outside the component
// decrypts under the component's key.
const Bytes kKey = AsBytes("fault key");

// Every test that reuses one TTarquel for a second operation reloads the IV itself, because
// Prepare loads it only once.
void Prepare(TTarquel& T, TCipherMode M = ECB) {
    T.SetCipherMode(M);
    T.InitialiseByte(kKey);
    T.LoadIVString("faultIV!");
}

// Copies the stream's memory into Bytes so EXPECT_EQ can compare it with an expected byte vector.
Bytes Content(const TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

// Expects the exception with its message, and no file descriptor left open.
template <class E> void ExpectFileFault(const std::function<void()>& Fn, const std::string& Msg) {
    // Counts descriptors before the call; an equal count afterwards shows that whatever the
    // failing operation opened, it also closed.
    const std::size_t Before = testutil::OpenFdCount();
    testutil::ExpectThrowMessage<E>(Fn, Msg);
    EXPECT_EQ(testutil::OpenFdCount(), Before) << "a file was left open";
}

// Raw ECB blocks under kKey, without padding: lets a test choose the bytes
// a decryption will see.
Bytes EcbCipher(const Bytes& Plain) {
    // The IV is passed only because the helper takes one; ECB never uses it.
    Bytes IV(8, 0);
    return testutil::OpenSslCrypt(ECB, kKey, IV, Plain, true);
}

} // namespace

// Lengths 4099 and 8197 are longer than one 4096-byte chunk, so a whole chunk could be written
// before the bad tail is seen; the test requires the length check to come first.
TEST(FileFaults, CiphertextNotAMultipleOf8IsRejectedBeforeAnyOutput) {
    const std::string Msg = "Tarquel: Input not valid - length not a multiple of 8";
    TempDir Dir;
    for (std::size_t N : {1, 7, 13, 4099, 8197}) {
        SCOPED_TRACE(N);
        const Bytes Data = testutil::RandomBytes(N);
        WriteFile(Dir / "in", Data);
        TTarquel T;
        Prepare(T);
        ExpectFileFault<EInputError>([&] { T.DecryptFile(Dir / "in", Dir / "out"); }, Msg);
        // A new output must not even be created when the input is rejected.
        EXPECT_FALSE(testutil::Exists(Dir / "out"));
        WriteFile(Dir / "old", AsBytes("kept"));
        ExpectFileFault<EInputError>([&] { T.DecryptFile(Dir / "in", Dir / "old"); }, Msg);
        // An existing output must not be truncated or rewritten either.
        EXPECT_EQ(ReadFile(Dir / "old"), AsBytes("kept"));

        // Out starts with "kept" so that any write, or any truncation, by DecryptStream would
        // show.
        TMemoryStream In(Data), Out(AsBytes("kept"));
        testutil::ExpectThrowMessage<EInputError>([&] { T.DecryptStream(In, Out); }, Msg);
        EXPECT_EQ(Content(Out), AsBytes("kept"));
    }
    // A pipe shows its length only at its end.
    TTarquel T;
    Prepare(T);
    // 4100 bytes is 4096 + 4, so the fault appears only after one full chunk has been read from
    // the pipe.
    testutil::TFifoFeeder Feed(Dir / "fifo", Bytes(4100, 3));
    ExpectFileFault<EInputError>([&] { T.DecryptFile(Dir / "fifo", Dir / "out"); }, Msg);
}

// The last plaintext byte is taken as the padding count P with no limit of 8. For example, 16
// bytes ending in 9 drop 9 bytes. Decryption fails only when P is larger than the final chunk.
// Chunks before the final one are written even on failure.
TEST(FileFaults, PaddingValueIsTakenWithoutRangeTestButNeverBeyondTheChunk) {
    struct Case {
        std::size_t Len;
        std::uint8_t P;
        bool Bad;
    };
    const Case Cases[] = {
        {16, 0, false},     {16, 9, false},   {16, 16, false}, {16, 17, true},     {8, 255, true},
        {4096, 255, false}, {4104, 8, false}, {4104, 9, true}, {8192, 200, false}, {8200, 200, true},
    };
    TempDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Len) + " bytes ending in " + std::to_string(C.P));
        Bytes Plain = testutil::RandomBytes(C.Len);
        Plain.back() = C.P;
        const Bytes Cipher = EcbCipher(Plain);
        // Everything before the final chunk is written; the final chunk only
        // when its padding fits.
        const std::size_t FinalStart = (C.Len - 1) / 4096 * 4096;
        // For a good case, P bytes are cut from the end. For 4096 bytes and P = 255, 3841 bytes
        // remain. For a bad case, the output is everything before FinalStart.
        const Bytes Expected(Plain.begin(),
                             Plain.begin() + static_cast<std::ptrdiff_t>(C.Bad ? FinalStart : C.Len - C.P));
        WriteFile(Dir / "in", Cipher);
        TTarquel T;
        Prepare(T);
        TMemoryStream In(Cipher), Out;
        if (C.Bad) {
            const std::string Msg = "Tarquel: Input not valid - bad padding";
            ExpectFileFault<EInputError>([&] { T.DecryptFile(Dir / "in", Dir / "out"); }, Msg);
            testutil::ExpectThrowMessage<EInputError>([&] { T.DecryptStream(In, Out); }, Msg);
        } else {
            T.DecryptFile(Dir / "in", Dir / "out");
            T.DecryptStream(In, Out);
        }
        // Checked in both branches: after a failure the file and the stream must still hold the
        // earlier chunks.
        EXPECT_EQ(ReadFile(Dir / "out"), Expected);
        EXPECT_EQ(Content(Out), Expected);
    }
}

// Six spellings of the same file: the plain path, "./", a ".." detour, a symlink, a symlink to a
// symlink, and a hard link. Each must be refused when used as the output, for encryption and for
// decryption.
TEST(FileFaults, OutputThatIsTheInputIsRefusedUnderAnySpelling) {
    TempDir Dir;
    std::filesystem::create_directory(Dir / "sub");
    const Bytes Cipher = EcbCipher(Bytes(16, 8));
    WriteFile(Dir / "in", Cipher);
    std::filesystem::create_symlink(Dir / "in", Dir / "link");
    std::filesystem::create_symlink(Dir / "link", Dir / "linklink");
    std::filesystem::create_hard_link(Dir / "in", Dir / "hard");
    const std::string Msg = "Tarquel: Input and output file are the same";
    TTarquel T;
    Prepare(T);
    for (const std::string& Out :
         {Dir / "in", Dir / "./in", Dir / "sub/../in", Dir / "link", Dir / "linklink", Dir / "hard"}) {
        SCOPED_TRACE(Out);
        ExpectFileFault<EFileError>([&] { T.EncryptFile(Dir / "in", Out); }, Msg);
        ExpectFileFault<EFileError>([&] { T.DecryptFile(Dir / "link", Out); }, Msg);
        // The refused operation must leave the shared file untouched.
        EXPECT_EQ(ReadFile(Dir / "in"), Cipher);
    }
    // A device that stores nothing may serve as both ends.
    EXPECT_NO_THROW(T.EncryptFile("/dev/null", "/dev/null"));
}

// Writes to /dev/full fail with ENOSPC, so the file opens but the first write fails.
TEST(FileFaults, FullDeviceRaisesErrorWritingOutputFile) {
    ASSERT_TRUE(testutil::Exists("/dev/full")) << "no /dev/full on this system";
    TempDir Dir;
    WriteFile(Dir / "plain", testutil::RandomBytes(10000));
    WriteFile(Dir / "cipher", EcbCipher(testutil::Pad(testutil::RandomBytes(10000))));
    TTarquel T;
    Prepare(T);
    const std::string Msg = "Tarquel: Error writing output file";
    ExpectFileFault<EFileError>([&] { T.EncryptFile(Dir / "plain", "/dev/full"); }, Msg);
    ExpectFileFault<EFileError>([&] { T.DecryptFile(Dir / "cipher", "/dev/full"); }, Msg);
}

TEST(FileFaults, OutputThatCannotBeCreated) {
    TempDir Dir;
    WriteFile(Dir / "in", EcbCipher(Bytes(8, 8)));
    std::filesystem::create_directory(Dir / "adir");
    // Places where no one, root included, can create the file: below a
    // regular file, in a missing directory, over a directory, in /proc.
    std::vector<std::string> Outputs = {Dir / "in/out", Dir / "missing/out", Dir / "adir", "/proc/tarquel-out"};
    // Root passes permission bits, so the read-only directory case runs only for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(Dir / "locked");
        // Read and search but no write permission: a file can be looked up but not created in it.
        std::filesystem::permissions(Dir / "locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        Outputs.push_back(Dir / "locked/out");
    }
    TTarquel T;
    Prepare(T);
    for (const std::string& Out : Outputs) {
        SCOPED_TRACE(Out);
        ExpectFileFault<EFileError>([&] { T.EncryptFile(Dir / "in", Out); }, "Tarquel: Could not open output file");
        ExpectFileFault<EFileError>([&] { T.DecryptFile(Dir / "in", Out); }, "Tarquel: Could not open output file");
    }
}

// The same data read from a pipe, whose size is not known in advance, must give the same bytes as
// reading it from disk.
TEST(FileFaults, PipeInputGivesTheSameBytesAsADiskFile) {
    TempDir Dir;
    const Bytes Data = testutil::RandomBytes(3 * 4096 + 1234);
    WriteFile(Dir / "plain", Data);
    TTarquel T;
    Prepare(T, CBC);
    T.EncryptFile(Dir / "plain", Dir / "disk.enc");
    // Each run starts from the same IV as the disk run, so the CBC outputs can be compared.
    T.LoadIVString("faultIV!");
    {
        // The feeder's scope ends together with the operation, before the output is read.
        testutil::TFifoFeeder Feed(Dir / "fifo1", Data);
        T.EncryptFile(Dir / "fifo1", Dir / "pipe.enc");
    }
    const Bytes Cipher = ReadFile(Dir / "disk.enc");
    EXPECT_EQ(ReadFile(Dir / "pipe.enc"), Cipher);

    T.LoadIVString("faultIV!");
    {
        testutil::TFifoFeeder Feed(Dir / "fifo2", Cipher);
        T.DecryptFile(Dir / "fifo2", Dir / "back");
    }
    EXPECT_EQ(ReadFile(Dir / "back"), Data);
}

namespace {

// A type of its own, so a test can tell the stream's exception from one raised by the component.
struct StreamBroke {};

// A memory stream with faults: a size that promises more than it holds, a
// cap on the bytes it accepts, or an exception from the n-th call.
class TFaultyStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Added to the reported size only; Read still returns just the bytes actually held.
    std::int64_t Extra = 0;
    // -1 means no cap. Otherwise this is the remaining budget, shared by all writes.
    std::int64_t WriteLimit = -1;
    // 0 never fires, because FCalls is incremented before the comparison and so is compared first
    // at 1.
    int ThrowOnCall = 0;

    std::int64_t Size() override { return TMemoryStream::Size() + Extra; }
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        Tick();
        return TMemoryStream::Read(Buffer, Count);
    }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        Tick();
        if (WriteLimit >= 0) {
            // With a limit of 4100, a first write of 4096 leaves 4. The next write of 4096 is cut
            // to 4, and every later write is cut to 0.
            Count = std::min(Count, WriteLimit);
            WriteLimit -= Count;
        }
        return TMemoryStream::Write(Buffer, Count);
    }

private:
    void Tick() {
        // Reads and writes share one call counter.
        if (++FCalls == ThrowOnCall) throw StreamBroke{};
    }
    int FCalls = 0;
};

} // namespace

// Short reads and short writes must become EFileError and must not end silently.
TEST(FileFaults, StreamsThatMoveFewerBytesThanAsked) {
    const Bytes Plain = testutil::RandomBytes(5000);
    const Bytes Cipher = EcbCipher(testutil::Pad(Plain));
    for (bool Encrypt : {true, false}) {
        SCOPED_TRACE(Encrypt ? "encrypt" : "decrypt");
        const Bytes& Input = Encrypt ? Plain : Cipher;
        TTarquel T;
        Prepare(T);
        const auto Run = [&](framework::TStream& In, framework::TStream& Out) {
            Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out);
        };
        TFaultyStream ShortIn(Input);
        // The component asks for 8 bytes that the stream cannot supply.
        ShortIn.Extra = 8; // promises one block more than it has
        TMemoryStream Out;
        testutil::ExpectThrowMessage<EFileError>([&] { Run(ShortIn, Out); }, "Tarquel: Error reading input stream");

        TMemoryStream In(Input);
        TFaultyStream ShortOut;
        // 4100 = 4096 + 4: the first write succeeds in full, and the second is short.
        ShortOut.WriteLimit = 4100; // a full first chunk, then a short tail
        testutil::ExpectThrowMessage<EFileError>([&] { Run(In, ShortOut); }, "Tarquel: Error writing output stream");
        EXPECT_EQ(ShortOut.Size(), 4100);
    }
}

// An exception thrown by the caller's stream must reach the caller unchanged, not wrapped in
// EFileError.
TEST(FileFaults, ExceptionsOfTheStreamPassThrough) {
    const Bytes Plain = testutil::RandomBytes(10000);
    const Bytes Cipher = EcbCipher(testutil::Pad(Plain));
    for (bool Encrypt : {true, false}) {
        for (bool InRead : {true, false}) {
            TTarquel T;
            Prepare(T);
            TFaultyStream In(Encrypt ? Plain : Cipher), Out;
            (InRead ? In : Out).ThrowOnCall = 2;
            EXPECT_THROW(Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out), StreamBroke);
            EXPECT_EQ(Out.Size(), 4096); // the first chunk got out
        }
    }
}

// The system's reason travels with the exception, outside its message, so
// that a caller can show it next to the message.
TEST(FileFaults, FileErrorsCarryTheSystemsReason) {
    TempDir Dir;
    WriteFile(Dir / "in", EcbCipher(Bytes(8, 8)));
    std::filesystem::create_directory(Dir / "adir");
    struct Case {
        std::string In, Out, Msg;
        int Code;
    };
    std::vector<Case> Cases = {
        {Dir / "missing", Dir / "out", "Tarquel: Input file not found", ENOENT},
        {Dir / "in", Dir / "missing/out", "Tarquel: Could not open output file", ENOENT},
        {Dir / "in", Dir / "adir", "Tarquel: Could not open output file", EISDIR},
    };
    // Unlike the earlier /dev/full test, this test skips the case where the device is missing
    // instead of failing.
    if (testutil::Exists("/dev/full"))
        Cases.push_back({Dir / "in", "/dev/full", "Tarquel: Error writing output file", ENOSPC});
    TTarquel T;
    Prepare(T);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Out);
        try {
            T.EncryptFile(C.In, C.Out);
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& E) {
            EXPECT_EQ(std::string(E.what()), C.Msg);
            // Prints the text of the reported code when it does not match.
            EXPECT_EQ(E.SystemError(), C.Code) << std::strerror(E.SystemError());
        }
    }
    // A fault that is no system call's carries none.
    try {
        // The same-file refusal comes from comparing the paths, not from a failed system call, so
        // no code is carried.
        T.DecryptFile(Dir / "in", Dir / "in");
        ADD_FAILURE() << "no exception";
    } catch (const EFileError& E) {
        EXPECT_EQ(E.SystemError(), 0);
    }
}
