// TEncryptor and TDecryptor: data given in pieces gives the bytes and the
// chaining state of the whole-data operations, whatever the split, checked
// against OpenSSL's Blowfish and against the component's own file, stream
// and sequential operations; failures show at Finish.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <variant>

#include <framework/Streams.h>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

const Bytes kKey = testutil::AsBytes("incremental key");
const Bytes kIV = testutil::FromHex("0123456789abcdef");

// Leaves T in the state every test compares against: this mode, kKey, kIV and the chosen padding
// strictness.
void Prepare(TTarquel& T, TCipherMode M, bool Strict = true) {
    T.SetCipherMode(M);
    T.InitialiseByte(kKey);
    T.LoadIVByte(kIV);
    T.SetStrictPadding(Strict);
}

// The pieces of `Data` cut at `Cuts` (ascending offsets, repeats allowed:
// an empty piece).
std::vector<std::span<const std::uint8_t>> Cut(const Bytes& Data, const std::vector<std::size_t>& Cuts) {
    std::vector<std::span<const std::uint8_t>> Pieces;
    std::size_t From = 0;
    for (std::size_t C : Cuts) {
        // For instance 5 bytes cut at {2, 2} give [0, 2), an empty piece and [2, 5).
        Pieces.emplace_back(Data.data() + From, C - From);
        From = C;
    }
    Pieces.emplace_back(Data.data() + From, Data.size() - From);
    return Pieces;
}

// The output of `S` for the pieces, alternating the two forms of Update.
Bytes Feed(TCipherStream& S, const std::vector<std::span<const std::uint8_t>>& Pieces) {
    Bytes Out;
    bool Vector = false;
    for (auto Piece : Pieces) {
        if (Vector) {
            const Bytes Got = S.Update(Piece);
            Out.insert(Out.end(), Got.begin(), Got.end());
        } else {
            // UpdateSize is the room this piece can need; Update returns how many bytes it wrote,
            // and resize trims to that.
            Bytes Room(S.UpdateSize(Piece.size()));
            Room.resize(S.Update(Piece, Room));
            Out.insert(Out.end(), Room.begin(), Room.end());
        }
        Vector = !Vector;
    }
    // Finish gives what Update held back: the padded last block when encrypting, the rest of the
    // plaintext when decrypting.
    const Bytes Last = S.Finish();
    Out.insert(Out.end(), Last.begin(), Last.end());
    return Out;
}

// The result of the component's sequential operation on the whole data,
// and the chaining register it leaves.
struct TWhole {
    Bytes Out;
    // The chaining register after the whole operation, for comparison with that of the piecewise
    // objects.
    TBlock IV{};
};

TWhole Sequence(TCipherMode M, const Bytes& In, bool Encrypt, bool Strict = true) {
    TTarquel T;
    Prepare(T, M, Strict);
    framework::TMemoryStream Src(In), Dst;
    Encrypt ? T.EncryptSequence(Src, Dst) : T.DecryptSequence(Src, Dst);
    return {{Dst.Memory().begin(), Dst.Memory().end()}, T.ChainRegister()};
}

Bytes OpenSsl(TCipherMode M, const Bytes& Plain) {
    Bytes IV = kIV;
    // The plaintext is padded here and then encrypted by OpenSSL, the reference every result is
    // checked against.
    return testutil::OpenSslCrypt(M, kKey, IV, testutil::Pad(Plain), true);
}

} // namespace

TEST(Incremental, EverySplitOfShortInputsGivesTheWholeResult) {
    for (TCipherMode M : testutil::kAllModes) {
        // Lengths 0 to 40 cover empty input, part blocks, exact multiples of 8 and the padding
        // block that follows them.
        for (std::size_t Len = 0; Len <= 40; ++Len) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + ", " + std::to_string(Len) + " bytes");
            const Bytes Plain = testutil::RandomBytes(Len);
            const Bytes Cipher = OpenSsl(M, Plain);
            const TWhole Enc = Sequence(M, Plain, true);
            // The component's sequential result must match OpenSSL before any split is compared
            // with it.
            ASSERT_EQ(testutil::ToHex(Enc.Out), testutil::ToHex(Cipher));
            const TWhole Dec = Sequence(M, Cipher, false);
            TTarquel Strict, Lax;
            Prepare(Strict, M, true);
            Prepare(Lax, M, false);
            // Every pair of cut points: three pieces, any of them empty.
            for (std::size_t A = 0; A <= Len; ++A) {
                for (std::size_t B = A; B <= Len; ++B) {
                    // A fresh encryptor each time, from the same state in Strict.
                    TEncryptor E(Strict);
                    ASSERT_EQ(Feed(E, Cut(Plain, {A, B})), Cipher) << "cuts " << A << ", " << B;
                    ASSERT_EQ(E.ChainRegister(), Enc.IV);
                }
            }
            for (std::size_t A = 0; A <= Cipher.size(); ++A) {
                for (std::size_t B = A; B <= Cipher.size(); ++B) {
                    // Correct padding must decrypt the same under the strict and the lax rule.
                    for (const TTarquel* T : {&Strict, &Lax}) {
                        TDecryptor D(*T);
                        ASSERT_EQ(Feed(D, Cut(Cipher, {A, B})), Plain) << "cuts " << A << ", " << B;
                        ASSERT_EQ(D.ChainRegister(), Dec.IV);
                    }
                }
            }
        }
    }
}

