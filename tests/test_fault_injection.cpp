// Faults from outside the component that the other file tests leave out:
// an input removed while it is being read, a pipe whose writer goes away
// mid-way, an input the system refuses to read, and a wrong key on a file.
// Each expects its exception, or the bytes the format gives, and no file
// descriptor left open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::AsBytes;
using testutil::Bytes;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const Bytes kKey = AsBytes("injected faults");
const Bytes kIV = AsBytes("faultIV!");

void Prepare(TTarquel& T, const Bytes& Key = kKey) {
    T.SetCipherMode(CBC);
    T.InitialiseByte(Key);
    T.LoadIVByte(kIV);
}

Bytes CbcEncrypt(const Bytes& Plain) {
    Bytes IV = kIV;
    return testutil::OpenSslCrypt(CBC, kKey, IV, testutil::Pad(Plain), true);
}

// True once this process holds `Path` open.
bool HoldsOpen(const std::filesystem::path& Path) {
    for (const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Ignored;
        if (std::filesystem::read_symlink(E.path(), Ignored) == Path) return true;
    }
    return false;
}

// Everything a reader gets from the named pipe until its writer closes.
Bytes Drain(const std::string& Fifo) {
    const int Fd = ::open(Fifo.c_str(), O_RDONLY);
    Bytes Out;
    std::uint8_t Buf[4096];
    for (ssize_t N; (N = ::read(Fd, Buf, sizeof Buf)) > 0;) Out.insert(Out.end(), Buf, Buf + N);
    ::close(Fd);
    return Out;
}

} // namespace

TEST(FaultInjection, InputRemovedWhileOpenIsStillReadToTheEnd) {
    TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(3 * 4096 + 77);
    WriteFile(Dir / "plain", Plain);
    ASSERT_EQ(::mkfifo((Dir / "out").c_str(), 0600), 0);
    const std::size_t FdsBefore = testutil::OpenFdCount();

    // The operation opens its input, then waits for a reader of its output:
    // the input is removed in between.
    TTarquel T;
    Prepare(T);
    std::exception_ptr Error;
    std::atomic<bool> Done = false;
    std::thread Worker([&] {
        try {
            T.EncryptFile(Dir / "plain", Dir / "out");
        } catch (...) {
            Error = std::current_exception();
        }
        Done = true;
    });
    while (!Done && !HoldsOpen(Dir / "plain")) std::this_thread::yield();
    if (Done) {
        Worker.join();
        FAIL() << "the operation ended before it opened its output";
    }
    EXPECT_EQ(::unlink((Dir / "plain").c_str()), 0);
    const Bytes Cipher = Drain(Dir / "out");
    Worker.join();

    EXPECT_FALSE(Error) << "the operation failed";
    EXPECT_EQ(Cipher, CbcEncrypt(Plain));
    EXPECT_EQ(testutil::OpenFdCount(), FdsBefore) << "a file was left open";
}

TEST(FaultInjection, PipeWhoseWriterGoesAwayMidWay) {
    const Bytes Plain = testutil::RandomBytes(8190);
    const Bytes Cipher = CbcEncrypt(Plain);
    struct Case {
        std::size_t Cut;
        const char* Error; // nullptr: the format cannot tell
    } const Cases[] = {
        {5003, "Tarquel: Input not valid - length not a multiple of 8"},
        {4099, "Tarquel: Input not valid - length not a multiple of 8"},
        // Cut at a block boundary, the last byte that arrives is taken as
        // the padding count, as for any ciphertext.
        {5000, nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Cut);
        TempDir Dir;
        TTarquel T;
        Prepare(T);
        const std::size_t FdsBefore = testutil::OpenFdCount();
        {
            testutil::TFifoFeeder Feed(Dir / "fifo", Bytes(Cipher.begin(), Cipher.begin() + C.Cut));
            if (C.Error) {
                testutil::ExpectThrowMessage<EInputError>([&] { T.DecryptFile(Dir / "fifo", Dir / "back"); }, C.Error);
            } else {
                T.DecryptFile(Dir / "fifo", Dir / "back");
            }
        }
        EXPECT_EQ(testutil::OpenFdCount(), FdsBefore) << "a file was left open";
        // What was decrypted before the input ended is kept.
        const Bytes Back = ReadFile(Dir / "back");
        const std::size_t Kept = C.Error ? C.Cut / 4096 * 4096 : C.Cut - Plain[C.Cut - 1];
        EXPECT_EQ(Back, Bytes(Plain.begin(), Plain.begin() + static_cast<std::ptrdiff_t>(Kept)));
    }
}

TEST(FaultInjection, InputTheSystemRefusesToRead) {
    TempDir Dir;
    TTarquel T;
    Prepare(T);
    // Opens like a file, but reading its first page fails.
    const std::size_t FdsBefore = testutil::OpenFdCount();
    try {
        T.EncryptFile("/proc/self/mem", Dir / "out");
        ADD_FAILURE() << "read an unreadable input";
    } catch (const EInOutError& E) {
        EXPECT_EQ(std::string(E.what()), std::strerror(E.ErrorCode()));
    }
    EXPECT_EQ(testutil::OpenFdCount(), FdsBefore) << "a file was left open";
    EXPECT_EQ(ReadFile(Dir / "out"), Bytes{});

    // A file without read permission cannot be opened (root reads it all the same).
    if (::geteuid() != 0) {
        WriteFile(Dir / "secret", Bytes(100, 1));
        std::filesystem::permissions(Dir / "secret", std::filesystem::perms::none);
        testutil::ExpectThrowMessage<EFileError>([&] { T.EncryptFile(Dir / "secret", Dir / "out2"); },
                                                 "Tarquel: Input file not found");
        EXPECT_FALSE(testutil::Exists(Dir / "out2"));
    }
}

TEST(FaultInjection, WrongKeyOnAFileGivesThePaddingRuleNeverACrash) {
    // A final chunk of 16 bytes: most wrong keys give a padding count beyond
    // it. One of 904 bytes: every count fits and is dropped.
    for (std::size_t N : {9u, 4096u + 900u}) {
        const Bytes Cipher = CbcEncrypt(testutil::RandomBytes(N));
        const std::size_t Final = (Cipher.size() - 1) % 4096 + 1;
        TempDir Dir;
        WriteFile(Dir / "cipher", Cipher);
        for (int K = 0; K < 16; ++K) {
            SCOPED_TRACE(testing::Message() << N << " bytes, key " << K);
            const Bytes Wrong = testutil::RandomBytes(16);
            Bytes IV = kIV;
            const Bytes Garbled = testutil::OpenSslCrypt(CBC, Wrong, IV, Cipher, false);
            const std::size_t P = Garbled.back();
            TTarquel T;
            Prepare(T, Wrong);
            if (P > Final) {
                testutil::ExpectThrowMessage<EInputError>([&] { T.DecryptFile(Dir / "cipher", Dir / "back"); },
                                                          "Tarquel: Input not valid - bad padding");
                const auto Whole = static_cast<std::ptrdiff_t>(Cipher.size() - Final);
                EXPECT_EQ(ReadFile(Dir / "back"), Bytes(Garbled.begin(), Garbled.begin() + Whole));
            } else {
                T.DecryptFile(Dir / "cipher", Dir / "back");
                const auto Kept = static_cast<std::ptrdiff_t>(Garbled.size() - P);
                EXPECT_EQ(ReadFile(Dir / "back"), Bytes(Garbled.begin(), Garbled.begin() + Kept));
            }
        }
    }
}
