// The cipher mode names every front end takes, parsed in one place: the
// four names in any ASCII case and nothing else, the same through the C
// interface.
#include <gtest/gtest.h>

#include <Tarquel/ModeNames.h>
#include <tarquel_keyring.h>

#include <cctype>
#include <string>

using namespace tarquel;

namespace {

struct Case {
    std::string Name;
    std::optional<TCipherMode> Mode;
};

const Case kCases[] = {
    {"ecb", ECB},
    {"cbc", CBC},
    {"cfb", CFB},
    {"ofb", OFB},
    {"ECB", ECB},
    {"Cbc", CBC},
    {"cFB", CFB},
    {"OfB", OFB},
    {"", std::nullopt},
    {"cb", std::nullopt},
    {"cbcc", std::nullopt},
    {" cbc", std::nullopt},
    {"cbc ", std::nullopt},
    {std::string("cbc\0", 4), std::nullopt},
    {std::string("c\0c", 3), std::nullopt},
    {"ctr", std::nullopt},
    {"gcm", std::nullopt},
    {"\xC3\xA9"
     "cb",
     std::nullopt},
    // Letters that only fold to ASCII under some locale's rules.
    {"\xC4\xB0"
     "c",
     std::nullopt},
    {"CB\xC3", std::nullopt},
};

TEST(ModeNames, Table) {
    for (const Case& C : kCases) {
        EXPECT_EQ(CipherModeFromName(C.Name), C.Mode) << C.Name;
        EXPECT_EQ(tarquel_mode_from_name(C.Name.data(), C.Name.size()), C.Mode ? static_cast<int>(*C.Mode) : -1)
            << C.Name;
    }
}

TEST(ModeNames, NamesGoBothWays) {
    for (const TCipherMode M : {ECB, CBC, CFB, OFB}) {
        const std::string Name = CipherModeName(M);
        EXPECT_EQ(CipherModeFromName(Name), M);
        EXPECT_STREQ(tarquel_mode_name(static_cast<int>(M)), Name.c_str());
    }
    EXPECT_STREQ(CipherModeName(static_cast<TCipherMode>(7)), "");
}

// Every three-byte word over the letters that matter, both cases, and a
// few neighbours: a name is a mode exactly when it lowers to one.
TEST(ModeNames, EveryThreeLetterWord) {
    const std::string Letters = "abcefoABCEFOdz@[`{\x80\xE2";
    for (const char A : Letters)
        for (const char B : Letters)
            for (const char C : Letters) {
                const std::string Word{A, B, C};
                std::string Lower = Word;
                for (char& Ch : Lower)
                    if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
                const bool Known = Lower == "ecb" || Lower == "cbc" || Lower == "cfb" || Lower == "ofb";
                const std::optional<TCipherMode> M = CipherModeFromName(Word);
                ASSERT_EQ(M.has_value(), Known) << Word;
                if (Known) {
                    EXPECT_EQ(std::string(CipherModeName(*M)), Lower);
                }
                ASSERT_EQ(tarquel_mode_from_name(Word.data(), Word.size()) >= 0, Known) << Word;
            }
}

} // namespace
