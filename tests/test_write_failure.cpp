// A write that fails part-way (a file-size limit, a full device) leaves the
// component as a plain loop would that writes each chunk as soon as it is
// processed and stops at the first write that fails: the chaining register,
// the working block and the data buffer stand after that chunk, and the
// output holds the same bytes. Small files are written in pieces, large ones
// behind the work, so both ways are covered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

constexpr std::int64_t kMiB = 1 << 20;

void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("limit key");
    T.LoadIVString("limitIV!");
}

/// Files may grow to `Limit` bytes while the object lives; a write beyond
/// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t Limit) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit New = FOld;
        New.rlim_cur = static_cast<rlim_t>(Limit);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &New), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

/// Writes all of `Data` or as much as the file takes; false when it took
/// fewer bytes.
bool WriteAll(int Fd, const std::uint8_t* Data, std::size_t Len) {
    while (Len > 0) {
        const ssize_t N = ::write(Fd, Data, Len);
        if (N <= 0) return false;
        Data += N;
        Len -= static_cast<std::size_t>(N);
    }
    return true;
}

/// The plain loop: one chunk through the data buffer, then its write, until
/// the input ends or a write fails.
void PlainLoop(TTarquel& T, const Bytes& In, bool Encrypt, int OutFd) {
    testutil::ChunkLoop(T, In, Encrypt,
                        [&](const std::uint8_t* Data, std::size_t Len) { return WriteAll(OutFd, Data, Len); });
}

struct Case {
    std::int64_t Size; // plaintext bytes
    TCipherMode Mode;
    bool Encrypt;
    std::int64_t Limit; // bytes the output may take; -1: /dev/full
};

std::string Name(const Case& C) {
    return std::to_string(C.Size) + (C.Encrypt ? " bytes encrypted, " : " bytes decrypted, ") +
           (C.Limit < 0 ? std::string("to /dev/full") : "output limited to " + std::to_string(C.Limit)) + ", mode " +
           std::to_string(static_cast<int>(C.Mode));
}

} // namespace

TEST(WriteFailure, StateStandsAfterTheChunkWhoseWriteFailed) {
    const Case Cases[] = {
        // Written in pieces: the register must not run on to the end.
        {9000, CBC, true, -1},
        {9000, CBC, true, 0},
        {9000, CBC, true, 4096},
        {9000, CFB, true, 5000},
        {9000, OFB, true, 8200},
        {9000, CBC, false, 100},
        {9000, ECB, false, 4100},
        {3 * kMiB, CBC, true, 3 * 4096 + 10},
        {3 * kMiB, OFB, true, kMiB},
        {3 * kMiB, CFB, false, kMiB + 5000},
        {3 * kMiB, CBC, false, 3 * kMiB - 10},
        // Written behind the work: it has run on by up to two pieces.
        {6 * kMiB, CBC, true, -1},
        {6 * kMiB, CBC, true, 5000},
        {6 * kMiB, CFB, true, kMiB + 4096},
        {6 * kMiB, ECB, true, 5 * kMiB / 2},
        {6 * kMiB, OFB, false, 4 * kMiB + 1},
        {6 * kMiB, CBC, false, 6 * kMiB - 1},
        {6 * kMiB, CFB, false, 0},
        // Two threads share a piece's cipher work in ECB and in CBC and CFB
        // decryption: failures in the second half of a piece, in its last
        // chunk, and in a last piece of an odd number of chunks.
        {6 * kMiB, ECB, false, 3 * kMiB + 200 * 4096 + 7},
        {6 * kMiB, CBC, false, 4 * kMiB - 4096 + 1},
        {6 * kMiB + 45 * 4096 + 3, ECB, true, 6 * kMiB + 40 * 4096 + 100},
        {6 * kMiB + 33 * 4096, CFB, false, 6 * kMiB + 17 * 4096},
        {6 * kMiB + 33 * 4096, CBC, false, 6 * kMiB + 32 * 4096 + 8},
    };
    testutil::TempDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(Name(C));
        if (C.Limit < 0 && !testutil::Exists("/dev/full")) continue;
        // The input: the plaintext, or its ciphertext for decryption.
        const Bytes Plain = testutil::RandomBytes(static_cast<std::size_t>(C.Size));
        Bytes In = Plain;
        if (!C.Encrypt) {
            TTarquel E;
            Prepare(E, C.Mode);
            testutil::WriteFile(Dir / "plain", Plain);
            E.EncryptFile(Dir / "plain", Dir / "cipher");
            In = testutil::ReadFile(Dir / "cipher");
        }
        testutil::WriteFile(Dir / "in", In);
        const std::string Out = C.Limit < 0 ? std::string("/dev/full") : Dir / "out";
        const std::string RefOut = C.Limit < 0 ? std::string("/dev/full") : Dir / "ref";

        TTarquel T, Ref;
        Prepare(T, C.Mode);
        Prepare(Ref, C.Mode);
        {
            std::optional<FileSizeLimit> Limit;
            if (C.Limit >= 0) Limit.emplace(C.Limit);
            try {
                C.Encrypt ? T.EncryptFile(Dir / "in", Out) : T.DecryptFile(Dir / "in", Out);
                ADD_FAILURE() << "the write did not fail";
            } catch (const EFileError& E) {
                EXPECT_STREQ(E.what(), "Tarquel: Error writing output file");
            }
            const int Fd = ::open(RefOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(Fd, 0);
            PlainLoop(Ref, In, C.Encrypt, Fd);
            ::close(Fd);
        }
        EXPECT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(Ref.ChainRegister()));
        EXPECT_EQ(testutil::ToHex(testutil::Access::Core(T).Block), testutil::ToHex(testutil::Access::Core(Ref).Block));
        EXPECT_TRUE(std::equal(T.Buffer().begin(), T.Buffer().end(), Ref.Buffer().begin())) << "data buffer";
        if (C.Limit >= 0) {
            const Bytes Written = testutil::ReadFile(Out);
            EXPECT_EQ(Written.size(), static_cast<std::size_t>(C.Limit));
            EXPECT_TRUE(Written == testutil::ReadFile(RefOut)) << "output bytes";
        }
    }
}
