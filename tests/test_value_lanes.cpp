// The kernels of many values: chains of independent values side by side
// (every lane count, every mode) and the blocks of many values decrypted in
// one run, on every kernel path the processor offers, against the
// component's single-block steps from a freshly loaded IV.
#include "TestUtil.h"

#include <Tarquel/detail/Bulk.h>
#include <Tarquel/detail/ValueLanes.h>

using namespace tarquel;
using testutil::Bytes;

namespace {

const std::string kKey = "lanes key";
const std::string kIV = "lane iv!";

/// Each value through EncryptBlock / DecryptBlock, block after block,
/// from the IV.
Bytes Stepwise(TCipherMode M, bool Encrypt, const Bytes& Value) {
    TTarquel T;
    T.InitialiseString(kKey);
    T.SetCipherMode(M);
    T.LoadIVString(kIV);
    Bytes Out(Value.size());
    for (std::size_t At = 0; At < Value.size(); At += 8) {
        TBlock In, Res;
        std::copy_n(Value.begin() + static_cast<std::ptrdiff_t>(At), 8, In.begin());
        Encrypt ? T.EncryptBlock(In, Res) : T.DecryptBlock(In, Res);
        std::copy(Res.begin(), Res.end(), Out.begin() + static_cast<std::ptrdiff_t>(At));
    }
    return Out;
}

struct TKeyed {
    TTarquel T;
    TBlock IV{};
    TKeyed() {
        T.InitialiseString(kKey);
        T.LoadIVString(kIV);
        IV = T.ChainRegister();
    }
    const TTarquelCore& Core() const { return testutil::Access::Core(T); }
};

/// Values of 0 to `MaxBlocks` blocks (some empty).
std::vector<Bytes> RandomValues(std::size_t Count, std::size_t MaxBlocks) {
    std::vector<Bytes> Out;
    for (std::size_t I = 0; I < Count; ++I)
        Out.push_back(testutil::RandomBytes(8 * testutil::RandomSize(0, MaxBlocks)));
    return Out;
}

class LanePaths : public testing::TestWithParam<detail::TBulkPath> {
protected:
    void SetUp() override {
        if (!detail::select_bulk_path(GetParam()))
            GTEST_SKIP() << detail::bulk_path_name(GetParam()) << " is not available on this processor";
    }
    void TearDown() override { detail::select_bulk_path(detail::best_bulk_path()); }
};

} // namespace

// Every lane count from 1 to the most, with more values than lanes so that
// lanes are handed on, and values of unequal lengths so that they end at
// different steps.
TEST_P(LanePaths, ChainsSideBySideEqualSingleBlockSteps) {
    const TKeyed K;
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t Lanes = 1; Lanes <= detail::kMaxLanes; ++Lanes) {
            std::vector<Bytes> Values = RandomValues(Lanes * 3 + testutil::RandomSize(0, 9), 12);
            std::vector<Bytes> Want;
            for (const Bytes& V : Values) Want.push_back(Stepwise(M, true, V));
            std::vector<detail::TLaneValue> Refs;
            for (Bytes& V : Values) Refs.push_back({V.data(), V.size() / 8});
            detail::lanes_encrypt(K.Core(), M, K.IV, Refs, Lanes);
            for (std::size_t I = 0; I < Values.size(); ++I)
                ASSERT_EQ(testutil::ToHex(Values[I]), testutil::ToHex(Want[I]))
                    << testutil::ModeName(M) << ", " << Lanes << " lanes, value " << I << " of " << Values.size();
        }
    }
}

// A value longer than a whole staging piece, among short ones.
TEST_P(LanePaths, LongValuesAmongShortOnes) {
    const TKeyed K;
    for (TCipherMode M : testutil::kAllModes) {
        std::vector<Bytes> Values = RandomValues(40, 3);
        Values[7] = testutil::RandomBytes(8 * 300);
        Values[39] = testutil::RandomBytes(8 * 65);
        std::vector<Bytes> Enc, Dec;
        for (const Bytes& V : Values) {
            Enc.push_back(Stepwise(M, true, V));
            Dec.push_back(Stepwise(M, false, V));
        }
        std::vector<detail::TLaneValue> Refs;
        std::vector<Bytes> Work = Values;
        for (Bytes& V : Work) Refs.push_back({V.data(), V.size() / 8});
        detail::lanes_encrypt(K.Core(), M, K.IV, Refs);
        for (std::size_t I = 0; I < Values.size(); ++I)
            ASSERT_EQ(testutil::ToHex(Work[I]), testutil::ToHex(Enc[I])) << testutil::ModeName(M) << " value " << I;

        Bytes Joined;
        std::vector<std::size_t> Blocks;
        for (const Bytes& V : Values)
            if (!V.empty()) {
                Joined.insert(Joined.end(), V.begin(), V.end());
                Blocks.push_back(V.size() / 8);
            }
        std::vector<TBlock> Saved(Blocks.size());
        detail::values_decrypt(K.Core(), M, K.IV, Joined.data(), Blocks, Saved);
        std::size_t At = 0;
        for (std::size_t I = 0; I < Values.size(); ++I) {
            const Bytes Got(Joined.begin() + static_cast<std::ptrdiff_t>(At),
                            Joined.begin() + static_cast<std::ptrdiff_t>(At + Values[I].size()));
            ASSERT_EQ(testutil::ToHex(Got), testutil::ToHex(Dec[I])) << testutil::ModeName(M) << " value " << I;
            At += Values[I].size();
        }
    }
}

// Values end to end through one decryption run: counts around the kernels'
// batch sizes, so that value boundaries fall inside, at the edges of and
// across the vector groups.
TEST_P(LanePaths, ValuesEndToEndEqualSingleBlockSteps) {
    const TKeyed K;
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t Count : {1, 2, 3, 5, 8, 9, 16, 17, 33, 64, 65, 130, 256}) {
            std::vector<Bytes> Values = RandomValues(Count, 9);
            for (Bytes& V : Values)
                if (V.empty()) V = testutil::RandomBytes(8);
            Bytes Joined;
            std::vector<std::size_t> Blocks;
            for (const Bytes& V : Values) {
                Joined.insert(Joined.end(), V.begin(), V.end());
                Blocks.push_back(V.size() / 8);
            }
            std::vector<TBlock> Saved(Count);
            detail::values_decrypt(K.Core(), M, K.IV, Joined.data(), Blocks, Saved);
            std::size_t At = 0;
            for (std::size_t I = 0; I < Count; ++I) {
                const Bytes Got(Joined.begin() + static_cast<std::ptrdiff_t>(At),
                                Joined.begin() + static_cast<std::ptrdiff_t>(At + Values[I].size()));
                ASSERT_EQ(testutil::ToHex(Got), testutil::ToHex(Stepwise(M, false, Values[I])))
                    << testutil::ModeName(M) << ", " << Count << " values, value " << I;
                At += Values[I].size();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LanePaths, testing::ValuesIn(detail::kAllBulkPaths),
                         [](const testing::TestParamInfo<detail::TBulkPath>& I) {
                             return std::string(detail::bulk_path_name(I.param));
                         });
