// Files and streams above 4 GiB, end to end. Long: labelled "slow".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::TCheckingSink;
using testutil::TempDir;
using testutil::TPatternStream;

namespace {

constexpr std::int64_t k4GiB = std::int64_t{1} << 32;
const TBlock kZero{};

void Prepare(TTarquel& T) {
    T.SetCipherMode(ECB); // equal blocks give equal ciphertext: easy to check
    T.InitialiseString("large key");
}

TBlock Encrypted(const TBlock& B) {
    TTarquel T;
    Prepare(T);
    TBlock Out;
    T.EncryptBlock(B, Out);
    return Out;
}

TBlock Decrypted(const TBlock& B) {
    TTarquel T;
    Prepare(T);
    TBlock Out;
    T.DecryptBlock(B, Out);
    return Out;
}

// A sparse file of zeros of the given size.
std::string ZeroFile(const TempDir& Dir, std::int64_t Size) {
    const std::string Path = Dir / "zeros";
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Fd < 0 || ::ftruncate(Fd, Size) != 0) throw std::runtime_error("cannot make a sparse file");
    ::close(Fd);
    return Path;
}

// Runs `Op` with its output going into a named pipe that `Sink` checks.
template <class F> void IntoSink(const TempDir& Dir, TCheckingSink& Sink, F&& Op) {
    const std::string Fifo = Dir / "fifo";
    ::unlink(Fifo.c_str());
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    std::thread Reader([&] {
        const int Fd = ::open(Fifo.c_str(), O_RDONLY);
        std::vector<std::uint8_t> Buf(1 << 16);
        ssize_t N;
        while ((N = ::read(Fd, Buf.data(), Buf.size())) > 0) Sink.Write(Buf.data(), N);
        ::close(Fd);
    });
    Op(Fifo);
    Reader.join();
}

} // namespace

TEST(LargeFiles, EncryptStreamAbove4GiB) {
    const std::int64_t S = k4GiB + 4101;
    TTarquel T;
    Prepare(T);
    TPatternStream In(S, kZero, kZero);
    TCheckingSink Out(Encrypted(kZero));
    T.EncryptStream(In, Out);
    EXPECT_EQ(Out.Count, S + 3);
    EXPECT_EQ(Out.FirstOther, Out.Count - 8);
    EXPECT_EQ(Out.LastBlock, Encrypted({0, 0, 0, 0, 0, 3, 3, 3}));
}

TEST(LargeFiles, DecryptStreamAbove4GiB) {
    // Every block decrypts to zeros, so the padding value is 0: all is kept.
    const std::int64_t S = k4GiB + 8;
    TTarquel T;
    Prepare(T);
    TPatternStream In(S, Encrypted(kZero), Encrypted(kZero));
    TCheckingSink Out(kZero);
    T.DecryptStream(In, Out);
    EXPECT_EQ(Out.Count, S);
    EXPECT_EQ(Out.FirstOther, -1);
}

TEST(LargeFiles, EncryptFileAbove4GiB) {
    TempDir Dir;
    const std::int64_t S = k4GiB + 4097;
    const std::string In = ZeroFile(Dir, S);
    TTarquel T;
    Prepare(T);
    TCheckingSink Out(Encrypted(kZero));
    IntoSink(Dir, Out, [&](const std::string& Fifo) { T.EncryptFile(In, Fifo); });
    EXPECT_EQ(Out.Count, S + 7);
    EXPECT_EQ(Out.FirstOther, Out.Count - 8);
    EXPECT_EQ(Out.LastBlock, Encrypted({0, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(LargeFiles, DecryptFileAbove4GiB) {
    // Zeros decrypt to one repeated block; its last byte is the padding.
    TempDir Dir;
    const std::int64_t S = k4GiB + 4096;
    const std::string In = ZeroFile(Dir, S);
    const TBlock Plain = Decrypted(kZero);
    TTarquel T;
    Prepare(T);
    TCheckingSink Out(Plain);
    IntoSink(Dir, Out, [&](const std::string& Fifo) { T.DecryptFile(In, Fifo); });
    EXPECT_EQ(Out.Count, S - Plain[7]);
    EXPECT_EQ(Out.FirstOther, -1);
}
