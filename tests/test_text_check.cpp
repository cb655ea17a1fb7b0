// The UTF-8 check behind the text check of decryption: RFC 3629's
// well-formed sequences only, the same through the C interface.
#include <gtest/gtest.h>

#include <Tarquel/TextCheck.h>
#include <tarquel.h>

#include <random>
#include <string>

using tarquel::IsUtf8;

namespace {

// The input bytes are held with their length, so embedded NULs survive, along with the expected
// verdict.
struct Case {
    const char* Name;
    std::string Bytes;
    bool Valid;
};

// Valid rows sit on the edges: the highest scalar and the scalars on either side of the surrogate
// range. Invalid rows cover overlong forms, surrogates, values past U+10FFFF, impossible lead
// bytes, and sequences cut short at the end or by ASCII.
const Case kCases[] = {
    {"empty", "", true},
    {"ASCII", "alice@example.org", true},
    {"NUL is text", std::string("a\0b", 3), true},
    {"two-byte",
     "Gr\xC3\xBC\xC3\x9F"
     "e",
     true},
    {"three-byte", "\xE2\x82\xAC", true},
    {"four-byte", "\xF0\x9D\x84\x9E", true},
    {"highest scalar U+10FFFF", "\xF4\x8F\xBF\xBF", true},
    {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
    {"first after surrogates U+E000", "\xEE\x80\x80", true},
    {"lone continuation byte", "\x80", false},
    {"Latin-1 byte",
     "Gr\xFC\xDF"
     "e",
     false},
    {"overlong two-byte (C0)", "\xC0\xAF", false},
    {"overlong two-byte (C1)", "\xC1\xBF", false},
    {"overlong three-byte", "\xE0\x9F\xBF", false},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
    {"surrogate U+D800", "\xED\xA0\x80", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5 lead byte", "\xF5\x80\x80\x80", false},
    {"FF byte", "\xFF", false},
    {"cut two-byte at the end", "ab\xC3", false},
    {"cut four-byte at the end", "\xF0\x9D\x84", false},
    {"cut sequence before ASCII",
     "\xE2\x82"
     "a",
     false},
};

TEST(TextCheck, TableOfSequences) {
    for (const Case& C : kCases) {
        EXPECT_EQ(IsUtf8(C.Bytes), C.Valid) << C.Name;
        // The C interface gives 1 or 0 where IsUtf8 gives true or false.
        EXPECT_EQ(tarquel_is_utf8(C.Bytes.data(), C.Bytes.size()), C.Valid ? 1 : 0) << C.Name;
    }
}

TEST(TextCheck, NullPointerAtTheCBoundary) {
    // A null pointer counts as empty text only when its length is 0.
    EXPECT_EQ(tarquel_is_utf8(nullptr, 0), 1);
    EXPECT_EQ(tarquel_is_utf8(nullptr, 5), 0);
}

TEST(TextCheck, CInterfaceAgreesOnRandomBytes) {
    // A fixed seed makes the run repeatable; the strings are 0 to 11 bytes long, with each byte
    // ASCII one time in four and otherwise from 0x80 to 0xFF.
    std::mt19937 Rng(9);
    for (int I = 0; I < 20000; ++I) {
        std::string S(Rng() % 12, '\0');
        for (char& Ch : S) Ch = static_cast<char>(Rng() % 4 == 0 ? Rng() % 128 : 0x80 + Rng() % 128);
        EXPECT_EQ(tarquel_is_utf8(S.data(), S.size()), IsUtf8(S) ? 1 : 0);
    }
}

} // namespace
