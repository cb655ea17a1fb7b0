// The framework's streams and untyped files on their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/FileIO.h>
#include <framework/Streams.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "FileTestUtil.h"

using namespace framework;
using testutil::AsBytes;
using testutil::Bytes;
using testutil::ExpectThrowMessage;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Copies the whole of the stream's memory, whatever its position.
Bytes Content(const TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

// Sizes the buffer to the stream, rewinds, and trims it to what Read returned, so a short read
// leaves no trailing zeros.
Bytes ReadAll(TStream& S) {
    Bytes Out(static_cast<std::size_t>(S.Size()));
    S.SetPosition(0);
    Out.resize(static_cast<std::size_t>(S.Read(Out.data(), static_cast<std::int64_t>(Out.size()))));
    return Out;
}

// Sets mode, key and IV again, so every operation that follows starts from the same chaining
// state; callers repeat it before each encryption or decryption.
void PrepareKey(tarquel::TTarquel& T) {
    T.SetCipherMode(tarquel::CBC);
    T.InitialiseString("framework key");
    T.LoadIVString("fwIV");
}

} // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream S;
    EXPECT_EQ(S.Write("hello", 5), 5);
    // From position 5 a seek of 3 gives 8; the size grows only with the write that follows.
    EXPECT_EQ(S.Seek(3, soCurrent), 8);
    EXPECT_EQ(S.Write("!", 1), 1); // the gap reads back as zeros
    EXPECT_EQ(Content(S), (Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0, '!'}));
    // Size 9, and 4 back from the end gives position 5, so four bytes remain to be read.
    EXPECT_EQ(S.Seek(-4, soEnd), 5);
    char Buf[16];
    EXPECT_EQ(S.Read(Buf, 16), 4);
    EXPECT_EQ(S.Read(Buf, 16), 0);
    // A target before the start throws instead of being clamped to 0.
    EXPECT_THROW(S.Seek(-10, soEnd), EStreamError);
    S.SetSize(2);
    // Shrinking the size below the position moves the position to the new end.
    EXPECT_EQ(S.Position(), 2);
    EXPECT_EQ(S.Size(), 2);
}

TEST(StdStream, CarriesTheComponentLikeAMemoryStream) {
    const Bytes Plain = testutil::RandomBytes(9000);
    tarquel::TTarquel T;
    PrepareKey(T);
    // The memory-stream result is the reference for the std-stream runs.
    TMemoryStream MemIn(Plain), MemOut;
    T.EncryptStream(MemIn, MemOut);

    // One std::iostream in, another out; then separate istream and ostream.
    std::stringstream In(std::string(Plain.begin(), Plain.end())), Out;
    // TStdStream adapts a std stream; wrapping a stringstream, one adapter can both read and
    // write.
    TStdStream AIn(In), AOut(Out);
    PrepareKey(T);
    T.EncryptStream(AIn, AOut);
    // The bytes match the memory-stream run, so the component produces the same result through
    // either kind of stream.
    EXPECT_EQ(testutil::AsBytes(Out.str()), Content(MemOut));

    std::istringstream CIn(Out.str());
    std::ostringstream POut;
    // One adapter wraps a read-only istringstream and the other a write-only ostringstream; the
    // checks below show each refusing the other direction with EStreamError.
    TStdStream BIn(CIn), BOut(POut);
    PrepareKey(T);
    T.DecryptStream(BIn, BOut);
    EXPECT_EQ(testutil::AsBytes(POut.str()), Plain);

    char C;
    ExpectThrowMessage<EStreamError>([&] { BOut.Read(&C, 1); }, "Stream is not open for reading");
    ExpectThrowMessage<EStreamError>([&] { BIn.Write(&C, 1); }, "Stream is not open for writing");
}

namespace {

// An exception type of the test's own, so the test can see the buffer's exception reach the caller
// unchanged.
struct BufferBroke {};

// A stream buffer that cannot seek, or that fails while delivering data.
class TOddBuf : public std::streambuf {
public:
    explicit TOddBuf(bool Seekable) : FSeekable(Seekable) {}

protected:
    // When not seekable the base seekoff reports failure. Otherwise the end is reported at 100000
    // and every other position at 0, so the size looks known while any read throws.
    pos_type seekoff(off_type Off, std::ios_base::seekdir Dir, std::ios_base::openmode Which) override {
        if (!FSeekable) return std::streambuf::seekoff(Off, Dir, Which);
        return Dir == std::ios_base::end ? pos_type(100000) : pos_type(0);
    }
    // underflow runs whenever the get area is empty, which here is always, so the first read
    // throws.
    int_type underflow() override { throw BufferBroke{}; }

private:
    bool FSeekable;
};

} // namespace

