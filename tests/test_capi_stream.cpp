// Data in pieces through the C interface: every split gives the bytes of
// OpenSSL's Blowfish on the padded data and of the handle's file call; each
// failure is a status with the component's message.
#include <gtest/gtest.h>

#include <tarquel.h>

#include "FileTestUtil.h"

using testutil::Bytes;

namespace {

// The key and IV are shared by every stream here and by the OpenSSL reference; the IV is eight
// hex-decoded bytes, one Blowfish block.
const Bytes kKey = testutil::AsBytes("stream key");
const Bytes kIV = testutil::FromHex("f0e1d2c3b4a59687");

// Owns one stream built from the key and IV by value; a failed creation is only an EXPECT, so the
// test carries on. Copies are deleted so that the destructor frees each stream once.
struct Stream {
    tarquel_stream* S = nullptr;
    Stream(int Direction, int Mode, unsigned Flags = 0) {
        EXPECT_EQ(
            tarquel_stream_new_value(Direction, kKey.data(), kKey.size(), kIV.data(), kIV.size(), Mode, Flags, &S),
            TARQUEL_OK)
            << tarquel_last_error();
    }
    ~Stream() { tarquel_stream_free(S); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

// Feeds `Data` cut at `Cuts`, each piece's room asked for first.
tarquel_status Feed(tarquel_stream* S, const Bytes& Data, const std::vector<std::size_t>& Cuts, Bytes& Out) {
    std::size_t From = 0;
    // There is one piece more than there are cuts, and the last piece ends at Data.size(). Cuts
    // must ascend and stay within the data, or To - From wraps. For example, cuts {5} over 12
    // bytes give pieces [0,5) and [5,12), and no cuts give the whole data as one piece.
    for (std::size_t I = 0; I <= Cuts.size(); ++I) {
        const std::size_t To = I < Cuts.size() ? Cuts[I] : Data.size();
        // Each piece gets its own length plus 263 bytes of room, so output longer than the piece
        // still fits. Len goes in as the capacity and comes back as the number of bytes written.
        Bytes Room(To - From + 263);
        std::size_t Len = Room.size();
        const tarquel_status St = tarquel_stream_update(S, Data.data() + From, To - From, Room.data(), &Len);
        // The first failing update ends the feed without calling final, so the error tests call
        // final themselves.
        if (St != TARQUEL_OK) return St;
        Out.insert(Out.end(), Room.begin(), Room.begin() + static_cast<std::ptrdiff_t>(Len));
        From = To;
    }
    // Final gets 256 bytes of room, and its bytes join Out only on success.
    Bytes Last(256);
    std::size_t Len = Last.size();
    const tarquel_status St = tarquel_stream_final(S, Last.data(), &Len);
    if (St == TARQUEL_OK) Out.insert(Out.end(), Last.begin(), Last.begin() + static_cast<std::ptrdiff_t>(Len));
    return St;
}

// The reference pads the plain text and encrypts it with OpenSSL in the same mode. The C mode
// constant is cast straight to TCipherMode, so the two numberings must agree. The IV is copied so
// kIV stays as it is.
Bytes OpenSsl(int Mode, const Bytes& Plain) {
    Bytes IV = kIV;
    return testutil::OpenSslCrypt(static_cast<tarquel::TCipherMode>(Mode), kKey, IV, testutil::Pad(Plain), true);
}

} // namespace

// Every length from 0 to 40 is tried in every mode with one cut at each position. Cut 0 makes the
// first piece empty, and cut Len makes the second piece empty. Valid padding must pass both strict
// and lax decryption.
TEST(CStream, EverySplitGivesTheWholeResult) {
    for (int Mode : {TARQUEL_ECB, TARQUEL_CBC, TARQUEL_CFB, TARQUEL_OFB}) {
        for (std::size_t Len = 0; Len <= 40; ++Len) {
            SCOPED_TRACE("mode " + std::to_string(Mode) + ", " + std::to_string(Len) + " bytes");
            const Bytes Plain = testutil::RandomBytes(Len);
            const Bytes Cipher = OpenSsl(Mode, Plain);
            for (std::size_t A = 0; A <= Len; ++A) {
                Stream E(TARQUEL_ENCRYPT, Mode);
                Bytes Out;
                ASSERT_EQ(Feed(E.S, Plain, {A}, Out), TARQUEL_OK) << tarquel_stream_errmsg(E.S);
                ASSERT_EQ(Out, Cipher) << "cut at " << A;
            }
            for (std::size_t A = 0; A <= Cipher.size(); ++A) {
                for (unsigned Flags : {0u, unsigned{TARQUEL_LAX_PADDING}}) {
                    Stream D(TARQUEL_DECRYPT, Mode, Flags);
                    Bytes Out;
                    ASSERT_EQ(Feed(D.S, Cipher, {A}, Out), TARQUEL_OK) << tarquel_stream_errmsg(D.S);
                    ASSERT_EQ(Out, Plain) << "cut at " << A;
                }
            }
        }
    }
}

TEST(CStream, RandomSplitsEqualTheHandlesFileCalls) {
    testutil::TempDir Dir;
    for (int Mode : {TARQUEL_ECB, TARQUEL_CBC, TARQUEL_CFB, TARQUEL_OFB}) {
        const Bytes Plain = testutil::RandomBytes(300000 + testutil::RandomSize(0, 4096));
        testutil::WriteFile(Dir / "plain", Plain);
        tarquel_ctx* Ctx = tarquel_new();
        ASSERT_EQ(tarquel_set_mode(Ctx, Mode), TARQUEL_OK);
        ASSERT_EQ(tarquel_set_key(Ctx, kKey.data(), kKey.size()), TARQUEL_OK);
        ASSERT_EQ(tarquel_set_iv(Ctx, kIV.data(), kIV.size()), TARQUEL_OK);
        // A stream made from the handle starts where the handle stands.
        tarquel_stream* FromHandle = nullptr;
        // The stream is made before the file call, so both start from the handle's state at that
        // moment.
        ASSERT_EQ(tarquel_stream_new(Ctx, TARQUEL_ENCRYPT, &FromHandle), TARQUEL_OK);
        ASSERT_EQ(tarquel_encrypt_file(Ctx, (Dir / "plain").c_str(), (Dir / "cipher").c_str()), TARQUEL_OK);
        const Bytes Cipher = testutil::ReadFile(Dir / "cipher");
        std::vector<std::size_t> Cuts;
        // Gaps are random up to 70000 bytes, and a gap of zero gives an empty piece.
        for (std::size_t At = testutil::RandomSize(0, 70000); At < Plain.size(); At += testutil::RandomSize(0, 70000))
            Cuts.push_back(At);
        Bytes Out;
        ASSERT_EQ(Feed(FromHandle, Plain, Cuts, Out), TARQUEL_OK);
        // Comparing with == keeps a failure from printing vectors of about 300 kB.
        EXPECT_TRUE(Out == Cipher);
        tarquel_stream_free(FromHandle);

        Stream D(TARQUEL_DECRYPT, Mode);
        Bytes Back;
        std::vector<std::size_t> CipherCuts;
        // All plain cuts are below Plain.size(), and the padded cipher is longer, so they fall
        // inside it.
        for (std::size_t C : Cuts) CipherCuts.push_back(std::min(C, Cipher.size()));
        ASSERT_EQ(Feed(D.S, Cipher, CipherCuts, Back), TARQUEL_OK);
        EXPECT_TRUE(Back == Plain);
        tarquel_free(Ctx);
    }
}

TEST(CStream, FailuresAreStatusesWithTheComponentsMessages) {
    // 50 bytes pad to 56. Dropping 1 byte leaves 55, not a multiple of 8. Dropping 8 leaves 48,
    // whose last block is all 'A' and is rejected as bad padding.
    const Bytes Cipher = OpenSsl(TARQUEL_CBC, Bytes(50, 'A'));
    struct Case {
        const char* What;
        Bytes Input;
        const char* Message;
    };
    const Case Cases[] = {
        {"cut inside a block", Bytes(Cipher.begin(), Cipher.end() - 1),
         "Tarquel: Input not valid - length not a multiple of 8"},
        {"last block cut off", Bytes(Cipher.begin(), Cipher.end() - 8), "Tarquel: Input not valid - bad padding"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Stream D(TARQUEL_DECRYPT, TARQUEL_CBC);
        Bytes Out;
        EXPECT_EQ(Feed(D.S, C.Input, {}, Out), TARQUEL_E_INPUT);
        EXPECT_STREQ(tarquel_stream_errmsg(D.S), C.Message);
        std::size_t Len = 0;
        // Once a stream has failed, it counts as finished, so final is refused as well.
        EXPECT_EQ(tarquel_stream_final(D.S, nullptr, &Len), TARQUEL_E_INPUT);
        EXPECT_STREQ(tarquel_stream_errmsg(D.S), "Tarquel: Data already finished");
    }

    // Size queries and a buffer too small: the capacity needed, nothing taken.
    Stream E(TARQUEL_ENCRYPT, TARQUEL_CBC);
    const Bytes Plain = testutil::RandomBytes(21);
    std::size_t Need = 0;
    // A null output with capacity 0 is a size query. 21 bytes give two whole blocks now, that is
    // 16 bytes, and the other 5 bytes wait.
    EXPECT_EQ(tarquel_stream_update(E.S, Plain.data(), Plain.size(), nullptr, &Need), TARQUEL_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(Need, 16u);
    EXPECT_STREQ(tarquel_stream_errmsg(E.S), "Tarquel: Output buffer too small");
    // A length no storage holds: refused, never a wrapped size.
    std::size_t Huge = 64;
    Bytes Room(64);
    // A length near SIZE_MAX reports SIZE_MAX as the capacity needed, not a wrapped sum.
    EXPECT_EQ(tarquel_stream_update(E.S, Plain.data(), SIZE_MAX - 3, Room.data(), &Huge), TARQUEL_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(Huge, SIZE_MAX);
    Bytes Out(Need);
    // Neither refused call took any data, so all 21 bytes are fed here.
    EXPECT_EQ(tarquel_stream_update(E.S, Plain.data(), Plain.size(), Out.data(), &Need), TARQUEL_OK);
    EXPECT_EQ(tarquel_stream_errmsg(E.S), std::string());
    Bytes Last(8);
    std::size_t LastLen = 8;
    EXPECT_EQ(tarquel_stream_final(E.S, Last.data(), &LastLen), TARQUEL_OK);
    // All eight bytes are appended because final writes one block: the 5 waiting bytes plus 3
    // bytes of padding, 24 bytes in all.
    Out.insert(Out.end(), Last.begin(), Last.end());
    EXPECT_EQ(Out, OpenSsl(TARQUEL_CBC, Plain));

    // Arguments and keys.
    tarquel_stream* S = reinterpret_cast<tarquel_stream*>(1);
    // S starts as a non-null value, so the next check shows that a failed creation writes null to
    // it.
    EXPECT_EQ(tarquel_stream_new_value(2, kKey.data(), kKey.size(), nullptr, 0, TARQUEL_ECB, 0, &S),
              TARQUEL_E_ARGUMENT);
    EXPECT_EQ(S, nullptr);
    EXPECT_STREQ(tarquel_last_error(), "Tarquel: Invalid argument - unknown direction");
    // CBC with no IV is refused when the stream is created, with a key status.
    EXPECT_EQ(tarquel_stream_new_value(TARQUEL_ENCRYPT, kKey.data(), kKey.size(), nullptr, 0, TARQUEL_CBC, 0, &S),
              TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_last_error(), "Tarquel: IV not set");
    EXPECT_EQ(tarquel_stream_new_value(TARQUEL_ENCRYPT, kKey.data(), 0, nullptr, 0, TARQUEL_ECB, 0, &S), TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_last_error(), "Tarquel: Key must be between 1 and 56 bytes");
    // The TEXT flag is an argument error for streams.
    EXPECT_EQ(
        tarquel_stream_new_value(TARQUEL_ENCRYPT, kKey.data(), kKey.size(), nullptr, 0, TARQUEL_ECB, TARQUEL_TEXT, &S),
        TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_stream_new_value(TARQUEL_ENCRYPT, nullptr, 3, nullptr, 0, TARQUEL_ECB, 0, &S),
              TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_stream_update(nullptr, nullptr, 0, nullptr, &Need), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_stream_final(nullptr, nullptr, &Need), TARQUEL_E_ARGUMENT);
    // The stream was finished by the final above, so any further data is refused.
    Need = 64;
    EXPECT_EQ(tarquel_stream_update(E.S, Plain.data(), 5, Out.data(), &Need), TARQUEL_E_INPUT);
    EXPECT_STREQ(tarquel_stream_errmsg(E.S), "Tarquel: Data already finished");
    tarquel_ctx* Ctx = tarquel_new();
    // A fresh handle has no key; the message goes on the handle, read through tarquel_errmsg.
    EXPECT_EQ(tarquel_stream_new(Ctx, TARQUEL_DECRYPT, &S), TARQUEL_E_KEY);
    EXPECT_STREQ(tarquel_errmsg(Ctx), "Tarquel: Key not set");
    EXPECT_EQ(tarquel_stream_new(nullptr, TARQUEL_DECRYPT, &S), TARQUEL_E_ARGUMENT);
    tarquel_free(Ctx);
    // Freeing a null stream is accepted.
    tarquel_stream_free(nullptr);
}
