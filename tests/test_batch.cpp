// Batches of values against the single-value calls: random tables of 0 to
// 300 values in every mode, both string forms and both padding rules, with
// bad values mixed in, through the C++ API and the C interface, on every
// kernel path the processor offers. A value's result and status must be
// exactly those of TTarquel's EncryptString / DecryptString from a freshly
// loaded IV (and of the C one-shot calls).
#include "TestUtil.h"

#include <Tarquel/Batch.h>
#include <Tarquel/detail/Bulk.h>

#include <tarquel.h>

#include <cstring>
#include <optional>
#include <thread>

using namespace tarquel;
using testutil::Bytes;

namespace {

const std::string kKey = "batch key \x01\xff";
const std::string kIV = "iv of 8!";

/// What the single-value call gives: the result, or the message it raised.
struct TSingle {
    std::string Result;
    std::optional<std::string> Error;
};

TSingle Single(TTarquel& T, bool Encrypt, const std::string& In) {
    TSingle S;
    T.LoadIVString(kIV);
    try {
        S.Result = Encrypt ? T.EncryptString(In) : T.DecryptString(In);
    } catch (const Exception& E) {
        S.Error = E.what();
    }
    return S;
}

struct TSettings {
    TCipherMode Mode;
    TStringMode Form;
    bool Strict;
};

std::string Describe(const TSettings& S) {
    return std::string(testutil::ModeName(S.Mode)) + (S.Form == smEncode ? " text" : " raw") +
           (S.Strict ? " strict" : " lax");
}

TTarquel& Component(const TSettings& S) {
    static TTarquel T;
    T.InitialiseString(kKey);
    T.SetCipherMode(S.Mode);
    T.SetStringMode(S.Form);
    T.SetStrictPadding(S.Strict);
    return T;
}

/// Plaintexts of 0 to 70 bytes, with the block-size edges well represented.
std::vector<std::string> Plaintexts(std::size_t Count) {
    std::vector<std::string> Out;
    for (std::size_t I = 0; I < Count; ++I) {
        const std::size_t Len =
            I % 5 == 0 ? 8 * testutil::RandomSize(0, 4) + testutil::RandomSize(0, 1) * 7 : testutil::RandomSize(0, 70);
        Out.push_back(testutil::AsString(testutil::RandomBytes(Len)));
    }
    return Out;
}

/// Ciphertexts in the form of `S`: good ones, and bad ones of every kind a
/// column can hold (wrong bytes with a padding that fails, characters
/// outside the alphabet, too short, a length not a multiple of 8, empty).
std::vector<std::string> Ciphertexts(const TSettings& S, std::size_t Count) {
    TTarquel& T = Component(S);
    const bool Text = S.Form == smEncode;
    std::vector<std::string> Out;
    for (std::size_t I = 0; I < Count; ++I) {
        const std::string Good = Single(T, true, Plaintexts(1)[0]).Result;
        std::string V = Good;
        switch (testutil::RandomSize(0, 9)) {
        case 0: V.clear(); break;
        case 1: // random blocks: bad padding most of the time
        {
            const std::string Raw = testutil::AsString(testutil::RandomBytes(8 * testutil::RandomSize(1, 6)));
            V = Text ? T.EncodeString(Raw) : Raw;
            break;
        }
        case 2:
            if (!V.empty()) V[testutil::RandomSize(0, V.size() - 1)] = Text ? '=' : V[0];
            break;
        case 3: V = V.substr(0, testutil::RandomSize(1, Text ? 10 : 7)); break;
        case 4:
            if (V.size() > (Text ? 11 : 8)) V.pop_back();
            break;
        case 5: // the last block flipped: the padding goes bad
            if (!V.empty()) V[V.size() - 2] = V[V.size() - 2] == 'A' ? 'B' : 'A';
            break;
        default: break;
        }
        Out.push_back(V);
    }
    return Out;
}

TValueStatus StatusOf(const std::optional<std::string>& Error) {
    if (!Error) return TValueStatus::Ok;
    for (TValueStatus S :
         {TValueStatus::BadText, TValueStatus::TooShort, TValueStatus::NotMultipleOf8, TValueStatus::BadPadding})
        if (*Error == ValueStatusMessage(S)) return S;
    ADD_FAILURE() << "a single call failed with " << *Error;
    return TValueStatus::Ok;
}

/// Runs the values through a TBatch and compares each with the single call.
void ExpectBatchEqualsSingles(const TSettings& S, bool Encrypt, const std::vector<std::string>& Values) {
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets;
    const TBatchInput In = BatchInputFromViews(Values, Data, Offsets);
    const TBatch B(kKey, kIV, S.Mode, S.Form, S.Strict);
    TBatchResult R;
    const std::size_t Failed = Encrypt ? B.Encrypt(In, R) : B.Decrypt(In, R);
    ASSERT_EQ(R.Count(), Values.size());
    TTarquel& T = Component(S);
    std::size_t Expected = 0;
    std::size_t End = 0;
    for (std::size_t I = 0; I < Values.size(); ++I) {
        const TSingle Want = Single(T, Encrypt, Values[I]);
        const TValueStatus Status = StatusOf(Want.Error);
        Expected += Status != TValueStatus::Ok;
        ASSERT_EQ(R.Status[I], Status) << Describe(S) << " value " << I << " of " << Values.size();
        ASSERT_EQ(testutil::ToHex(std::string(R.Text(I))), testutil::ToHex(Want.Result))
            << Describe(S) << " value " << I << " of " << Values.size();
        // In order, none overlapping.
        ASSERT_GE(R.Offsets[I], End);
        End = R.Offsets[I] + R.Lengths[I];
    }
    EXPECT_EQ(Failed, Expected);
}

/// The same through the C interface, against tarquel_*_value.
void ExpectCBatchEqualsOneShots(const TSettings& S, bool Encrypt, const std::vector<std::string>& Values) {
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets;
    BatchInputFromViews(Values, Data, Offsets);
    const unsigned Flags = (S.Form == smEncode ? TARQUEL_TEXT : TARQUEL_RAW) | (S.Strict ? 0 : TARQUEL_LAX_PADDING);
    tarquel_batch* B = nullptr;
    ASSERT_EQ(tarquel_batch_new(kKey.data(), kKey.size(), kIV.data(), kIV.size(), static_cast<int>(S.Mode), Flags, &B),
              TARQUEL_OK);
    const std::size_t N = Values.size();
    const std::size_t Size = tarquel_batch_size(B, Encrypt ? TARQUEL_ENCRYPT : TARQUEL_DECRYPT, Offsets.data(), N);
    std::vector<std::uint8_t> Out(Size + 1);
    std::vector<std::size_t> OutOffsets(N), OutLengths(N);
    std::vector<unsigned char> Codes(N);
    std::size_t OutLen = Out.size(), Failed = 0;
    const auto Run = Encrypt ? tarquel_batch_encrypt : tarquel_batch_decrypt;
    ASSERT_EQ(Run(B, Data.data(), Offsets.data(), N, Out.data(), &OutLen, OutOffsets.data(), OutLengths.data(),
                  Codes.data(), &Failed),
              TARQUEL_OK)
        << tarquel_last_error();
    tarquel_batch_free(B);
    ASSERT_LE(OutLen, Size);
    std::size_t Expected = 0;
    for (std::size_t I = 0; I < N; ++I) {
        const std::string& V = Values[I];
        std::vector<std::uint8_t> One(V.size() + 100);
        std::size_t OneLen = One.size();
        const auto OneShot = Encrypt ? tarquel_encrypt_value : tarquel_decrypt_value;
        const tarquel_status St = OneShot(V.data(), V.size(), kKey.data(), kKey.size(), kIV.data(), kIV.size(),
                                          static_cast<int>(S.Mode), Flags, One.data(), &OneLen);
        ASSERT_EQ(tarquel_value_status(Codes[I]), St) << Describe(S) << " value " << I;
        if (St != TARQUEL_OK) {
            ++Expected;
            ASSERT_STREQ(tarquel_value_message(Codes[I]), tarquel_last_error()) << Describe(S) << " value " << I;
            ASSERT_EQ(OutLengths[I], 0U);
            continue;
        }
        ASSERT_EQ(testutil::ToHex(Out.data() + OutOffsets[I], OutLengths[I]), testutil::ToHex(One.data(), OneLen))
            << Describe(S) << " value " << I;
        if (OutLengths[I] != 0) {
            ASSERT_LE(OutOffsets[I] + OutLengths[I], OutLen);
        }
    }
    EXPECT_EQ(Failed, Expected);
}

std::vector<TSettings> AllSettings() {
    std::vector<TSettings> Out;
    for (TCipherMode M : testutil::kAllModes)
        for (TStringMode F : {smEncode, smNormal})
            for (bool Strict : {true, false}) Out.push_back({M, F, Strict});
    return Out;
}

class BatchPaths : public testing::TestWithParam<detail::TBulkPath> {
protected:
    void SetUp() override {
        if (!detail::select_bulk_path(GetParam()))
            GTEST_SKIP() << detail::bulk_path_name(GetParam()) << " is not available on this processor";
    }
    void TearDown() override { detail::select_bulk_path(detail::best_bulk_path()); }
};

// Table sizes 0 to 300: the edges by name, the rest at random.
std::vector<std::size_t> TableSizes() {
    std::vector<std::size_t> Out = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 300};
    for (int I = 0; I < 6; ++I) Out.push_back(testutil::RandomSize(0, 300));
    return Out;
}

} // namespace

