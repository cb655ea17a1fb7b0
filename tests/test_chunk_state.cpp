// The component's state after each whole-data operation against the steps
// written out by hand: the bytes, the chaining register, the working block
// and every byte of the data buffer. Streams go as full chunks and then a
// tail that always runs (an input of 4096·k bytes ends with a tail that is
// the padding block alone); files pad the chunk whose read reaches the end
// (4104 bytes then). Lengths around multiples of the chunk, every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <framework/Streams.h>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

constexpr std::size_t kChunk = testutil::kFileChunk;

const std::size_t kLengths[] = {1,          8,          kChunk - 8,     kChunk - 1, kChunk,        kChunk + 1,
                                kChunk + 8, 2 * kChunk, 2 * kChunk + 5, 3 * kChunk, 3 * kChunk - 3};

void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("state key");
    T.LoadIVString("stateIV!");
    // Something in the whole buffer, so that bytes left alone show.
    std::fill(T.Buffer().begin(), T.Buffer().end(), std::uint8_t{0xA5});
}

// EncryptStream's steps: S div 4096 full chunks, then the tail of S mod 4096
// bytes with the padding, through the data buffer.
Bytes StreamStepsEncrypt(TTarquel& T, const Bytes& In) {
    Bytes Out;
    std::size_t Pos = 0;
    for (; In.size() - Pos >= kChunk; Pos += kChunk) {
        std::copy_n(In.begin() + static_cast<std::ptrdiff_t>(Pos), kChunk, T.Buffer().begin());
        T.EncryptBuffer(static_cast<std::int32_t>(kChunk));
        Out.insert(Out.end(), T.Buffer().begin(), T.Buffer().begin() + kChunk);
    }
    const std::size_t R = In.size() - Pos;
    std::copy_n(In.begin() + static_cast<std::ptrdiff_t>(Pos), R, T.Buffer().begin());
    const std::size_t P = 8 - R % 8;
    std::fill_n(T.Buffer().begin() + static_cast<std::ptrdiff_t>(R), P, static_cast<std::uint8_t>(P));
    T.EncryptBuffer(static_cast<std::int32_t>(R + P));
    Out.insert(Out.end(), T.Buffer().begin(), T.Buffer().begin() + static_cast<std::ptrdiff_t>(R + P));
    return Out;
}

// DecryptStream's steps: the final chunk is the tail, or the last full chunk
// when there is no tail.
Bytes StreamStepsDecrypt(TTarquel& T, const Bytes& In) {
    Bytes Out;
    for (std::size_t Pos = 0; Pos < In.size(); Pos += kChunk) {
        const std::size_t N = std::min(kChunk, In.size() - Pos);
        std::copy_n(In.begin() + static_cast<std::ptrdiff_t>(Pos), N, T.Buffer().begin());
        T.DecryptBuffer(static_cast<std::int32_t>(N));
        const std::size_t Keep = Pos + N == In.size() ? N - T.Buffer()[N - 1] : N;
        Out.insert(Out.end(), T.Buffer().begin(), T.Buffer().begin() + static_cast<std::ptrdiff_t>(Keep));
    }
    return Out;
}

Bytes FileSteps(TTarquel& T, const Bytes& In, bool Encrypt) {
    Bytes Out;
    testutil::ChunkLoop(T, In, Encrypt, [&](const std::uint8_t* Data, std::size_t Len) {
        Out.insert(Out.end(), Data, Data + Len);
        return true;
    });
    return Out;
}

void ExpectSameState(TTarquel& A, TTarquel& B) {
    EXPECT_EQ(A.ChainRegister(), B.ChainRegister());
    EXPECT_EQ(testutil::Access::Core(A).Block, testutil::Access::Core(B).Block);
    EXPECT_TRUE(std::equal(A.Buffer().begin(), A.Buffer().end(), B.Buffer().begin()));
}

Bytes Content(const framework::TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

} // namespace

TEST(ChunkState, StreamsEqualTheStreamSteps) {
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t Len : kLengths) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + " " + std::to_string(Len));
            const Bytes Plain = testutil::RandomBytes(Len);
            TTarquel S, R;
            Prepare(S, M);
            Prepare(R, M);
            framework::TMemoryStream In(Plain), Out;
            S.EncryptStream(In, Out);
            const Bytes Cipher = StreamStepsEncrypt(R, Plain);
            EXPECT_EQ(Content(Out), Cipher);
            ExpectSameState(S, R);

            S.LoadIVString("stateIV!");
            R.LoadIVString("stateIV!");
            framework::TMemoryStream CIn(Cipher), Back;
            S.DecryptStream(CIn, Back);
            EXPECT_EQ(StreamStepsDecrypt(R, Cipher), Plain);
            EXPECT_EQ(Content(Back), Plain);
            ExpectSameState(S, R);
        }
    }
}

TEST(ChunkState, FilesEqualTheFileSteps) {
    testutil::TempDir Dir;
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t Len : kLengths) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + " " + std::to_string(Len));
            const Bytes Plain = testutil::RandomBytes(Len);
            testutil::WriteFile(Dir / "plain", Plain);
            TTarquel F, R;
            Prepare(F, M);
            Prepare(R, M);
            F.EncryptFile(Dir / "plain", Dir / "cipher");
            const Bytes Cipher = FileSteps(R, Plain, true);
            EXPECT_EQ(testutil::ReadFile(Dir / "cipher"), Cipher);
            ExpectSameState(F, R);

            F.LoadIVString("stateIV!");
            R.LoadIVString("stateIV!");
            F.DecryptFile(Dir / "cipher", Dir / "back");
            EXPECT_EQ(FileSteps(R, Cipher, false), Plain);
            EXPECT_EQ(testutil::ReadFile(Dir / "back"), Plain);
            ExpectSameState(F, R);
        }
    }
}