TEST(Incremental, RandomSplitsOfLargeInputsGiveTheFileBytes) {
    testutil::TempDir Dir;
    for (TCipherMode M : testutil::kAllModes) {
        // One whole chunk, then two lengths that are not multiples of the chunk size.
        for (std::size_t Len : {std::size_t{4096}, std::size_t{65536 * 3 + 5}, std::size_t{1 << 20} + 4095}) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + ", " + std::to_string(Len) + " bytes");
            const Bytes Plain = testutil::RandomBytes(Len);
            testutil::WriteFile(Dir / "plain", Plain);
            TTarquel F;
            Prepare(F, M);
            F.EncryptFile(Dir / "plain", Dir / "cipher");
            const Bytes Cipher = testutil::ReadFile(Dir / "cipher");
            ASSERT_EQ(Cipher, OpenSsl(M, Plain));
            TTarquel G;
            Prepare(G, M);
            G.DecryptFile(Dir / "cipher", Dir / "back");

            for (int Round = 0; Round < 3; ++Round) {
                std::vector<std::size_t> Cuts;
                for (std::size_t At = 0; At < Len;) {
                    // Each step is between 0 and 70000 bytes, so pieces may be empty, and the last
                    // cut is capped at Len.
                    At = std::min(Len, At + testutil::RandomSize(0, 70000));
                    Cuts.push_back(At);
                }
                TEncryptor E(F);
                // F's register has moved on: the encryptor starts from a
                // fresh component's.
                TTarquel Fresh;
                Prepare(Fresh, M);
                TEncryptor E2(Fresh);
                ASSERT_TRUE(Feed(E2, Cut(Plain, Cuts)) == Cipher);
                // After all the pieces, E2's register equals F's after EncryptFile.
                EXPECT_EQ(E2.ChainRegister(), F.ChainRegister());

                TDecryptor D(kKey, M, kIV);
                std::vector<std::size_t> CipherCuts;
                // The ciphertext is longer by its padding, so cuts are capped at its size and the
                // extra tail falls in the last piece.
                for (std::size_t C : Cuts) CipherCuts.push_back(std::min(C, Cipher.size()));
                ASSERT_TRUE(Feed(D, Cut(Cipher, CipherCuts)) == Plain);
                EXPECT_EQ(D.ChainRegister(), G.ChainRegister());
            }
        }
    }
}

TEST(Incremental, TheComponentsOwnPaddingRuleAsTheFileOperations) {
    // Plaintext blocks whose last byte counts more than 8, encrypted without
    // padding: the component's rule drops that many bytes of the final
    // 4096-byte chunk, or rejects a count beyond it.
    struct Case {
        std::size_t Len;
        std::uint8_t Count;
    };
    const Case Cases[] = {{16, 0},   {16, 9},   {16, 16},    {16, 17},    {304, 200},
                          {4104, 8}, {4104, 9}, {4096, 255}, {4352, 255}, {8192, 100}};
    testutil::TempDir Dir;
    for (TCipherMode M : testutil::kAllModes) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + ", " + std::to_string(C.Len) + " bytes, count " +
                         std::to_string(C.Count));
            Bytes Plain = testutil::RandomBytes(C.Len);
            Plain.back() = C.Count;
            Bytes IV = kIV;
            // Not padded: every length is a multiple of 8, so the last byte acts as the count.
            const Bytes Cipher = testutil::OpenSslCrypt(M, kKey, IV, Plain, true);
            testutil::WriteFile(Dir / "cipher", Cipher);
            TTarquel T;
            Prepare(T, M, false);
            // Either the bytes DecryptFile wrote or its error message; the decryptor must agree in
            // outcome and in message.
            std::variant<Bytes, std::string> Expected;
            try {
                T.DecryptFile(Dir / "cipher", Dir / "back");
                Expected = testutil::ReadFile(Dir / "back");
            } catch (const EInputError& E) {
                Expected = std::string(E.what());
            }
            for (std::size_t Piece : {std::size_t{1}, std::size_t{13}, std::size_t{4096}, C.Len}) {
                TDecryptor D(kKey, M, kIV, false);
                std::vector<std::size_t> Cuts;
                // Cuts every Piece bytes; with Piece equal to Len there is no cut and a single
                // piece.
                for (std::size_t At = Piece; At < C.Len; At += Piece) Cuts.push_back(At);
                std::variant<Bytes, std::string> Got;
                try {
                    Got = Feed(D, Cut(Cipher, Cuts));
                } catch (const EInputError& E) {
                    Got = std::string(E.what());
                }
                EXPECT_TRUE(Got == Expected) << "pieces of " << Piece;
            }
        }
    }
}