TEST_P(BatchPaths, EncryptionEqualsSingleCalls) {
    for (const TSettings& S : AllSettings()) {
        if (!S.Strict) continue; // the padding rule plays no part in encryption
        for (std::size_t N : TableSizes()) {
            ExpectBatchEqualsSingles(S, true, Plaintexts(N));
            ASSERT_FALSE(HasFatalFailure()) << Describe(S) << ", " << N << " values";
        }
    }
}

TEST_P(BatchPaths, DecryptionEqualsSingleCalls) {
    for (const TSettings& S : AllSettings()) {
        for (std::size_t N : TableSizes()) {
            ExpectBatchEqualsSingles(S, false, Ciphertexts(S, N));
            ASSERT_FALSE(HasFatalFailure()) << Describe(S) << ", " << N << " values";
        }
    }
}

TEST_P(BatchPaths, CInterfaceEqualsOneShotCalls) {
    for (const TSettings& S : AllSettings()) {
        for (std::size_t N : {std::size_t{0}, std::size_t{1}, std::size_t{40}, testutil::RandomSize(0, 300)}) {
            if (S.Strict) ExpectCBatchEqualsOneShots(S, true, Plaintexts(N));
            ExpectCBatchEqualsOneShots(S, false, Ciphertexts(S, N));
            ASSERT_FALSE(HasFatalFailure()) << Describe(S) << ", " << N << " values";
        }
    }
}

