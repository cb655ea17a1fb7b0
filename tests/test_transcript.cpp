// Every data operation over fixed inputs in every mode, each result checked
// by a round trip and written to one transcript. The transcript must be the
// same bytes on every host: scripts/check-s390x.sh runs this test natively
// and on a big-endian host and compares the two. TARQUEL_TRANSCRIPT=<file>
// has the transcript written to that file.
#include <gtest/gtest.h>

#include <framework/Streams.h>

#include <cstdlib>
#include <fstream>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

// SplitMix64: a fixed sequence whatever the host and its standard library.
class Sequence {
public:
    // The seed alone fixes every later output, so two Sequences built from the same seed give the
    // same values on any host.
    explicit Sequence(std::uint64_t Seed) : FState(Seed) {}
    std::uint64_t Next() {
        // The state moves on by a fixed increment, and a copy of it is mixed. Unsigned 64-bit
        // arithmetic wraps modulo 2^64 and uses no memory layout, so byte order cannot change the
        // result.
        std::uint64_t Z = (FState += 0x9E3779B97F4A7C15u);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
        return Z ^ (Z >> 31);
    }
    Bytes Take(std::size_t Len) {
        Bytes Out(Len);
        // Each byte is the top eight bits of its own 64-bit output. Take(8) followed by Take(3)
        // therefore gives the same bytes as Take(11).
        for (auto& B : Out) B = static_cast<std::uint8_t>(Next() >> 56);
        return Out;
    }

private:
    std::uint64_t FState;
};

class Transcript {
public:
    // One line per entry: the label, a space, then the data in hex. The text stays printable and
    // does not depend on how the host stores the bytes.
    void Add(const std::string& Label, const std::string& Data) { FText += Label + " " + testutil::ToHex(Data) + "\n"; }
    void Add(const std::string& Label, const Bytes& Data) { Add(Label, testutil::AsString(Data)); }
    void Add(const std::string& Label, const TBlock& B) { Add(Label, std::string(B.begin(), B.end())); }
    const std::string& Text() const { return FText; }
    /// FNV-1a over the whole text, for the log.
    std::uint64_t Digest() const {
        // The digest covers every byte of the text in order, so the printed value changes if any
        // entry differs.
        std::uint64_t H = 0xCBF29CE484222325u;
        for (unsigned char C : FText) H = (H ^ C) * 0x100000001B3u;
        return H;
    }

private:
    std::string FText;
};

// The whole memory of the stream is copied, whatever its current position.
Bytes Contents(const framework::TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

} // namespace

TEST(SameBytesOnEveryHost, EveryOperationInEveryMode) {
    Transcript Out;
    // One generator serves the whole test. Keys, IVs and plaintexts are drawn in a fixed order, so
    // adding or moving a case changes every value drawn after it.
    Sequence Gen(20240601);
    testutil::TempDir Dir;
    // The lengths are empty, around a block of 8, and around 4096 and 8192 bytes.
    const std::size_t Lengths[] = {0, 1, 7, 8, 9, 63, 4088, 4095, 4096, 4097, 8200, 9001};

    for (TCipherMode M : testutil::kAllModes) {
        for (std::size_t KeyLen : {1u, 8u, 16u, 56u}) {
            const std::string Tag = std::string(testutil::ModeName(M)) + "/" + std::to_string(KeyLen);
            const Bytes Key = Gen.Take(KeyLen);
            const Bytes IV = Gen.Take(8);
            // The IV is loaded once per key, not once per length. Whatever chaining state one
            // operation leaves carries into the next, which is why the register is logged and
            // compared at the end of each case.
            TTarquel Enc, Dec;
            for (TTarquel* T : {&Enc, &Dec}) {
                T->SetCipherMode(M);
                T->InitialiseByte(Key);
                T->LoadIVByte(IV);
            }
            for (std::size_t Len : Lengths) {
                const Bytes Plain = Gen.Take(Len);
                const std::string P = testutil::AsString(Plain);
                const std::string Case = Tag + "/" + std::to_string(Len);

                for (TStringMode S : {smNormal, smEncode}) {
                    Enc.SetStringMode(S);
                    Dec.SetStringMode(S);
                    const std::string C = Enc.EncryptString(P);
                    Out.Add(Case + " string", C);
                    // ASSERT stops the test at the first failed round trip, so no transcript file
                    // is written in that case.
                    ASSERT_EQ(Dec.DecryptString(C), P) << Case;
                }

                framework::TMemoryStream PlainStream(Plain), CipherStream, BackStream;
                Enc.EncryptStream(PlainStream, CipherStream);
                Out.Add(Case + " stream", Contents(CipherStream));
                Dec.DecryptStream(CipherStream, BackStream);
                ASSERT_EQ(Contents(BackStream), Plain) << Case;

                testutil::WriteFile(Dir / "plain", Plain);
                Enc.EncryptFile(Dir / "plain", Dir / "cipher");
                Out.Add(Case + " file", testutil::ReadFile(Dir / "cipher"));
                Dec.DecryptFile(Dir / "cipher", Dir / "back");
                ASSERT_EQ(testutil::ReadFile(Dir / "back"), Plain) << Case;

                // Of the lengths, only 8, 4088, 4096 and 8200 are non-zero multiples of 8. Each of
                // them runs here only if it also fits kMaxBufferLen.
                if (Len % 8 == 0 && Len > 0 && Len <= static_cast<std::size_t>(kMaxBufferLen)) {
                    std::copy(Plain.begin(), Plain.end(), Enc.Buffer().begin());
                    Enc.EncryptBuffer(static_cast<std::int32_t>(Len));
                    Out.Add(Case + " buffer", Bytes(Enc.Buffer().begin(), Enc.Buffer().begin() + Len));
                    // Only Len bytes are copied, so any bytes of Dec's buffer beyond Len are left
                    // as they were.
                    std::copy_n(Enc.Buffer().begin(), Len, Dec.Buffer().begin());
                    Dec.DecryptBuffer(static_cast<std::int32_t>(Len));
                    ASSERT_TRUE(std::equal(Plain.begin(), Plain.end(), Dec.Buffer().begin())) << Case;
                }
                // The register after all of a case's operations goes into the transcript. Equality
                // with Dec shows that both sides finished the case in the same chaining state.
                Out.Add(Case + " register", Enc.ChainRegister());
                ASSERT_EQ(Enc.ChainRegister(), Dec.ChainRegister()) << Case;
            }
            // The MAC is taken only in CBC, once per key, after every length has run.
            if (M == CBC) {
                std::string Mac;
                Enc.CBCMACString(Mac);
                Out.Add(Tag + " mac", Mac);
            }
        }
    }
    // The 256 bytes are drawn after all modes have run, so their value depends on every draw made
    // before them.
    const Bytes All = Gen.Take(256);
    TTarquel T;
    const std::string Text = T.EncodeString(testutil::AsString(All));
    Out.Add("text", Text);
    EXPECT_EQ(T.DecodeString(Text), testutil::AsString(All));

    // The file is written only when the variable is set and every assertion has passed. Binary
    // mode keeps newlines exactly as they are in the text.
    if (const char* Path = std::getenv("TARQUEL_TRANSCRIPT")) std::ofstream(Path, std::ios::binary) << Out.Text();
    // The size and digest let two hosts' logs be compared even when no file was written.
    std::printf("transcript: %zu bytes, FNV-1a %016llx\n", Out.Text().size(),
                static_cast<unsigned long long>(Out.Digest()));
}