TEST(Incremental, CutOrTamperedInputFailsAtFinish) {
    const Bytes Plain(61, 'A');
    struct Case {
        const char* What;
        std::function<Bytes(Bytes)> Spoil;
        const char* Message;
    };
    const Case Cases[] = {
        {"cut inside a block",
         [](Bytes C) {
             // 3 bytes off leaves a length that is not a multiple of 8.
             C.resize(C.size() - 3);
             return C;
         },
         "Tarquel: Input not valid - length not a multiple of 8"},
        {"last block cut off",
         [](Bytes C) {
             // Still block-aligned, but the last block left is not valid padding.
             C.resize(C.size() - 8);
             return C;
         },
         "Tarquel: Input not valid - bad padding"},
        {"one byte only",
         [](Bytes C) {
             C.resize(1);
             return C;
         },
         "Tarquel: Input not valid - length not a multiple of 8"},
    };
    for (TCipherMode M : testutil::kAllModes) {
        const Bytes Cipher = OpenSsl(M, Plain);
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(testutil::ModeName(M)) + ", " + C.What);
            const Bytes Bad = C.Spoil(Cipher);
            TDecryptor D(kKey, M, kIV);
            std::size_t Given = 0;
            // Fed one byte at a time, adding up what comes out.
            for (std::uint8_t B : Bad) Given += D.Update(std::span(&B, 1)).size();
            // Nothing past what could be verified has come out.
            EXPECT_LE(Given + 8, std::max<std::size_t>(Bad.size(), 8));
            testutil::ExpectThrowMessage<EInputError>([&] { D.Finish(); }, C.Message);
            // A Finish that fails still leaves the object finished, and another Finish reports
            // that.
            EXPECT_TRUE(D.Finished());
            testutil::ExpectThrowMessage<EInputError>([&] { D.Finish(); }, "Tarquel: Data already finished");
        }
    }
    // A wrong key: the padding check catches it (for this data and key).
    const Bytes Cipher = OpenSsl(CBC, testutil::RandomBytes(1000));
    TDecryptor D(testutil::AsBytes("another key"), CBC, kIV);
    D.Update(Cipher);
    // The wrong key makes the last block decrypt to invalid padding.
    testutil::ExpectThrowMessage<EInputError>([&] { D.Finish(); }, "Tarquel: Input not valid - bad padding");
}