// Values longer than a chunk among short ones, and more values than one
// chunk holds: the results stay those of the single calls across every
// chunk boundary.
TEST_P(BatchPaths, LongValuesAndManyChunks) {
    for (const TSettings& S : AllSettings()) {
        std::vector<std::string> Plain = Plaintexts(600);
        for (std::size_t I : {0, 255, 256, 300, 599})
            Plain[I] = testutil::AsString(testutil::RandomBytes(testutil::RandomSize(12000, 20000)));
        if (S.Strict) ExpectBatchEqualsSingles(S, true, Plain);
        TTarquel& T = Component(S);
        std::vector<std::string> Cipher;
        for (const std::string& P : Plain) Cipher.push_back(Single(T, true, P).Result);
        Cipher[256].pop_back(); // a long bad one
        ExpectBatchEqualsSingles(S, false, Cipher);
        ASSERT_FALSE(HasFatalFailure()) << Describe(S);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, BatchPaths, testing::ValuesIn(detail::kAllBulkPaths),
                         [](const testing::TestParamInfo<detail::TBulkPath>& I) {
                             return std::string(detail::bulk_path_name(I.param));
                         });

#ifndef TARQUEL_TEST_WITHOUT_OPENSSL
// Raw values against OpenSSL's Blowfish, value by value from the IV: the
// batch is right in itself, not only alike to the component (where the
// build has no OpenSSL, the single calls stand in, checked against it on
// Linux).
TEST(Batch, RawValuesEqualOpenSsl) {
    for (TCipherMode M : testutil::kAllModes) {
        const std::vector<std::string> Plain = Plaintexts(200);
        std::vector<std::uint8_t> Data;
        std::vector<std::size_t> Offsets;
        const TBatch B(kKey, kIV, M, smNormal);
        TBatchResult R;
        ASSERT_EQ(B.Encrypt(BatchInputFromViews(Plain, Data, Offsets), R), 0U);
        for (std::size_t I = 0; I < Plain.size(); ++I) {
            if (Plain[I].empty()) {
                EXPECT_EQ(R.Lengths[I], 0U);
                continue;
            }
            Bytes IV = testutil::AsBytes(kIV);
            const Bytes Want = testutil::OpenSslCrypt(M, testutil::AsBytes(kKey), IV,
                                                      testutil::Pad(testutil::AsBytes(Plain[I])), true);
            ASSERT_EQ(testutil::ToHex(std::string(R.Text(I))), testutil::ToHex(Want))
                << testutil::ModeName(M) << " " << I;
        }
    }
}
#endif

// A batch made from a component takes its settings and its register as the
// IV of every value.
TEST(Batch, FromComponentTakesItsSettingsAndRegister) {
    TTarquel T;
    T.InitialiseString(kKey);
    T.SetCipherMode(CFB);
    T.SetStringMode(smNormal);
    T.LoadIVString(kIV);
    T.EncryptString("moves the register on");
    const TBlock Register = T.ChainRegister();
    const TBatch B(T);
    const std::vector<std::string> Plain = {"one", "", "three values"};
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets;
    TBatchResult R;
    B.Encrypt(BatchInputFromViews(Plain, Data, Offsets), R);
    for (std::size_t I = 0; I < Plain.size(); ++I) {
        T.LoadIVByte(Register);
        EXPECT_EQ(std::string(R.Text(I)), T.EncryptString(Plain[I])) << I;
    }
    TTarquel NoIV;
    NoIV.InitialiseString(kKey);
    NoIV.SetCipherMode(CBC);
    testutil::ExpectThrowMessage<EKeyError>([&] { TBatch X(NoIV); }, msg::IVNotSet);
    testutil::ExpectThrowMessage<EKeyError>([] { TBatch X(TTarquel{}); }, msg::KeyNotSet);
}

// The calls change nothing in the batch: one object serves several threads
// at once with the results of one.
TEST(Batch, OneBatchServesSeveralThreads) {
    const TBatch B(kKey, kIV, CBC, smEncode);
    const std::vector<std::string> Plain = Plaintexts(300);
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets;
    const TBatchInput In = BatchInputFromViews(Plain, Data, Offsets);
    TBatchResult Want;
    B.Encrypt(In, Want);
    std::vector<std::string> Wanted;
    for (std::size_t I = 0; I < Want.Count(); ++I) Wanted.emplace_back(Want.Text(I));
    std::vector<int> Mismatches(4, 0);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([&, T] {
            TBatchResult R;
            for (int Round = 0; Round < 50; ++Round) {
                B.Encrypt(In, R);
                for (std::size_t I = 0; I < R.Count(); ++I) Mismatches[T] += R.Text(I) != Wanted[I];
            }
        });
    for (std::thread& T : Threads) T.join();
    EXPECT_EQ(Mismatches, std::vector<int>(4, 0));
}

// The call's own failures leave every value undone and say why.
TEST(Batch, RefusesBadOffsetsAndShortOutput) {
    const TBatch B(kKey, kIV, CBC);
    const std::uint8_t Data[16] = {};
    const std::size_t Backwards[] = {0, 8, 4};
    const std::size_t Beyond[] = {0, 17};
    TBatchResult R;
    testutil::ExpectThrowMessage<EInputError>([&] { B.Encrypt({Data, Backwards}, R); }, msg::BadOffsets);
    testutil::ExpectThrowMessage<EInputError>([&] { B.Decrypt({Data, Beyond}, R); }, msg::BadOffsets);
    const std::size_t Two[] = {0, 8, 16};
    std::uint8_t Out[30];
    std::size_t O[2], L[2];
    TValueStatus S[2];
    testutil::ExpectThrowMessage<EInputError>([&] { B.Encrypt({Data, Two}, {Out, O, L, S}); }, msg::OutputTooSmall);
    testutil::ExpectThrowMessage<EInputError>(
        [&] {
            B.Encrypt({Data, Two}, {Out, O, L, std::span(S, 1)});
        },
        msg::OutputTooSmall);
    // An output that overlaps the values, at either end.
    std::uint8_t Shared[128] = {};
    for (std::size_t Shift : {0, 8, 20}) {
        testutil::ExpectThrowMessage<EInputError>(
            [&] {
                B.Encrypt({{Shared + Shift, 16}, Two}, {{Shared, 44}, O, L, S});
            },
            msg::OutputOverlapsInput);
        testutil::ExpectThrowMessage<EInputError>(
            [&] {
                B.Decrypt({{Shared, 16}, Two}, {{Shared + Shift % 16, 24}, O, L, S});
            },
            msg::OutputOverlapsInput);
    }
    EXPECT_NO_THROW(B.Encrypt({{Shared, 16}, Two}, {{Shared + 16, 44}, O, L, S}));
    testutil::ExpectThrowMessage<EKeyError>([] { TBatch X("", kIV, CBC); }, msg::KeyLength);
    testutil::ExpectThrowMessage<EKeyError>(
        [] {
            TBatch X(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kKey.data()), kKey.size()), {},
                     CBC, smEncode, true, false);
        },
        msg::IVNotSet);
}