TEST(StdStream, StreamBufferFailuresReachTheCaller) {
    tarquel::TTarquel T;
    PrepareKey(T);
    TMemoryStream Out;
    TOddBuf Fixed(false), Throwing(true);
    std::istream FixedIn(&Fixed), ThrowingIn(&Throwing);
    TStdStream A(FixedIn), B(ThrowingIn);
    // EncryptStream seeks its input, and a buffer that cannot seek yields this EStreamError.
    ExpectThrowMessage<EStreamError>([&] { T.EncryptStream(A, Out); }, "Stream does not support seeking");
    // The buffer's own exception is not turned into an EStreamError; it reaches the caller as
    // thrown.
    EXPECT_THROW(T.EncryptStream(B, Out), BufferBroke);
}

TEST(FileStream, OpensCreatesAndReportsTheSystemsReason) {
    TempDir Dir;
    {
        // Closing the block closes the file before it is reopened for reading.
        TFileStream F(Dir / "f", fmCreate);
        EXPECT_EQ(F.Write("0123456789", 10), 10);
    }
    TFileStream R(Dir / "f", fmOpenRead);
    EXPECT_EQ(R.Size(), 10);
    EXPECT_EQ(ReadAll(R), AsBytes("0123456789"));
    EXPECT_THROW(R.Write("x", 1), EInOutError); // opened read-only

    // The message quotes the path and ends with the system's text for errno.
    ExpectThrowMessage<EFOpenError>([&] { TFileStream(Dir / "missing", fmOpenRead); },
                                    "Cannot open file \"" + (Dir / "missing") + "\": No such file or directory");
    // "f" is a regular file, so a path through it fails with "Not a directory".
    ExpectThrowMessage<EFCreateError>([&] { TFileStream(Dir / "f/x", fmCreate); },
                                      "Cannot create file \"" + (Dir / "f/x") + "\": Not a directory");

    // Between file streams the component writes what it writes to a file.
    const Bytes Plain = testutil::RandomBytes(5000);
    WriteFile(Dir / "plain", Plain);
    tarquel::TTarquel T;
    PrepareKey(T);
    T.EncryptFile(Dir / "plain", Dir / "by-file");
    // PrepareKey resets the chaining state, so the stream run starts where the file run did.
    PrepareKey(T);
    {
        TFileStream In(Dir / "plain", fmOpenRead), Out(Dir / "by-stream", fmCreate);
        T.EncryptStream(In, Out);
    }
    EXPECT_EQ(ReadFile(Dir / "by-stream"), ReadFile(Dir / "by-file"));
}

TEST(HandleStream, GathersPipePiecesAndCannotSeekAPipe) {
    int Fds[2];
    ASSERT_EQ(::pipe(Fds), 0);
    const Bytes Data = testutil::RandomBytes(10000);
    // The writer sends 999-byte pieces and then closes its end, so after 10000 bytes the reader
    // sees end of file.
    std::thread Writer([&] {
        for (std::size_t I = 0; I < Data.size(); I += 999)
            if (::write(Fds[1], Data.data() + I, std::min<std::size_t>(999, Data.size() - I)) < 0) break;
        ::close(Fds[1]);
    });
    THandleStream S(Fds[0]);
    Bytes Got(12000);
    // Asking for 12000 yields all 10000: Read goes on gathering pipe pieces until end of file
    // instead of stopping at the first.
    EXPECT_EQ(S.Read(Got.data(), 12000), 10000);
    Writer.join();
    Got.resize(10000);
    EXPECT_EQ(Got, Data);
    try {
        S.Seek(0, soBeginning);
        ADD_FAILURE() << "a pipe sought";
    } catch (const EInOutError& E) {
        // lseek on a pipe fails with ESPIPE; the exception keeps that code, and its message is
        // just the system's text.
        EXPECT_EQ(E.ErrorCode(), ESPIPE);
        EXPECT_EQ(std::string(E.what()), std::strerror(ESPIPE));
    }
    ::close(Fds[0]);
}

TEST(UntypedFile, OpeningReportsSuccessAndWhy) {
    TempDir Dir;
    std::filesystem::create_directory(Dir / "adir");
    TUntypedFile F;
    F.Assign(Dir / "missing");
    // Reset reports failure by returning false and keeps errno in ErrorCode instead of throwing.
    EXPECT_FALSE(F.Reset(1));
    EXPECT_EQ(F.ErrorCode(), ENOENT);
    F.Assign(Dir / "adir");
    EXPECT_FALSE(F.Reset(1));
    EXPECT_EQ(F.ErrorCode(), EISDIR);
    F.Assign(Dir / "adir/new");
    // Rewrite creates a file that did not exist, here inside the directory.
    EXPECT_TRUE(F.Rewrite(1));
    EXPECT_TRUE(F.IsOpen());
}

