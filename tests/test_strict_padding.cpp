// Strict padding: the final block must end in a count p from 1 to 8
// repeated p times. Each case crafts the final decrypted block by
// encrypting it in ECB, so every operation meets exactly that tail.
#include <gtest/gtest.h>

#include <framework/FormText.h>
#include <framework/Streams.h>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;
using testutil::ExpectThrowMessage;

namespace {

// The one message every rejected tail must raise, from strings, files and streams alike.
const std::string kBadPadding = "Tarquel: Input not valid - bad padding";

// One crafted last block, the strict verdict on it and, when it is accepted, how many of its
// leading bytes survive.
struct TailCase {
    const char* Name;
    TBlock Tail;      // the last decrypted block
    bool StrictOk;    // strict padding accepts it
    std::size_t Keep; // bytes of the tail kept when accepted
};

// Keep is 8 minus the count: "three" keeps 5 and "full block" keeps none. The rejected rows cover
// counts outside 1 to 8, and runs broken either by a different byte next to the count or by one
// wrong byte inside the run.
const TailCase kTails[] = {
    {"one", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 1}, true, 7},
    {"three", {'a', 'b', 'c', 'd', 'e', 3, 3, 3}, true, 5},
    {"full block", {8, 8, 8, 8, 8, 8, 8, 8}, true, 0},
    {"zero", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}, false, 0},
    {"nine", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 9}, false, 0},
    {"count not repeated", {'a', 'b', 'c', 'd', 'e', 'f', 2, 3}, false, 0},
    {"one byte of the run wrong", {7, 7, 7, 7, 7, 7, 'x', 7}, false, 0},
};

// ECB needs no IV and smNormal makes strings raw bytes, so string, file and stream inputs all
// carry the same ciphertext.
void Keyed(TTarquel& T, bool Strict) {
    T.SetCipherMode(ECB);
    T.SetStringMode(smNormal);
    T.InitialiseString("strict padding key");
    T.SetStrictPadding(Strict);
}

// Two whole blocks of data, then the crafted tail, all encrypted in ECB.
Bytes Cipher(const TBlock& Tail) {
    // A non-strict component is enough because only EncryptBlock is used; in ECB each block is
    // encrypted alone, so decrypting the third block gives exactly Tail.
    TTarquel T;
    Keyed(T, false);
    Bytes Plain(16, 'z');
    Plain.insert(Plain.end(), Tail.begin(), Tail.end());
    Bytes Out(Plain.size());
    for (std::size_t I = 0; I < Plain.size(); I += 8) {
        TBlock In, Res;
        std::copy_n(Plain.begin() + static_cast<std::ptrdiff_t>(I), 8, In.begin());
        T.EncryptBlock(In, Res);
        std::copy(Res.begin(), Res.end(), Out.begin() + static_cast<std::ptrdiff_t>(I));
    }
    return Out;
}

// The 16 'z' bytes plus the first Keep bytes of the tail, e.g. 21 bytes for "three".
Bytes Expected(const TailCase& C) {
    Bytes Plain(16, 'z');
    Plain.insert(Plain.end(), C.Tail.begin(), C.Tail.begin() + static_cast<std::ptrdiff_t>(C.Keep));
    return Plain;
}

} // namespace

TEST(StrictPadding, StringsFilesAndStreamsAcceptOnlyAWholeCountRun) {
    testutil::TempDir Dir;
    for (const TailCase& C : kTails) {
        SCOPED_TRACE(C.Name);
        const Bytes Ct = Cipher(C.Tail);
        const std::string CtString(Ct.begin(), Ct.end());
        const std::string In = Dir / "in", Out = Dir / "out";
        testutil::WriteFile(In, Ct);

        TTarquel S;
        Keyed(S, true);
        // Dest starts non-empty so the test can see a rejection clear it and an acceptance replace
        // it.
        std::string Dest = "old";
        if (C.StrictOk) {
            S.DecryptString(CtString, Dest);
            EXPECT_EQ(Bytes(Dest.begin(), Dest.end()), Expected(C));
        } else {
            ExpectThrowMessage<EInputError>([&] { S.DecryptString(CtString, Dest); }, kBadPadding);
            EXPECT_TRUE(Dest.empty());
        }

        // A second component for files and streams; ECB keeps no chain between blocks, so one
        // object can decrypt both the file and the stream.
        TTarquel F;
        Keyed(F, true);
        framework::TMemoryStream SIn(Ct), SOut;
        if (C.StrictOk) {
            F.DecryptFile(In, Out);
            EXPECT_EQ(testutil::ReadFile(Out), Expected(C));
            F.DecryptStream(SIn, SOut);
            EXPECT_EQ(Bytes(SOut.Memory().begin(), SOut.Memory().end()), Expected(C));
        } else {
            ExpectThrowMessage<EInputError>([&] { F.DecryptFile(In, Out); }, kBadPadding);
            ExpectThrowMessage<EInputError>([&] { F.DecryptStream(SIn, SOut); }, kBadPadding);
        }
    }
}

