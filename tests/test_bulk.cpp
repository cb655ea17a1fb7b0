// The many-blocks-at-once paths against one block at a time: every code path
// this processor can run (the portable one always), every mode and direction,
// 1 to 600 blocks, cut into calls at random points, comparing the bytes and
// the chaining register and working block left after every call.
#include <gtest/gtest.h>

#include <Tarquel/detail/Bulk.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

constexpr std::size_t kMaxBlocks = 600;
const Bytes kKey = testutil::FromHex("0123456789ABCDEFF0E1D2C3B4A59687AA");
const Bytes kIV = testutil::FromHex("FEDCBA9876543210");

void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.SetStringMode(smNormal);
    T.InitialiseByte(kKey);
    T.LoadIVByte(kIV);
}

TBlock BlockAt(const Bytes& Data, std::size_t Index) {
    TBlock B;
    std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(8 * Index), 8, B.begin());
    return B;
}

// One block at a time, with the chaining register and the working block
// recorded after every block.
struct TTrace {
    Bytes Out;
    std::vector<TBlock> IV, Block;
};

TTrace OneAtATime(TCipherMode M, bool Encrypt, const Bytes& Data) {
    TTarquel T;
    Prepare(T, M);
    TTrace R;
    for (std::size_t I = 0; I < Data.size() / 8; ++I) {
        TBlock Out;
        Encrypt ? T.EncryptBlock(BlockAt(Data, I), Out) : T.DecryptBlock(BlockAt(Data, I), Out);
        R.Out.insert(R.Out.end(), Out.begin(), Out.end());
        R.IV.push_back(T.ChainRegister());
        R.Block.push_back(testutil::Access::Core(T).Block);
    }
    return R;
}

// The independent result for `Data`: OpenSSL's BF_* functions; where the
// build has no OpenSSL (Windows), the one-block-at-a-time steps, which the
// Linux build checks against OpenSSL and the transcript compares across hosts.
Bytes Oracle(TCipherMode M, bool Encrypt, const Bytes& Data) {
#ifdef TARQUEL_TEST_WITHOUT_OPENSSL
    return OneAtATime(M, Encrypt, Data).Out;
#else
    Bytes IV = kIV;
    return testutil::OpenSslCrypt(M, kKey, IV, Data, Encrypt);
#endif
}

// Random piece lengths adding up to `Blocks`, none longer than `Max`.
std::vector<std::size_t> Pieces(std::size_t Blocks, std::size_t Max) {
    std::vector<std::size_t> P;
    while (Blocks > 0) {
        const std::size_t N = testutil::RandomSize(1, std::min(Blocks, Max));
        P.push_back(N);
        Blocks -= N;
    }
    return P;
}

enum class TApi { Blocks, Buffer };

// Runs the first `Blocks` blocks of `Data` through `Api` in random pieces,
// now and then a single block through EncryptBlock/DecryptBlock instead,
// and compares everything observable after each piece with the trace.
void ExpectPiecesMatch(TApi Api, TCipherMode M, bool Encrypt, const Bytes& Data, std::size_t Blocks,
                       const TTrace& Ref) {
    TTarquel T;
    Prepare(T, M);
    Bytes Work(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(8 * Blocks));
    const Bytes Guard = testutil::RandomBytes(kBufferSize);
    std::size_t Done = 0;
    for (std::size_t N : Pieces(Blocks, Api == TApi::Buffer ? kMaxBufferLen / 8 : Blocks)) {
        std::uint8_t* P = Work.data() + 8 * Done;
        if (N == 1 && testutil::RandomSize(0, 1) == 0) {
            TBlock In = BlockAt(Work, Done), Out;
            Encrypt ? T.EncryptBlock(In, Out) : T.DecryptBlock(In, Out);
            std::copy(Out.begin(), Out.end(), P);
        } else if (Api == TApi::Blocks) {
            Encrypt ? testutil::Access::EncryptBlocks(T, P, N) : testutil::Access::DecryptBlocks(T, P, N);
        } else {
            std::copy(Guard.begin(), Guard.end(), T.Buffer().begin());
            std::copy_n(P, 8 * N, T.Buffer().begin());
            const auto Len = static_cast<std::int32_t>(8 * N);
            Encrypt ? T.EncryptBuffer(Len) : T.DecryptBuffer(Len);
            std::copy_n(T.Buffer().begin(), 8 * N, P);
            ASSERT_TRUE(std::equal(Guard.begin() + Len, Guard.end(), T.Buffer().begin() + Len))
                << "bytes past Len changed";
        }
        Done += N;
        ASSERT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(Ref.IV[Done - 1])) << "after block " << Done;
        ASSERT_EQ(testutil::ToHex(testutil::Access::Core(T).Block), testutil::ToHex(Ref.Block[Done - 1]))
            << "after block " << Done;
    }
    ASSERT_TRUE(std::equal(Work.begin(), Work.end(), Ref.Out.begin()));
}

