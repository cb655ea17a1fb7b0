// Identify: the forms a value is recognised in, the plausibility of
// plaintexts, and the ranking on columns written by OpenSSL's Blowfish.
#include <gtest/gtest.h>

#include <optional>

#include <Tarquel/Identify.h>
#include <Tarquel/detail/Plausibility.h>
#include <Tarquel/detail/SampleForms.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

struct FormCase {
    const char* Sample;
    TSampleForm Form;
    // Written in upper-case hex, so "00ff" and "00FF" both expect "00FF".
    std::optional<std::string> Hex; // the decoded bytes, or none
};

// The cases show which samples are refused: hex of odd length or with a non-hex digit, Base64 of
// impossible length, with unused bits set or in the '-' and '_' alphabet, and Printable with '=',
// '/' or only white space. Hex may be surrounded by white space and Base64 may lack its '='
// padding, while Raw keeps every byte, white space included.
const FormCase kForms[] = {
    {"00ff", TSampleForm::Hex, "00FF"},
    {"00FF", TSampleForm::Hex, "00FF"},
    {" 0a0b \r\n", TSampleForm::Hex, "0A0B"},
    {"0g", TSampleForm::Hex, std::nullopt},
    {"abc", TSampleForm::Hex, std::nullopt},
    {"AAE=", TSampleForm::Base64, "0001"},
    {"AAE", TSampleForm::Base64, "0001"},
    {"AA==", TSampleForm::Base64, "00"},
    {"AAF=", TSampleForm::Base64, std::nullopt}, // bits no encoder sets
    {"A", TSampleForm::Base64, std::nullopt},
    {"AA=", TSampleForm::Base64, std::nullopt},
    {"-_AA", TSampleForm::Base64, std::nullopt},
    {"+/8=", TSampleForm::Base64, "FBFF"},
    {"MK7X", TSampleForm::Printable, "616263"},
    {"ME", TSampleForm::Printable, "61"},
    {"MK7XN+", TSampleForm::Printable, "61626364"},
    {"M", TSampleForm::Printable, std::nullopt},
    {"MK7X==", TSampleForm::Printable, std::nullopt},
    {"a/b", TSampleForm::Printable, std::nullopt},
    {"   ", TSampleForm::Printable, std::nullopt},
    {" x\n", TSampleForm::Raw, "20780A"},
};

TEST(IdentifyForms, RecognisedAndDecoded) {
    const TTarquel Codec;
    for (const FormCase& C : kForms) {
        SCOPED_TRACE(std::string(C.Sample) + " as " + SampleFormName(C.Form));
        const std::optional<std::string> Got = detail::DecodeSample(Codec, C.Sample, C.Form);
        // An ASSERT, so that a missing value is never dereferenced below.
        ASSERT_EQ(Got.has_value(), C.Hex.has_value());
        if (Got) {
            EXPECT_EQ(testutil::ToHex(*Got), *C.Hex);
        }
    }
}

struct TextCase {
    const char* Text;
    bool ValidUtf8;
    double Printable;
};

// Printable is the share of printable characters: "ab\x01\x02" has 2 of 4, giving 0.5. Tab, CR and
// LF count as printable, and text that is not valid UTF-8 scores 0. The C1 control U+0085 is well
// formed but still reported as not valid.
const TextCase kTexts[] = {
    {"plain words", true, 1},   {"h\xc3\xa9llo\t\r\n", true, 1}, {"\xc0\xaf", false, 0}, // an overlong form
    {"\xed\xa0\x80", false, 0},                                                          // a surrogate
    {"\xc2\x85", false, 0},                                                              // a C1 control
    {"ab\x01\x02", true, 0.5},  {"\xe2\x82", false, 0},                                  // a character cut short
};

TEST(IdentifyPlausibility, Utf8AndPrintableShare) {
    for (const TextCase& C : kTexts) {
        SCOPED_TRACE(testutil::ToHex(std::string(C.Text)));
        const detail::TTextTraits T = detail::Examine(C.Text);
        EXPECT_EQ(T.ValidUtf8, C.ValidUtf8);
        EXPECT_DOUBLE_EQ(T.Printable, C.Printable);
    }
}

/// A column of values as the component writes strings, by OpenSSL.
std::vector<std::string> Column(TCipherMode Mode, const Bytes& Key, const std::string& IV, TSampleForm Form,
                                const std::vector<std::string>& Plains) {
    const TTarquel Codec;
    std::vector<std::string> Out;
    for (const std::string& P : Plains) {
        // Reset for each value, so every value is encrypted from the same IV instead of chaining
        // on from the one before.
        Bytes Folded(8, 0);
        for (std::size_t I = 0; I < IV.size(); ++I) Folded[I % 8] ^= static_cast<std::uint8_t>(IV[I]);
        const Bytes Raw = testutil::OpenSslCrypt(Mode, Key, Folded, testutil::Pad(testutil::AsBytes(P)), true);
        const std::string S = testutil::AsString(Raw);
        // Printable (or any form other than Hex and Raw) uses the component's own EncodeString.
        Out.push_back(Form == TSampleForm::Hex   ? testutil::ToHex(Raw)
                      : Form == TSampleForm::Raw ? S
                                                 : Codec.EncodeString(S));
    }
    return Out;
}