// A C batch made from a handle takes its settings and its register.
TEST(Batch, CBatchFromHandle) {
    tarquel_ctx* Ctx = tarquel_new();
    ASSERT_NE(Ctx, nullptr);
    tarquel_batch* B = nullptr;
    EXPECT_EQ(tarquel_batch_from_ctx(Ctx, &B), TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_errmsg(Ctx), msg::KeyNotSet);
    EXPECT_EQ(tarquel_batch_from_ctx(nullptr, &B), TARQUEL_E_ARGUMENT);
    ASSERT_EQ(tarquel_set_key(Ctx, kKey.data(), kKey.size()), TARQUEL_OK);
    ASSERT_EQ(tarquel_set_mode(Ctx, TARQUEL_OFB), TARQUEL_OK);
    ASSERT_EQ(tarquel_set_string_mode(Ctx, TARQUEL_RAW), TARQUEL_OK);
    ASSERT_EQ(tarquel_set_iv(Ctx, kIV.data(), kIV.size()), TARQUEL_OK);
    ASSERT_EQ(tarquel_batch_from_ctx(Ctx, &B), TARQUEL_OK);
    const char Data[] = "twelve bytes";
    const std::size_t Offsets[] = {0, 12};
    std::uint8_t Out[16], One[16];
    std::size_t OutLen = sizeof Out, OneLen = sizeof One, O, L;
    unsigned char Code;
    ASSERT_EQ(tarquel_batch_encrypt(B, Data, Offsets, 1, Out, &OutLen, &O, &L, &Code, nullptr), TARQUEL_OK);
    ASSERT_EQ(tarquel_encrypt_value(Data, 12, kKey.data(), kKey.size(), kIV.data(), kIV.size(), TARQUEL_OFB,
                                    TARQUEL_RAW, One, &OneLen),
              TARQUEL_OK);
    EXPECT_EQ(testutil::ToHex(Out + O, L), testutil::ToHex(One, OneLen));
    tarquel_batch_free(B);
    tarquel_free(Ctx);
}