// String encryption of n blocks and decryption of an n-block ciphertext. The
// blocks before the last are those of the traces over `Data`; the last
// (padding) block of the encryption is checked by one single step from the
// register the trace holds before it.
void ExpectStringsMatch(TCipherMode M, const Bytes& Data, std::size_t Blocks, const TTrace& Enc, const TTrace& Dec) {
    const std::size_t PlainLen = 8 * Blocks - 1 - Blocks % 8;
    const Bytes Plain(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(PlainLen));
    TTarquel E;
    Prepare(E, M);
    const Bytes Got = testutil::AsBytes(E.EncryptString(testutil::AsString(Plain)));
    TTarquel Last;
    Prepare(Last, M);
    if (Blocks > 1) Last.LoadIVByte(Enc.IV[Blocks - 2]);
    TBlock LastOut;
    Last.EncryptBlock(BlockAt(testutil::Pad(Plain), Blocks - 1), LastOut);
    ASSERT_TRUE(std::equal(Got.begin(), Got.end() - 8, Enc.Out.begin()));
    ASSERT_EQ(BlockAt(Got, Blocks - 1), LastOut);
    ASSERT_EQ(E.ChainRegister(), Last.ChainRegister());
    ASSERT_EQ(testutil::Access::Core(E).Block, testutil::Access::Core(Last).Block);

    const Bytes Cipher(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(8 * Blocks));
    TTarquel D;
    Prepare(D, M);
    const Bytes Plain2 = testutil::AsBytes(D.DecryptString(testutil::AsString(Cipher)));
    ASSERT_TRUE(std::equal(Plain2.begin(), Plain2.end(), Dec.Out.begin()));
    ASSERT_EQ(D.ChainRegister(), Dec.IV[Blocks - 1]);
    ASSERT_EQ(testutil::Access::Core(D).Block, Dec.Block[Blocks - 1]);
}

class BulkPaths : public testing::TestWithParam<detail::TBulkPath> {
protected:
    void SetUp() override {
        if (!detail::select_bulk_path(GetParam()))
            GTEST_SKIP() << detail::bulk_path_name(GetParam()) << " is not available on this processor";
    }
    void TearDown() override { detail::select_bulk_path(detail::best_bulk_path()); }
};

} // namespace

TEST_P(BulkPaths, BlockRunsAndBufferEqualOneBlockAtATime) {
    const Bytes Data = testutil::RandomBytes(8 * kMaxBlocks);
    for (TCipherMode M : testutil::kAllModes) {
        for (bool Encrypt : {true, false}) {
            const TTrace Ref = OneAtATime(M, Encrypt, Data);
            ASSERT_EQ(testutil::ToHex(Ref.Out), testutil::ToHex(Oracle(M, Encrypt, Data)));
            // Odd counts through the block runs, even ones through the buffer.
            for (std::size_t Blocks = 1; Blocks <= kMaxBlocks; ++Blocks) {
                const TApi Api = Blocks % 2 == 1 ? TApi::Blocks : TApi::Buffer;
                ExpectPiecesMatch(Api, M, Encrypt, Data, Blocks, Ref);
                ASSERT_FALSE(HasFatalFailure()) << testutil::ModeName(M) << (Encrypt ? " encrypt " : " decrypt ")
                                                << Blocks << " blocks, " << (Api == TApi::Blocks ? "runs" : "buffer");
            }
        }
    }
}