TEST(Incremental, KeysBuffersAndLife) {
    TTarquel T;
    testutil::ExpectThrowMessage<EKeyError>([&] { TEncryptor E(T); }, "Tarquel: Key not set");
    T.SetCipherMode(CBC);
    T.InitialiseString("k");
    testutil::ExpectThrowMessage<EKeyError>([&] { TDecryptor D(T); }, "Tarquel: IV not set");
    // 57 bytes is above the 56-byte limit.
    testutil::ExpectThrowMessage<EKeyError>([&] { TEncryptor E(Bytes(57, 1), ECB); },
                                            "Tarquel: Key must be between 1 and 56 bytes");
    testutil::ExpectThrowMessage<EKeyError>([&] { TEncryptor E(kKey, OFB); }, "Tarquel: IV not set");
    // ECB needs no IV.
    EXPECT_NO_THROW(TEncryptor(kKey, ECB));

    // The component is left as it was.
    T.LoadIVByte(kIV);
    const TBlock Before = T.ChainRegister();
    TEncryptor E(T);
    E.Update(testutil::RandomBytes(100));
    // The encryptor works on its own state: updating it leaves the component's register where it
    // was.
    EXPECT_EQ(T.ChainRegister(), Before);

    // Too small a buffer: refused, nothing taken.
    Bytes In = testutil::RandomBytes(20);
    // One byte smaller than UpdateSize says is needed.
    Bytes Small(E.UpdateSize(In.size()) - 1);
    testutil::ExpectThrowMessage<EInputError>([&] { E.Update(In, Small); }, "Tarquel: Output buffer too small");

    // In place: the output over the input.
    TEncryptor A(kKey, CBC, kIV), B(kKey, CBC, kIV);
    const Bytes Plain = testutil::RandomBytes(1003);
    Bytes Whole = Feed(A, {std::span<const std::uint8_t>(Plain)});
    // Each piece is copied to the start of Buf and its output written back over it; the 8 extra
    // bytes leave room for the final block.
    Bytes Buf(Plain.size() + 8);
    Bytes Got;
    for (std::size_t At = 0; At < Plain.size(); At += 101) {
        const std::size_t N = std::min<std::size_t>(101, Plain.size() - At);
        std::copy_n(Plain.begin() + static_cast<std::ptrdiff_t>(At), N, Buf.begin());
        const std::size_t Out = B.Update(std::span<const std::uint8_t>(Buf.data(), N), Buf);
        Got.insert(Got.end(), Buf.begin(), Buf.begin() + static_cast<std::ptrdiff_t>(Out));
    }
    // 1003 bytes are 125 blocks and 3 bytes; the updates hold those 3 back, and Finish writes them
    // padded to one 8-byte block.
    ASSERT_EQ(B.Finish(std::span(Buf)), 8u);
    Got.insert(Got.end(), Buf.begin(), Buf.begin() + 8);
    EXPECT_EQ(Got, Whole);

    // Moved: the new object goes on, the old one is finished.
    TDecryptor D1(kKey, CBC, kIV);
    Bytes Back = D1.Update(std::span(Whole).first(500));
    // After the move D1 is finished and refuses more data, while D2 carries on from the 500 bytes
    // already given.
    TDecryptor D2(std::move(D1));
    EXPECT_TRUE(D1.Finished()); // NOLINT(bugprone-use-after-move)
    testutil::ExpectThrowMessage<EInputError>([&] { D1.Update(Whole); }, "Tarquel: Data already finished");
    const Bytes Rest = D2.Update(std::span(Whole).subspan(500));
    const Bytes Last = D2.Finish();
    Back.insert(Back.end(), Rest.begin(), Rest.end());
    Back.insert(Back.end(), Last.begin(), Last.end());
    EXPECT_EQ(Back, Plain);
}

namespace {

// Hands out its bytes in reads of at most `Step`.
class TDribble : public framework::TMemoryStream {
public:
    TDribble(const Bytes& Data, std::int64_t Step) : TMemoryStream(Data), FStep(Step) {}
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        // Caps every read at FStep, so the sequential operations get many short reads.
        return TMemoryStream::Read(Buffer, std::min(Count, FStep));
    }

private:
    std::int64_t FStep;
};

} // namespace

TEST(Incremental, SequencesInPiecesOfAnySizeRunInPlace) {
    // The sequential operations feed the core in place, with the plaintext
    // kept back in front of each piece: every read size, strict and lax.
    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t Len : {std::size_t{0}, std::size_t{7}, std::size_t{300}, std::size_t{5000}}) {
            const Bytes Plain = testutil::RandomBytes(Len);
            const Bytes Cipher = OpenSsl(M, Plain);
            // Steps on either side of 8, 256 and 4096, along with 1 and 3.
            for (std::int64_t Step : {1, 3, 8, 9, 100, 255, 256, 257, 263, 4095, 4096}) {
                SCOPED_TRACE(std::string(testutil::ModeName(M)) + ", " + std::to_string(Len) + " bytes, reads of " +
                             std::to_string(Step));
                for (bool Strict : {true, false}) {
                    TTarquel T;
                    Prepare(T, M, Strict);
                    TDribble In(Cipher, Step);
                    framework::TMemoryStream Out;
                    T.DecryptSequence(In, Out);
                    ASSERT_TRUE(Bytes(Out.Memory().begin(), Out.Memory().end()) == Plain);
                }
                TTarquel E;
                Prepare(E, M);
                TDribble In(Plain, Step);
                framework::TMemoryStream Out;
                E.EncryptSequence(In, Out);
                ASSERT_TRUE(Bytes(Out.Memory().begin(), Out.Memory().end()) == Cipher);
            }
        }
    }
}