// The one-shot calls keep the last key's schedule per thread: keys that
// follow each other (one the start of another, equal but for the last
// byte, forgotten in between, on several threads) each give their own
// results.
TEST(Batch, OneShotCallsTakeEachKeyGiven) {
    const std::string Keys[] = {"key", "key2", "key", "kez", "key", std::string(56, 'k'), std::string(55, 'k')};
    const std::string Plain = "a value of a column";
    const auto Check = [&](int Round) {
        int Mismatches = 0;
        for (const std::string& Key : Keys) {
            TTarquel T;
            T.InitialiseString(Key);
            T.SetCipherMode(CBC);
            T.SetStringMode(smNormal);
            T.LoadIVString(kIV);
            const std::string Want = T.EncryptString(Plain);
            std::uint8_t Out[32];
            std::size_t Len = sizeof Out;
            if (tarquel_encrypt_value(Plain.data(), Plain.size(), Key.data(), Key.size(), kIV.data(), kIV.size(),
                                      TARQUEL_CBC, TARQUEL_RAW, Out, &Len) != TARQUEL_OK ||
                std::string(reinterpret_cast<const char*>(Out), Len) != Want)
                ++Mismatches;
            if (Round % 2 == 1) tarquel_forget_value_key();
        }
        return Mismatches;
    };
    EXPECT_EQ(Check(0), 0);
    EXPECT_EQ(Check(1), 0);
    std::vector<int> Mismatches(3, 0);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 3; ++T)
        Threads.emplace_back([&, T] {
            for (int Round = 0; Round < 20; ++Round) Mismatches[T] += Check(Round + T);
        });
    for (std::thread& T : Threads) T.join();
    EXPECT_EQ(Mismatches, std::vector<int>(3, 0));
}

