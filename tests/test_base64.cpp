// The printable text encoding: worked examples, round trips, and standard
// Base64 with a translated alphabet as an independent oracle.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

// Every refused character must raise exactly this text.
const std::string kInvalid = "Tarquel: Error converting from Base64 - invalid character";

// Standard Base64 (OpenSSL), alphabet mapped onto ours, filler dropped.
std::string OracleEncode(const std::string& In) {
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a terminating
    // NUL, hence the +1: 4 bytes need 8 + 1.
    std::string Out(4 * ((In.size() + 2) / 3) + 1, '\0');
    const int N = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()),
                                  reinterpret_cast<const unsigned char*>(In.data()), static_cast<int>(In.size()));
    // N counts the characters without the NUL.
    Out.resize(static_cast<std::size_t>(N));
    while (!Out.empty() && Out.back() == '=') Out.pop_back();
    static const std::string Std = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const std::string Ours = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Each standard character becomes the one at the same index in ours: 'A' becomes '+' and '/'
    // becomes 'z'.
    for (char& C : Out) C = Ours[Std.find(C)];
    return Out;
}

} // namespace

TEST(PrintableText, WorkedExamples) {
    const std::pair<std::string, std::string> Cases[] = {
        {"", ""},
        {"a", "ME"},
        {"ab", "MK6"},
        {"abc", "MK7X"},
        {"abcd", "MK7XN+"},
        {"abcde", "MK7XN4I"},
        {"abcdef", "MK7XN4Ja"},
        {std::string(3, '\0'), "++++"},
        {std::string(1, '\0'), "++"},
        {std::string(3, '\xFF'), "zzzz"},
    };
    TTarquel T;
    // Each pair is checked in both directions.
    for (const auto& [Plain, Text] : Cases) {
        EXPECT_EQ(T.EncodeString(Plain), Text) << testutil::ToHex(Plain);
        EXPECT_EQ(T.DecodeString(Text), Plain) << Text;
    }
}

TEST(PrintableText, DecodingDropsLeftoverBits) {
    TTarquel T;
    // One character holds only 6 bits, too few for a byte. In "M?" the 6 bits of 'M' and the top 2
    // bits of the second character make 'a'; 'E' to 'H' differ only in the 4 leftover bits, which
    // are dropped.
    EXPECT_EQ(T.DecodeString("M"), "");
    for (const char* Text : {"ME", "MF", "MG", "MH"}) EXPECT_EQ(T.DecodeString(Text), "a") << Text;
    // "MK7X" is a whole group giving "abc"; the fifth character adds only 6 bits.
    EXPECT_EQ(T.DecodeString("MK7XN"), "abc"); // a lone last character yields nothing
}

TEST(PrintableText, RejectsCharactersOutsideTheAlphabet) {
    TTarquel T;
    // The list covers the filler '=', the standard '/', whitespace at either end, an embedded NUL
    // and bytes above 127.
    const std::string Bad[] = {"MK7X==",  "MK/X",    "MK X", "MK7X\n", "\rMK7X", "M\tK", std::string("MK\0X", 4),
                               "MK\x80X", "MK\xFFX", "=",    "_",      "."};
    for (const std::string& Text : Bad) {
        try {
            (void)T.DecodeString(Text);
            ADD_FAILURE() << "accepted " << testutil::ToHex(Text);
        } catch (const EConvertError& E) {
            EXPECT_EQ(std::string(E.what()), kInvalid);
        }
    }
}

// Every byte outside the alphabet, at every place of a group and of a
// short last group, is refused; every character of it is taken anywhere.
TEST(PrintableText, EveryByteAtEveryPlace) {
    static const std::string Ours = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TTarquel T;
    // The 14 characters are three full groups and a 2-character last group, so every place in a
    // group is tried.
    const std::string Valid = "MK7XN4JaMK7XN4";
    for (int B = 0; B < 256; ++B) {
        const bool InAlphabet = Ours.find(static_cast<char>(B)) != std::string::npos;
        for (std::size_t At = 0; At < Valid.size(); ++At) {
            std::string Text = Valid;
            Text[At] = static_cast<char>(B);
            bool Refused = false;
            try {
                (void)T.DecodeString(Text);
            } catch (const EConvertError&) {
                Refused = true;
            }
            // ASSERT stops at the first mismatch rather than repeating across 256 × 14 cases.
            ASSERT_EQ(Refused, !InAlphabet) << "byte " << B << " at " << At;
        }
    }
}

TEST(PrintableText, RoundTripsEveryLengthAndByteValue) {
    TTarquel T;
    for (std::size_t N = 0; N <= 64; ++N) {
        const std::string Plain = testutil::AsString(testutil::RandomBytes(N));
        const std::string Text = T.EncodeString(Plain);
        // For N = 1, 2, 3, 4 the lengths are 2, 3, 4, 6; no filler is written.
        EXPECT_EQ(Text.size(), (4 * N + 2) / 3);
        EXPECT_EQ(Text, OracleEncode(Plain)) << N;
        EXPECT_EQ(T.DecodeString(Text), Plain) << N;
    }
    std::string All;
    for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
    // One string holding every byte value once.
    EXPECT_EQ(T.DecodeString(T.EncodeString(All)), All);
    EXPECT_EQ(T.EncodeString(All), OracleEncode(All));
}

TEST(PrintableText, NeedsNoKeyAndLeavesTheRegisterAlone) {
    TTarquel T;
    T.SetCipherMode(CBC);
    T.LoadIVString("register");
    // Taken after the IV is loaded and with no key set; encoding and decoding must neither need a
    // key nor move this register.
    const TBlock Before = T.ChainRegister();
    EXPECT_EQ(T.DecodeString(T.EncodeString("no key needed")), "no key needed");
    EXPECT_EQ(T.ChainRegister(), Before);
}