// N names drawn at random from 7 first and 7 last names, as plausible plaintexts.
std::vector<std::string> Names(std::size_t N) {
    static const char* const kFirst[] = {"Ada", "Grace", "Alan", "Katherine", "Edsger", "Barbara", "Radia"};
    static const char* const kLast[] = {"Lovelace", "Hopper", "Turing", "Johnson", "Dijkstra", "Liskov", "Perlman"};
    std::vector<std::string> Out;
    for (std::size_t I = 0; I < N; ++I)
        Out.push_back(std::string(kFirst[testutil::RandomSize(0, 6)]) + " " + kLast[testutil::RandomSize(0, 6)]);
    return Out;
}

TEST(Identify, FindsModeFormAndIV) {
    const Bytes Key = testutil::FromHex("00112233445566778899aabbccddeeff");
    const std::vector<std::string> IVs = {"first iv", "a text longer than one block"};
    for (const TCipherMode Mode : testutil::kAllModes)
        for (const TSampleForm Form : {TSampleForm::Printable, TSampleForm::Hex})
            for (std::size_t IV = 0; IV <= IVs.size(); ++IV) {
                // ECB uses no IV, so only index 0 is tried.
                if (Mode == ECB && IV > 0) continue;
                SCOPED_TRACE(std::string(testutil::ModeName(Mode)) + " " + SampleFormName(Form) + " iv " +
                             std::to_string(IV));
                const auto Samples = Column(Mode, Key, IV ? IVs[IV - 1] : "", Form, Names(50));
                TTarquel T;
                T.InitialiseByte(Key);
                const TIdentifyResult R = Identify(T, Samples, IVs);
                ASSERT_TRUE(R.StandsOut);
                EXPECT_EQ(R.Ranked[0].Mode, Mode);
                EXPECT_EQ(R.Ranked[0].Form, Form);
                EXPECT_EQ(R.Ranked[0].IV, IV);
                // The best candidate fits every sample it tried.
                EXPECT_EQ(R.Ranked[0].Fitting, R.Ranked[0].Tried);
                // The key stays loaded.
                EXPECT_TRUE(T.KeyLoaded());
            }
}

TEST(Identify, RawFilesOnlyWhenAsked) {
    const Bytes Key = testutil::FromHex("0123456789abcdef");
    // Two raw values, one of 3000 'x' and one short line.
    const auto Files = Column(CBC, Key, "", TSampleForm::Raw, {std::string(3000, 'x'), "short file\n"});
    TTarquel T;
    T.InitialiseByte(Key);
    TIdentifyOptions Options;
    Options.RawSamples = true;
    // Raw is tried only when RawSamples is set; the loop below checks that no candidate is Raw
    // without it.
    const TIdentifyResult R = Identify(T, Files, {}, Options);
    ASSERT_TRUE(R.StandsOut);
    EXPECT_EQ(R.Ranked[0].Form, TSampleForm::Raw);
    EXPECT_EQ(R.Ranked[0].Mode, CBC);
    for (const TIdentifyCandidate& C : Identify(T, Files, {}).Ranked) EXPECT_NE(C.Form, TSampleForm::Raw);
}

TEST(Identify, AnotherKeyAndNoSamples) {
    const Bytes Key = testutil::FromHex("0123456789abcdef");
    const auto Samples = Column(OFB, Key, "iv", TSampleForm::Printable, Names(80));
    TTarquel T;
    T.InitialiseString("another key");
    const std::vector<std::string> IVs = {"iv"};
    TIdentifyResult R = Identify(T, Samples, IVs);
    // With a key other than the one used, nothing stands out, and the best candidate fits fewer
    // than a quarter of the samples tried.
    EXPECT_FALSE(R.StandsOut);
    EXPECT_LT(R.Ranked[0].Fitting * 4, R.Ranked[0].Tried);

    // Empty samples are not counted: Samples is 0 and no candidate tries any.
    const std::vector<std::string> Empty = {"", ""};
    R = Identify(T, Empty, IVs);
    EXPECT_EQ(R.Samples, 0u);
    EXPECT_FALSE(R.StandsOut);
    for (const TIdentifyCandidate& C : R.Ranked) EXPECT_EQ(C.Tried, 0u);
}

TEST(Identify, IVsFoldedAndTriedOnce) {
    TTarquel T;
    T.InitialiseString("key");
    // "" and eight zero bytes are the zero IV; two equal halves fold to it too.
    const std::vector<std::string> IVs = {"", std::string(8, '\0'), "abcdefghabcdefgh", "12345678",
                                          "1234567812345678"
                                          "12345678"};
    const std::vector<std::string> One = {"MK7X"};
    const TIdentifyResult R = Identify(T, One, IVs);
    EXPECT_EQ(R.IVsTried, 2u);
    for (const TIdentifyCandidate& C : R.Ranked) EXPECT_TRUE(C.IV == 0 || C.IV == 4) << C.IV;
}

TEST(Identify, NeedsAKey) {
    TTarquel T;
    const std::vector<std::string> One = {"MK7X"};
    // Without a loaded key Identify throws EKeyError with msg::KeyNotSet.
    testutil::ExpectThrowMessage<EKeyError>([&] { Identify(T, One, {}); }, msg::KeyNotSet);
}

} // namespace