TEST(StrictPadding, OffByDefaultTheComponentsOwnRuleStays) {
    // Strings drop one byte for a count outside 1..8, files drop the count.
    TTarquel T;
    Keyed(T, false);
    EXPECT_FALSE(TTarquel().GetStrictPadding());
    // Count 9 on the 24-byte ciphertext: the string drops one byte and keeps 23, while the stream
    // drops the count and keeps 24 - 9 = 15.
    const TailCase& Nine = kTails[4];
    const Bytes Ct = Cipher(Nine.Tail);
    const std::string Plain = T.DecryptString(std::string(Ct.begin(), Ct.end()));
    EXPECT_EQ(Plain.size(), 23u);
    framework::TMemoryStream In(Ct), Out;
    T.DecryptStream(In, Out);
    EXPECT_EQ(Out.Memory().size(), 15u);
    const TailCase& Run = kTails[5]; // ends in 3, but the run is broken: drops 3
    const Bytes Ct2 = Cipher(Run.Tail);
    // With strictness off only the last byte counts, so 24 - 3 = 21 bytes remain.
    EXPECT_EQ(T.DecryptString(std::string(Ct2.begin(), Ct2.end())).size(), 21u);
}

TEST(StrictPadding, WrittenToFormTextOnlyWhenSetAndReadBack) {
    // Registers TTarquel's class information before any form text is written or read.
    framework::RegisterClass(TTarquel::ClassInfo);
    TTarquel T;
    T.SetName("Tarquel1");
    const std::string Plain = framework::WriteComponentText(T);
    // With strict padding at its default of false, the property is left out of the text.
    EXPECT_EQ(Plain.find("StrictPadding"), std::string::npos) << Plain;
    T.SetStrictPadding(true);
    const std::string Text = framework::WriteComponentText(T);
    EXPECT_NE(Text.find("  StrictPadding = True\n"), std::string::npos) << Text;
    auto Copy = framework::ReadComponentText(Text);
    ASSERT_NE(dynamic_cast<TTarquel*>(Copy.get()), nullptr);
    EXPECT_TRUE(static_cast<TTarquel&>(*Copy).GetStrictPadding());
}

// Both directions refuse one stream as input and output, for a short and a long input alike, and
// the data it holds comes out unchanged.
TEST(OutputRefusals, OneStreamAsInputAndOutputIsRefusedBeforeAnythingMoves) {
    TTarquel T;
    Keyed(T, false);
    for (std::size_t N : {17u, 100000u}) {
        const Bytes Data = testutil::RandomBytes(N);
        framework::TMemoryStream S(Data);
        ExpectThrowMessage<EFileError>([&] { T.EncryptStream(S, S); }, "Tarquel: Input and output stream are the same");
        ExpectThrowMessage<EFileError>([&] { T.DecryptStream(S, S); }, "Tarquel: Input and output stream are the same");
        EXPECT_EQ(Bytes(S.Memory().begin(), S.Memory().end()), Data);
    }
}

// Each path holds a NUL after a real file name; opening must fail instead of using the part before
// the NUL, so keep.txt is not overwritten and no "new" file is made from small.txt.
TEST(OutputRefusals, APathHoldingANulByteIsNeverCutShort) {
    testutil::TempDir Dir;
    const Bytes Keep = {'k', 'e', 'e', 'p'};
    testutil::WriteFile(Dir / "small.txt", Bytes(16, 's'));
    testutil::WriteFile(Dir / "keep.txt", Keep);
    TTarquel T;
    Keyed(T, false);
    const std::string Out = Dir / "keep.txt" + std::string(1, '\0') + ".bf";
    ExpectThrowMessage<EFileError>([&] { T.EncryptFile(Dir / "small.txt", Out); },
                                   "Tarquel: Could not open output file");
    ExpectThrowMessage<EFileError>([&] { T.DecryptFile(Dir / "small.txt", Out); },
                                   "Tarquel: Could not open output file");
    const std::string In = Dir / "small.txt" + std::string(1, '\0') + "x";
    ExpectThrowMessage<EFileError>([&] { T.EncryptFile(In, Dir / "new"); }, "Tarquel: Input file not found");
    EXPECT_EQ(testutil::ReadFile(Dir / "keep.txt"), Keep);
    EXPECT_FALSE(testutil::Exists(Dir / "new"));
}