TEST(UntypedFile, FileModeRecordsEofAndTheIOCheck) {
    TempDir Dir;
    WriteFile(Dir / "ten", AsBytes("0123456789"));
    // FileMode is global, so its value is saved here and put back at the end.
    const int OldMode = FileMode;
    TUntypedFile F;
    F.Assign(Dir / "ten");

    // Read only: a write is refused by the system and raised.
    FileMode = 0;
    ASSERT_TRUE(F.Reset(4));
    // 10 bytes in records of 4 make 2 whole records; the last 2 bytes are not counted.
    EXPECT_EQ(F.FileSize(), 2); // whole records of 4 bytes
    char Buf[16] = {};
    try {
        // The file is open read-only, so the system refuses the write with EBADF, raised as
        // EInOutError.
        F.BlockWrite("abcd", 1);
        ADD_FAILURE() << "wrote to a read-only file";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.ErrorCode(), EBADF);
        EXPECT_EQ(std::string(E.what()), std::strerror(EBADF));
    }
    EXPECT_FALSE(F.Eof());
    // It reports 2 whole records, yet all 10 bytes land in the buffer: the bytes of the part
    // record are stored too.
    EXPECT_EQ(F.BlockRead(Buf, 4), 2);
    EXPECT_EQ(std::string(Buf, 10), "0123456789");
    EXPECT_TRUE(F.Eof());
    F.Close();
    // Closing an already closed file does not throw; reading from it does.
    F.Close();
    EXPECT_THROW(F.BlockRead(Buf, 1), EInOutError);

    // Read and write.
    FileMode = 2;
    // Reset with FileMode 2 opens for reading and writing without truncating, so the write
    // replaces the first two bytes.
    ASSERT_TRUE(F.Reset(1));
    EXPECT_EQ(F.BlockWrite("ab", 2), 2);
    F.Close();
    EXPECT_EQ(ReadFile(Dir / "ten"), AsBytes("ab23456789"));
    FileMode = OldMode;
}

TEST(UntypedFile, EofAtAChunkBoundaryAndOnAPipe) {
    TempDir Dir;
    // 4096 bytes is exactly one chunk, and 4097 is one byte past it.
    for (std::size_t N : {4096, 4097}) {
        const Bytes Data = testutil::RandomBytes(N);
        WriteFile(Dir / "f", Data);
        TUntypedFile F;
        F.Assign(Dir / "f");
        ASSERT_TRUE(F.Reset(1));
        Bytes Got(8192);
        EXPECT_EQ(F.BlockRead(Got.data(), 4096), 4096);
        // After a 4096-byte read, Eof is true only when nothing follows; for 4097 it has had to
        // look at the next byte.
        EXPECT_EQ(F.Eof(), N == 4096);
        // The byte Eof looked at comes with the next read.
        EXPECT_EQ(F.BlockRead(Got.data() + 4096, 4096), static_cast<std::int64_t>(N - 4096));
        Got.resize(N);
        EXPECT_EQ(Got, Data);
        EXPECT_TRUE(F.Eof());
    }
    // Opening a FIFO blocks until both ends are open, hence the writer thread.
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
    std::thread Writer([&] {
        // The writer opens and closes at once, so the reader gets end of file with no data.
        const int Fd = ::open((Dir / "fifo").c_str(), O_WRONLY);
        if (Fd >= 0) ::close(Fd);
    });
    // Read only: opened for reading and writing, the pipe would have a
    // writer in this very process and never end.
    const int OldMode = FileMode;
    FileMode = 0;
    TUntypedFile P;
    P.Assign(Dir / "fifo");
    // Reset waits here until the writer thread has opened its end.
    const bool Opened = P.Reset(1);
    // Restored before the ASSERT below, so a failure there cannot leave the global changed.
    FileMode = OldMode;
    Writer.join();
    ASSERT_TRUE(Opened);
    // A FIFO has no size to report, so FileSize gives nullopt.
    EXPECT_EQ(P.FileSize(), std::nullopt);
    EXPECT_TRUE(P.Eof());
}

TEST(UntypedFile, ClosesWhenDestroyedAndTheComponentLeavesFileModeReadOnly) {
    TempDir Dir;
    WriteFile(Dir / "in", Bytes(3, 1));
    // OpenFdCount counts the process's open descriptors; Reset adds one, and destruction without
    // Close gives it back.
    const std::size_t Before = testutil::OpenFdCount();
    {
        TUntypedFile F;
        F.Assign(Dir / "in");
        ASSERT_TRUE(F.Reset(1));
        EXPECT_EQ(testutil::OpenFdCount(), Before + 1);
    }
    EXPECT_EQ(testutil::OpenFdCount(), Before);

    FileMode = 2;
    tarquel::TTarquel T;
    PrepareKey(T);
    T.EncryptFile(Dir / "in", Dir / "out");
    // EncryptFile leaves FileMode at 0, whatever it was before the call.
    EXPECT_EQ(FileMode, 0);
    // Puts FileMode back to 2, the value set before the call.
    FileMode = 2;
}