// The C calls' own failures: a NULL pointer, bad offsets, a short buffer
// (its size then given back, nothing done), and the messages of the codes.
TEST(Batch, CInterfaceFailures) {
    tarquel_batch* B = nullptr;
    EXPECT_EQ(tarquel_batch_new(nullptr, 0, kIV.data(), kIV.size(), TARQUEL_CBC, TARQUEL_TEXT, &B), TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_last_error(), msg::KeyNotSet);
    EXPECT_EQ(tarquel_batch_new(kKey.data(), kKey.size(), nullptr, 0, TARQUEL_CBC, TARQUEL_TEXT, &B), TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_last_error(), msg::IVNotSet);
    EXPECT_EQ(tarquel_batch_new(kKey.data(), kKey.size(), nullptr, 0, 9, 0, &B), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_batch_new(kKey.data(), kKey.size(), nullptr, 0, TARQUEL_ECB, 8, &B), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(B, nullptr);
    ASSERT_EQ(tarquel_batch_new(kKey.data(), kKey.size(), nullptr, 0, TARQUEL_ECB, TARQUEL_TEXT, &B), TARQUEL_OK);

    const char Data[] = "abcdefgh";
    const std::size_t Offsets[] = {0, 3, 8};
    const std::size_t Backwards[] = {0, 5, 3};
    std::size_t O[2], L[2];
    unsigned char Codes[2];
    std::uint8_t Out[64];
    std::size_t OutLen = 5;
    EXPECT_EQ(tarquel_batch_size(B, TARQUEL_ENCRYPT, Offsets, 2), 22U);
    EXPECT_EQ(tarquel_batch_size(B, TARQUEL_ENCRYPT, Backwards, 2), SIZE_MAX);
    EXPECT_EQ(tarquel_batch_size(B, 7, Offsets, 2), SIZE_MAX);
    EXPECT_EQ(tarquel_batch_encrypt(B, Data, Offsets, 2, Out, &OutLen, O, L, Codes, nullptr),
              TARQUEL_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(OutLen, 22U);
    EXPECT_EQ(tarquel_batch_encrypt(B, Data, Offsets, 2, Out, &OutLen, O, L, nullptr, nullptr), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_batch_encrypt(B, Data, Backwards, 2, Out, &OutLen, O, L, Codes, nullptr), TARQUEL_E_INPUT);
    EXPECT_STREQ(tarquel_last_error(), msg::BadOffsets);
    EXPECT_EQ(tarquel_batch_encrypt(nullptr, Data, Offsets, 2, Out, &OutLen, O, L, Codes, nullptr), TARQUEL_E_ARGUMENT);
    OutLen = 0;
    EXPECT_EQ(tarquel_batch_encrypt(B, nullptr, nullptr, 0, nullptr, &OutLen, nullptr, nullptr, nullptr, nullptr),
              TARQUEL_OK);
    EXPECT_EQ(OutLen, 0U);
    tarquel_batch_free(B);
    tarquel_batch_free(nullptr);

    EXPECT_STREQ(tarquel_value_message(TARQUEL_VALUE_OK), "");
    EXPECT_STREQ(tarquel_value_message(TARQUEL_VALUE_BAD_TEXT), msg::BadBase64);
    EXPECT_STREQ(tarquel_value_message(TARQUEL_VALUE_TOO_SHORT), msg::TooShort);
    EXPECT_STREQ(tarquel_value_message(TARQUEL_VALUE_NOT_MULTIPLE_OF_8), msg::NotMultipleOf8);
    EXPECT_STREQ(tarquel_value_message(TARQUEL_VALUE_BAD_PADDING), msg::BadPadding);
    EXPECT_STREQ(tarquel_value_message(42), "");
    EXPECT_EQ(tarquel_value_status(TARQUEL_VALUE_BAD_TEXT), TARQUEL_E_CONVERT);
    EXPECT_EQ(tarquel_value_status(TARQUEL_VALUE_BAD_PADDING), TARQUEL_E_INPUT);
}