TEST_P(BulkPaths, StringsEqualOneBlockAtATime) {
    const Bytes Data = testutil::RandomBytes(8 * kMaxBlocks);
    for (TCipherMode M : testutil::kAllModes) {
        const TTrace Enc = OneAtATime(M, true, Data);
        const TTrace Dec = OneAtATime(M, false, Data);
        for (std::size_t Blocks = 1; Blocks <= kMaxBlocks; ++Blocks) {
            ExpectStringsMatch(M, Data, Blocks, Enc, Dec);
            ASSERT_FALSE(HasFatalFailure()) << testutil::ModeName(M) << " " << Blocks << " blocks";
        }
    }
}

// A mode value outside the four leaves the data alone, as the single step does.
TEST_P(BulkPaths, UnknownModeLeavesDataAlone) {
    const Bytes Data = testutil::RandomBytes(8 * 40);
    for (bool Encrypt : {true, false}) {
        TTarquel T;
        Prepare(T, static_cast<TCipherMode>(7));
        Bytes Work = Data;
        Encrypt ? testutil::Access::EncryptBlocks(T, Work.data(), 40)
                : testutil::Access::DecryptBlocks(T, Work.data(), 40);
        EXPECT_EQ(Work, Data);
        EXPECT_EQ(testutil::Access::Core(T).Block, BlockAt(Data, 39));
        EXPECT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(kIV));
    }
}

// Run lengths at every point where a run is split between the paths
// (whole batches of 32 or 64 blocks, a partial batch from 9 blocks on, the
// rest on a slower path), each followed by a second run that starts from
// the chain the first one left, against OpenSSL.
TEST_P(BulkPaths, RunsAtEveryHandOverEqualOpenSsl) {
    constexpr std::size_t kLengths[] = {1,  8,  9,  16, 17,  31,  32,  33,  40,  41,  63,  64,
                                        65, 72, 73, 96, 127, 128, 129, 136, 137, 160, 193, 200};
    constexpr std::size_t kSecond = 37;
    const struct {
        TCipherMode Mode;
        bool Encrypt;
    } kOps[] = {{ECB, true}, {ECB, false}, {CBC, false}, {CFB, false}};
    const Bytes Data = testutil::RandomBytes(8 * (200 + kSecond));
    for (const auto& Op : kOps) {
        for (std::size_t First : kLengths) {
            Bytes Work(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(8 * (First + kSecond)));
            const Bytes Want = Oracle(Op.Mode, Op.Encrypt, Work);
            TTarquel T;
            Prepare(T, Op.Mode);
            for (auto [At, N] : {std::pair{std::size_t{0}, First}, std::pair{First, kSecond}})
                Op.Encrypt ? testutil::Access::EncryptBlocks(T, Work.data() + 8 * At, N)
                           : testutil::Access::DecryptBlocks(T, Work.data() + 8 * At, N);
            EXPECT_EQ(testutil::ToHex(Work), testutil::ToHex(Want))
                << testutil::ModeName(Op.Mode) << (Op.Encrypt ? " encrypt " : " decrypt ") << First << " + " << kSecond;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, BulkPaths, testing::ValuesIn(detail::kAllBulkPaths),
                         [](const testing::TestParamInfo<detail::TBulkPath>& I) {
                             return std::string(detail::bulk_path_name(I.param));
                         });

TEST(BulkDispatch, BestPathIsSupportedAndActiveByDefault) {
    EXPECT_TRUE(detail::bulk_path_supported(detail::TBulkPath::Scalar));
    EXPECT_TRUE(detail::bulk_path_supported(detail::best_bulk_path()));
    EXPECT_EQ(detail::active_bulk_path(), detail::best_bulk_path());
}
