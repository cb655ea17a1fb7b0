// The published Blowfish vectors, read from the data file by one table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;
using testutil::FromHex;
using testutil::ToHex;

namespace {

// Section says which fields were filled. Line is the 1-based line number in the file and names the
// test in its messages.
struct Vector {
    std::string Section;
    std::string Mode; // chain section only
    Bytes Key, IV, Plain, Cipher;
    int Line = 0;
};

std::vector<Vector> LoadVectors() {
    // If the file cannot be opened, the first getline fails and the list is empty. HoldsEverySet
    // then reports the missing counts.
    std::ifstream In(std::string(TARQUEL_TEST_DATA) + "/blowfish-vectors.txt");
    std::vector<Vector> Out;
    std::string Line, Section;
    // No counts blank and comment lines too, so it matches the file's own line numbering.
    for (int No = 1; std::getline(In, Line); ++No) {
        if (Line.empty() || Line[0] == '#') continue;
        if (Line[0] == '[') {
            // The section is the text between '[' and the first ']'.
            Section = Line.substr(1, Line.find(']') - 1);
            continue;
        }
        std::istringstream F(Line);
        Vector V;
        V.Section = Section;
        V.Line = No;
        std::string A, B, C, D, E;
        // A line in an unknown section, or one with too few fields, falls through to continue and
        // is skipped without error.
        if (Section == "ecb" && (F >> A >> B >> C)) {
            V.Key = FromHex(A), V.Plain = FromHex(B), V.Cipher = FromHex(C);
        } else if (Section == "set_key" && (F >> A >> B >> C >> D)) {
            V.Key = FromHex(B), V.Plain = FromHex(C), V.Cipher = FromHex(D);
            // A set_key line starts with its key length in decimal. A mismatch throws, which ends
            // the loading.
            if (V.Key.size() != std::stoul(A)) throw std::runtime_error("bad key length in vector file");
        } else if (Section == "chain" && (F >> A >> B >> C >> D >> E)) {
            V.Mode = A, V.Key = FromHex(B), V.IV = FromHex(C), V.Plain = FromHex(D), V.Cipher = FromHex(E);
        } else {
            continue;
        }
        Out.push_back(V);
    }
    return Out;
}

void PrintTo(const Vector& V, std::ostream* Os) {
    *Os << V.Section << " vector at line " << V.Line;
}

const std::vector<Vector>& Vectors() {
    // The file is loaded once, on the first call, and that list is shared by the instantiation and
    // the count test.
    static const std::vector<Vector> V = LoadVectors();
    return V;
}

// Only the three names the file uses are accepted; any other name throws.
TCipherMode ChainMode(const std::string& Name) {
    if (Name == "CBC") return CBC;
    if (Name == "CFB64") return CFB;
    if (Name == "OFB64") return OFB;
    throw std::runtime_error("unknown mode " + Name);
}

// The caller must ensure that Off + 8 does not exceed B.size().
TBlock BlockAt(const Bytes& B, std::size_t Off) {
    TBlock Out;
    std::copy_n(B.begin() + static_cast<std::ptrdiff_t>(Off), 8, Out.begin());
    return Out;
}

class PublishedVector : public testing::TestWithParam<Vector> {};

TEST_P(PublishedVector, EncryptsAndDecryptsBlockByBlock) {
    const Vector& V = GetParam();
    TTarquel Enc, Dec;
    Enc.InitialiseByte(V.Key, static_cast<std::int32_t>(V.Key.size()));
    Dec.InitialiseByte(V.Key, static_cast<std::int32_t>(V.Key.size()));
    // Only chain vectors carry a mode and an IV. ECB and set_key vectors keep the component's
    // default mode.
    if (!V.Mode.empty()) {
        for (TTarquel* T : {&Enc, &Dec}) {
            T->SetCipherMode(ChainMode(V.Mode));
            T->LoadIVByte(V.IV, static_cast<std::int32_t>(V.IV.size()));
        }
    }
    // Whole blocks only: CFB64/OFB64 give a partial last block we skip.
    const std::size_t Whole = std::min(V.Plain.size(), V.Cipher.size()) / 8 * 8;
    // Whole is zero when either side is shorter than 8 bytes. The assertion keeps such a line from
    // passing without checking anything.
    ASSERT_GT(Whole, 0u);
    for (std::size_t Off = 0; Off < Whole; Off += 8) {
        TBlock C, P;
        Enc.EncryptBlock(BlockAt(V.Plain, Off), C);
        EXPECT_EQ(ToHex(C), ToHex(BlockAt(V.Cipher, Off))) << "line " << V.Line << " block " << Off / 8;
        Dec.DecryptBlock(BlockAt(V.Cipher, Off), P);
        EXPECT_EQ(ToHex(P), ToHex(BlockAt(V.Plain, Off))) << "line " << V.Line << " block " << Off / 8;
    }
    // After the last block, encryption and decryption must have reached the same chaining state.
    EXPECT_EQ(Enc.ChainRegister(), Dec.ChainRegister());
}

INSTANTIATE_TEST_SUITE_P(File, PublishedVector, testing::ValuesIn(Vectors()),
                         [](const testing::TestParamInfo<Vector>& I) {
                             // The section and line number together give each vector a unique test
                             // name.
                             return I.param.Section + "_line" + std::to_string(I.param.Line);
                         });

TEST(PublishedVectorFile, HoldsEverySet) {
    std::map<std::string, int> Count;
    for (const Vector& V : Vectors()) ++Count[V.Section];
    // Fixed counts catch lines that the parser drops silently, since any skipped line lowers its
    // section's count.
    EXPECT_EQ(Count["ecb"], 34);
    EXPECT_EQ(Count["set_key"], 24);
    EXPECT_EQ(Count["chain"], 3);
}

} // namespace
