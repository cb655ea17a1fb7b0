// Files large enough to be read ahead and written behind on threads: the
// bytes, the chaining register, the working block and the data buffer end
// as when the same chunks go one by one through EncryptBuffer and
// DecryptBuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

constexpr std::size_t kChunk = testutil::kFileChunk;

void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("piece key");
    T.LoadIVString("pieceIV!");
}

// The file operations' chunk loop, by hand.
Bytes ChunkByChunk(TTarquel& T, const Bytes& In, bool Encrypt) {
    Bytes Out;
    testutil::ChunkLoop(T, In, Encrypt, [&](const std::uint8_t* Data, std::size_t Len) {
        Out.insert(Out.end(), Data, Data + Len);
        return true;
    });
    return Out;
}

void ExpectSameState(const TTarquel& A, TTarquel& B) {
    EXPECT_EQ(A.ChainRegister(), B.ChainRegister());
    EXPECT_EQ(testutil::Access::Core(A).Block, testutil::Access::Core(B).Block);
    auto& AB = const_cast<TTarquel&>(A);
    EXPECT_TRUE(std::equal(AB.Buffer().begin(), AB.Buffer().end(), B.Buffer().begin()));
}

} // namespace

TEST(FilePieces, LargeFilesEqualTheChunkLoop) {
    testutil::TempDir Dir;
    // Whole pieces, whole chunks with a padding chunk of 4104 bytes, and a
    // short last chunk; the last piece's whole chunks shared between two
    // threads at an odd count (33 and 45 chunks: halves of 16 and 17, 22
    // and 23), and just too few to share (31).
    for (std::size_t Size : {std::size_t{4} << 20, (std::size_t{5} << 20) + 3 * kChunk, (std::size_t{6} << 20) + 1001,
                             (std::size_t{4} << 20) + 34 * kChunk, (std::size_t{4} << 20) + 45 * kChunk + 8,
                             (std::size_t{4} << 20) + 31 * kChunk + 5}) {
        const Bytes Plain = testutil::RandomBytes(Size);
        testutil::WriteFile(Dir / "plain", Plain);
        for (TCipherMode M : testutil::kAllModes) {
            TTarquel F, R;
            Prepare(F, M);
            Prepare(R, M);
            F.EncryptFile(Dir / "plain", Dir / "cipher");
            const Bytes Cipher = ChunkByChunk(R, Plain, true);
            ASSERT_TRUE(testutil::ReadFile(Dir / "cipher") == Cipher) << testutil::ModeName(M) << " " << Size;
            ExpectSameState(F, R);

            F.LoadIVString("pieceIV!");
            R.LoadIVString("pieceIV!");
            F.DecryptFile(Dir / "cipher", Dir / "back");
            ASSERT_TRUE(ChunkByChunk(R, Cipher, false) == Plain) << testutil::ModeName(M) << " " << Size;
            ASSERT_TRUE(testutil::ReadFile(Dir / "back") == Plain) << testutil::ModeName(M) << " " << Size;
            ExpectSameState(F, R);
        }
    }
}

// A large operation empties its existing output on the writing thread: the
// result must still hold exactly the new bytes, with nothing left of a
// longer old file, also when bad padding ends a decryption early.
TEST(FilePieces, LongerOldOutputLeavesNothingBehind) {
    testutil::TempDir Dir;
    const std::size_t Size = (std::size_t{4} << 20) + 2 * kChunk;
    Bytes Plain = testutil::RandomBytes(Size);
    testutil::WriteFile(Dir / "plain", Plain);
    const Bytes Old = testutil::RandomBytes(std::size_t{9} << 20);

    TTarquel T;
    Prepare(T, ECB);
    testutil::WriteFile(Dir / "out", Old);
    T.EncryptFile(Dir / "plain", Dir / "out");
    const Bytes Cipher = testutil::ReadFile(Dir / "out");
    ASSERT_EQ(Cipher.size(), Size + 8);
    testutil::WriteFile(Dir / "cipher", Cipher);

    testutil::WriteFile(Dir / "out", Old);
    T.DecryptFile(Dir / "cipher", Dir / "out");
    EXPECT_TRUE(testutil::ReadFile(Dir / "out") == Plain);

    // Without its padding block the ciphertext ends in a 64-byte chunk whose
    // count, 255, is too large: every chunk before it is written, and
    // nothing after them.
    Plain.resize(Size + 64);
    std::fill(Plain.end() - 8, Plain.end(), std::uint8_t{255});
    testutil::WriteFile(Dir / "plain", Plain);
    T.EncryptFile(Dir / "plain", Dir / "cipher");
    std::filesystem::resize_file(Dir / "cipher", Plain.size());
    testutil::WriteFile(Dir / "out", Old);
    testutil::ExpectThrowMessage<EInputError>([&] { T.DecryptFile(Dir / "cipher", Dir / "out"); },
                                              "Tarquel: Input not valid - bad padding");
    const Bytes Got = testutil::ReadFile(Dir / "out");
    EXPECT_EQ(Got.size(), Size);
    EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Plain.begin()));
}
