// The C interface against the C++ component as oracle: every status with
// its exact message, one-shot calls equal to the component and to a handle,
// too-small buffers that change nothing, per-thread and per-handle errors,
// and allocation failures caught at the boundary.
#include <gtest/gtest.h>

#include <tarquel.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

// Allocation failure on demand, for this test binary: while `FailNew` is
// set, operator new throws std::bad_alloc.
namespace {
// While set, every allocation in this test binary throws. Tests set it just around one call and
// clear it straight after, so gtest's own allocations still work.
std::atomic<bool> FailNew{false};
}
// A zero-size request still gets 1 byte, so a unique non-null pointer comes back; if malloc fails,
// bad_alloc is thrown as the standard requires.
void* operator new(std::size_t N) {
    if (FailNew.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* P = std::malloc(N == 0 ? 1 : N)) return P;
    throw std::bad_alloc();
}
// GCC takes the free() below, inlined where an object made by `new` dies,
// for a mismatch; this operator new allocates by malloc, so it is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Frees with free() to pair with the malloc in the replaced operator new.
void operator delete(void* P) noexcept {
    std::free(P);
}
// The sized form ignores the size and frees the same way.
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

const std::string kKey = "C interface key";
// Eight characters, exactly one block, so the IV needs no padding wherever it is used.
const std::string kIV = "chain iv";

// Passes the C++ enum value unchanged as the C mode number, so the tests rely on the two
// numberings agreeing.
int CMode(TCipherMode M) {
    return static_cast<int>(M);
}

// Builds the string from the full byte range, keeping any embedded zero bytes.
std::string Str(const Bytes& B) {
    return {B.begin(), B.end()};
}

// The component's result for one value from a freshly loaded IV.
std::string Oracle(bool Encrypt, TCipherMode Mode, bool Text, bool Strict, const std::string& In) {
    // A fresh component for every call, so the chain starts at the IV, just as each one-shot C
    // call does.
    TTarquel T;
    T.SetCipherMode(Mode);
    T.SetStringMode(Text ? smEncode : smNormal);
    T.SetStrictPadding(Strict);
    T.InitialiseString(kKey);
    T.LoadIVString(kIV);
    return Encrypt ? T.EncryptString(In) : T.DecryptString(In);
}

// Pairs the status with the output; Data is empty whenever Status is not TARQUEL_OK.
struct TOut {
    tarquel_status Status;
    std::string Data;
};

// Sizes the output with tarquel_encrypted_size and passes that capacity in Len, which the call
// replaces with the byte count it wrote.
TOut EncryptValue(const std::string& In, int Mode, unsigned Flags, const std::string& Key = kKey) {
    std::string Out(tarquel_encrypted_size(In.size(), Flags), '\0');
    size_t Len = Out.size();
    const tarquel_status S = tarquel_encrypt_value(In.data(), In.size(), Key.data(), Key.size(), kIV.data(), kIV.size(),
                                                   Mode, Flags, Out.data(), &Len);
    Out.resize(S == TARQUEL_OK ? Len : 0);
    return {S, Out};
}

// tarquel_decrypted_max_size gives an upper bound; the actual plaintext length comes back in Len.
TOut DecryptValue(const std::string& In, int Mode, unsigned Flags, const std::string& Key = kKey) {
    std::string Out(tarquel_decrypted_max_size(In.size(), Flags), '\0');
    size_t Len = Out.size();
    const tarquel_status S = tarquel_decrypt_value(In.data(), In.size(), Key.data(), Key.size(), kIV.data(), kIV.size(),
                                                   Mode, Flags, Out.data(), &Len);
    Out.resize(S == TARQUEL_OK ? Len : 0);
    return {S, Out};
}

// C is created in the member initialiser before the constructor body runs and is freed in the
// destructor, so a THandle must not be copied, or both copies would free the same C.
struct THandle {
    tarquel_ctx* C = tarquel_new();
    ~THandle() { tarquel_free(C); }
    // Setup failures are EXPECTs, not ASSERTs, so a test keeps running with whatever state the
    // handle reached.
    explicit THandle(int Mode = TARQUEL_CBC, int Form = TARQUEL_TEXT) {
        EXPECT_EQ(tarquel_set_mode(C, Mode), TARQUEL_OK);
        EXPECT_EQ(tarquel_set_string_mode(C, Form), TARQUEL_OK);
        EXPECT_EQ(tarquel_set_key(C, kKey.data(), kKey.size()), TARQUEL_OK);
        EXPECT_EQ(tarquel_set_iv(C, kIV.data(), kIV.size()), TARQUEL_OK);
    }
    // The handle's string mode is passed as the size flags, which works because TARQUEL_RAW and
    // TARQUEL_TEXT serve as both string-mode values and flag values.
    TOut Encrypt(const std::string& In) {
        std::string Out(tarquel_encrypted_size(In.size(), static_cast<unsigned>(tarquel_get_string_mode(C))), '\0');
        size_t Len = Out.size();
        const tarquel_status S = tarquel_encrypt_string(C, In.data(), In.size(), Out.data(), &Len);
        Out.resize(S == TARQUEL_OK ? Len : 0);
        return {S, Out};
    }
    TOut Decrypt(const std::string& In) {
        std::string Out(tarquel_decrypted_max_size(In.size(), static_cast<unsigned>(tarquel_get_string_mode(C))), '\0');
        size_t Len = Out.size();
        const tarquel_status S = tarquel_decrypt_string(C, In.data(), In.size(), Out.data(), &Len);
        Out.resize(S == TARQUEL_OK ? Len : 0);
        return {S, Out};
    }
};

// Covers empty, under one block, exactly one and two blocks, and a long value of 4097 bytes that
// is not a multiple of 8.
const std::size_t kLengths[] = {0, 1, 7, 8, 15, 16, 100, 4097};

} // namespace

// Each mode, both forms, lengths around the block size and long values with
// every byte value: the one-shot calls, a handle with the IV reloaded before
// each value, and the component give the same bytes, and decrypt back.
TEST(CInterface, OneShotEqualsComponentAndHandle) {
    for (TCipherMode Mode : testutil::kAllModes) {
        for (unsigned Form : {unsigned(TARQUEL_RAW), unsigned(TARQUEL_TEXT)}) {
            // One handle per mode and form is reused for every length, with the IV reloaded before
            // each of its calls so it starts where the one-shot call does.
            THandle H(CMode(Mode), static_cast<int>(Form));
            for (std::size_t N : kLengths) {
                SCOPED_TRACE(std::string(testutil::ModeName(Mode)) + (Form ? " text " : " raw ") + std::to_string(N));
                const std::string Plain = Str(testutil::RandomBytes(N));
                const std::string Want = Oracle(true, Mode, Form == TARQUEL_TEXT, true, Plain);
                const TOut Got = EncryptValue(Plain, CMode(Mode), Form);
                ASSERT_EQ(Got.Status, TARQUEL_OK) << tarquel_last_error();
                EXPECT_EQ(testutil::ToHex(Got.Data), testutil::ToHex(Want));
                // The encrypted length must equal the size helper exactly, not just fit within it.
                EXPECT_EQ(Got.Data.size(), tarquel_encrypted_size(N, Form));
                ASSERT_EQ(tarquel_set_iv(H.C, kIV.data(), kIV.size()), TARQUEL_OK);
                EXPECT_EQ(H.Encrypt(Plain).Data, Want);

                const TOut Back = DecryptValue(Want, CMode(Mode), Form);
                ASSERT_EQ(Back.Status, TARQUEL_OK) << tarquel_last_error();
                EXPECT_EQ(Back.Data, Plain);
                ASSERT_EQ(tarquel_set_iv(H.C, kIV.data(), kIV.size()), TARQUEL_OK);
                EXPECT_EQ(H.Decrypt(Want).Data, Plain);
            }
        }
    }
}

// A handle keeps the chain running from call to call, as the component
// does; the one-shot calls start from the IV every time.
TEST(CInterface, HandleChainsOneShotRestarts) {
    THandle H(TARQUEL_CBC, TARQUEL_RAW);
    TTarquel T;
    T.SetCipherMode(CBC);
    T.SetStringMode(smNormal);
    T.InitialiseString(kKey);
    T.LoadIVString(kIV);
    for (int I = 0; I < 3; ++I) {
        const std::string Plain = "value " + std::to_string(I);
        // The handle and the component both keep their chains running across the three values and
        // must stay in step; each one-shot call is matched against a fresh oracle.
        EXPECT_EQ(H.Encrypt(Plain).Data, T.EncryptString(Plain));
        EXPECT_EQ(EncryptValue(Plain, TARQUEL_CBC, TARQUEL_RAW).Data, Oracle(true, CBC, false, true, Plain));
    }
}

// Every status a caller can meet, with the exact message, from the handle
// (tarquel_errmsg) or from the thread (tarquel_last_error).
TEST(CInterface, StatusesCarryTheExactMessage) {
    testutil::TempDir Dir;
    const std::string Good = EncryptValue("some value", TARQUEL_CBC, TARQUEL_TEXT).Data;
    const std::string RawGood = EncryptValue("some value", TARQUEL_CBC, TARQUEL_RAW).Data;
    struct Case {
        const char* Name;
        std::function<tarquel_status()> Call;
        tarquel_status Status;
        std::string Message;
    };
    std::uint8_t Mac[8];
    char Hex[17];
    auto Plain = [](tarquel_ctx* C) {
        tarquel_set_mode(C, TARQUEL_ECB);
        return C;
    };
    THandle Ecb(TARQUEL_ECB), NoKey(TARQUEL_CBC);
    // The key is wiped from NoKey, so the "no key" case expects "Key not set".
    tarquel_burn(NoKey.C);
    const std::string Missing = Dir / "missing", Out = Dir / "out", Sub = Dir / "no/such/dir/out";
    testutil::WriteFile(Dir / "in", Bytes(100, 'x'));
    std::uint8_t Buf[16] = {};
    // The expected I/O message comes from the component's own EInOutError for the same path,
    // because the system's wording can vary; if nothing throws, this placeholder stays and makes
    // the case fail.
    std::string ReadRefused = "no EInOutError from the component";
    try {
        TTarquel T;
        T.InitialiseString(kKey);
        T.EncryptFile("/proc/self/mem", Dir / "want");
    } catch (const EInOutError& E) {
        ReadRefused = E.what();
    }
    const std::vector<Case> Cases = {
        {"key too short", [&] { return tarquel_set_key(Ecb.C, "", 0); }, TARQUEL_E_KEY,
         "Tarquel: Key must be between 1 and 56 bytes"},
        {"key too long", [&] { return tarquel_set_key(Ecb.C, std::string(57, 'k').data(), 57); }, TARQUEL_E_KEY,
         "Tarquel: Key must be between 1 and 56 bytes"},
        {"no key", [&] { return tarquel_encrypt_buffer(NoKey.C, Buf, 8); }, TARQUEL_E_KEY, "Tarquel: Key not set"},
        {"mac outside CBC", [&] { return tarquel_mac(Ecb.C, Mac); }, TARQUEL_E_KEY,
         "Tarquel: Mode must be CBC for CBCMAC"},
        {"mac hex outside CBC", [&] { return tarquel_mac_hex(Plain(Ecb.C), Hex); }, TARQUEL_E_KEY,
         "Tarquel: Mode must be CBC for CBCMAC"},
        {"buffer length", [&] { return tarquel_encrypt_buffer(Ecb.C, Buf, 12); }, TARQUEL_E_INPUT,
         "Tarquel: Buffer length must be a multiple of 8 from 8 to 4104"},
        {"buffer length beyond 32 bits", [&] { return tarquel_decrypt_buffer(Ecb.C, Buf, size_t(1) << 33); },
         TARQUEL_E_INPUT, "Tarquel: Buffer length must be a multiple of 8 from 8 to 4104"},
        {"missing input file", [&] { return tarquel_encrypt_file(Ecb.C, Missing.c_str(), Out.c_str()); },
         TARQUEL_E_FILE, "Tarquel: Input file not found"},
        {"output folder missing", [&] { return tarquel_encrypt_file(Ecb.C, (Dir / "in").c_str(), Sub.c_str()); },
         TARQUEL_E_FILE, "Tarquel: Could not open output file"},
        // opens like a file, but the system refuses to read its first page
        {"input the system refuses to read", [&] { return tarquel_encrypt_file(Ecb.C, "/proc/self/mem", Out.c_str()); },
         TARQUEL_E_IO, ReadRefused},
        {"null handle", [&] { return tarquel_set_mode(nullptr, TARQUEL_CBC); }, TARQUEL_E_ARGUMENT, ""},
        {"unknown mode", [&] { return tarquel_set_mode(Ecb.C, 4); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - unknown cipher mode"},
        {"unknown string form", [&] { return tarquel_set_string_mode(Ecb.C, 2); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - unknown flags"},
        {"null key with a length", [&] { return tarquel_set_key(Ecb.C, nullptr, 5); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - null pointer"},
        {"null block", [&] { return tarquel_encrypt_block(Ecb.C, nullptr, Buf); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - null pointer"},
        {"null path", [&] { return tarquel_encrypt_file(Ecb.C, nullptr, Out.c_str()); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - null pointer"},
    };
    // Each case reads the message from the handle it ran on: NoKey for "no key", Ecb for all the
    // others.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Call(), C.Status);
        // With no handle there is nowhere to keep a message, so tarquel_errmsg(nullptr) returns a
        // fixed null-handle text.
        if (std::string(C.Name) == "null handle")
            EXPECT_STREQ(tarquel_errmsg(nullptr), "Tarquel: Invalid argument - null handle");
        else
            EXPECT_EQ(std::string(tarquel_errmsg(std::string(C.Name) == "no key" ? NoKey.C : Ecb.C)), C.Message);
    }
    EXPECT_EQ(tarquel_set_mode(Ecb.C, TARQUEL_ECB), TARQUEL_OK);
    // Any success on a handle clears its previous message.
    EXPECT_STREQ(tarquel_errmsg(Ecb.C), "") << "a success clears the message";

    struct ValueCase {
        const char* Name;
        std::function<tarquel_status()> Call;
        tarquel_status Status;
        std::string Message;
    };
    char Small[64];
    size_t Len = 0;
    const std::vector<ValueCase> Values = {
        {"empty key", [&] { return EncryptValue("x", TARQUEL_CBC, 0, "").Status; }, TARQUEL_E_KEY,
         "Tarquel: Key must be between 1 and 56 bytes"},
        {"no key",
         [&] {
             // Len is reset before each direct call, because every call rewrites it.
             Len = sizeof Small;
             // A null key of length 0 gives "Key not set", while the empty but non-null key of the
             // first case gives the length message.
             return tarquel_encrypt_value("x", 1, nullptr, 0, "iv", 2, TARQUEL_CBC, 0, Small, &Len);
         },
         TARQUEL_E_KEY, "Tarquel: Key not set"},
        {"no IV outside ECB",
         [&] {
             Len = sizeof Small;
             // Decrypting in OFB with a null IV fails on the IV, not on the data.
             return tarquel_decrypt_value(Good.data(), Good.size(), "k", 1, nullptr, 0, TARQUEL_OFB, TARQUEL_TEXT,
                                          Small, &Len);
         },
         TARQUEL_E_KEY, "Tarquel: IV not set"},
        {"wrong key, strict", [&] { return DecryptValue(Good, TARQUEL_CBC, TARQUEL_TEXT, "other key").Status; },
         TARQUEL_E_INPUT, "Tarquel: Input not valid - bad padding"},
        {"too short", [&] { return DecryptValue(Good.substr(0, 10), TARQUEL_CBC, TARQUEL_TEXT).Status; },
         TARQUEL_E_INPUT, "Tarquel: Input not valid - too short"},
        {"raw length not a multiple of 8", [&] { return DecryptValue(RawGood + "x", TARQUEL_CBC, 0).Status; },
         TARQUEL_E_INPUT, "Tarquel: Input not valid - length not a multiple of 8"},
        {"bad printable text", [&] { return DecryptValue(Good + "=", TARQUEL_CBC, TARQUEL_TEXT).Status; },
         TARQUEL_E_CONVERT, "Tarquel: Error converting from Base64 - invalid character"},
        {"decode", [&] { return DecryptValue("MK7X==", TARQUEL_CBC, TARQUEL_TEXT).Status; }, TARQUEL_E_CONVERT,
         "Tarquel: Error converting from Base64 - invalid character"},
        {"bad mode", [&] { return EncryptValue("x", 7, 0).Status; }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - unknown cipher mode"},
        {"bad flags", [&] { return EncryptValue("x", TARQUEL_CBC, 8).Status; }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - unknown flags"},
        {"null data with a length",
         [&] {
             Len = sizeof Small;
             return tarquel_encode(nullptr, 3, Small, &Len);
         },
         TARQUEL_E_ARGUMENT, "Tarquel: Invalid argument - null pointer"},
        {"null out_len", [&] { return tarquel_decode("MK7X", 4, Small, nullptr); }, TARQUEL_E_ARGUMENT,
         "Tarquel: Invalid argument - null pointer"},
        {"too small",
         [&] {
             // A capacity of 2 is below the 4 characters that 3 bytes encode to.
             Len = 2;
             return tarquel_encode("abc", 3, Small, &Len);
         },
         TARQUEL_E_BUFFER_TOO_SMALL, "Tarquel: Output buffer too small"},
        {"out of memory",
         [&] {
             Len = sizeof Small;
             // Allocation fails only for the MAC call, and the flag is cleared before the status
             // is returned, so the checks after it can allocate.
             FailNew = true;
             // The one-shot encryption and decryption allocate nothing once
             // the thread holds the key's schedule; the MAC still does.
             char Hex[17];
             const tarquel_status S =
                 tarquel_mac_value_hex("some value", 10, kKey.data(), kKey.size(), kIV.data(), kIV.size(), Hex);
             FailNew = false;
             return S;
         },
         TARQUEL_E_NO_MEMORY, "Tarquel: Out of memory"},
    };
    for (const ValueCase& C : Values) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Call(), C.Status);
        // Every one-shot or helper call that fails leaves its message in the calling thread, not
        // in a handle.
        EXPECT_EQ(std::string(tarquel_last_error()), C.Message);
    }
    EXPECT_EQ(EncryptValue("x", TARQUEL_ECB, 0).Status, TARQUEL_OK);
    // A successful one-shot call clears the thread's message.
    EXPECT_STREQ(tarquel_last_error(), "");
}

// The lax flag is the component's own rule: a wrong key gives what the
// component gives, without an error.
TEST(CInterface, LaxPaddingIsTheComponentsRule) {
    for (TCipherMode Mode : testutil::kAllModes) {
        for (std::size_t N : kLengths) {
            const std::string Plain = Str(testutil::RandomBytes(N));
            const std::string Ct = Oracle(true, Mode, false, true, Plain);
            TTarquel T;
            T.SetCipherMode(Mode);
            T.SetStringMode(smNormal);
            T.InitialiseString("other key");
            T.LoadIVString(kIV);
            // With the lax flag, a wrong key returns whatever the component returns under its
            // default padding setting, with TARQUEL_OK.
            const TOut Got = DecryptValue(Ct, CMode(Mode), TARQUEL_LAX_PADDING, "other key");
            ASSERT_EQ(Got.Status, TARQUEL_OK);
            EXPECT_EQ(Got.Data, T.DecryptString(Ct));
        }
    }
}

// A buffer too small, or a size query with no buffer, says how much is
// needed and moves nothing: the next call with room gives the bytes that a
// first call would have given.
TEST(CInterface, TooSmallBufferLeavesTheChainAlone) {
    THandle H(TARQUEL_CBC, TARQUEL_TEXT), Fresh(TARQUEL_CBC, TARQUEL_TEXT);
    const std::string Plain = "twenty bytes of text";
    // Want comes from a separate handle, so it is the first output of a chain that starts at the
    // IV.
    const std::string Want = Fresh.Encrypt(Plain).Data;
    // Capacity 0 with a null buffer is a size query; Want.size() - 1 is one byte short.
    for (size_t Cap : {size_t(0), Want.size() - 1}) {
        std::string Out(Cap, '?');
        size_t Len = Cap;
        EXPECT_EQ(tarquel_encrypt_string(H.C, Plain.data(), Plain.size(), Cap ? Out.data() : nullptr, &Len),
                  TARQUEL_E_BUFFER_TOO_SMALL);
        // The call reports the size needed in Len and writes nothing into Out.
        EXPECT_EQ(Len, Want.size());
        EXPECT_EQ(Out, std::string(Cap, '?'));
    }
    // H still gives the first-call output, so the failed calls did not advance its chain.
    EXPECT_EQ(H.Encrypt(Plain).Data, Want);

    ASSERT_EQ(tarquel_set_iv(H.C, kIV.data(), kIV.size()), TARQUEL_OK);
    size_t Len = 5;
    char Out[5];
    EXPECT_EQ(tarquel_decrypt_string(H.C, Want.data(), Want.size(), Out, &Len), TARQUEL_E_BUFFER_TOO_SMALL);
    // For decryption, the reported size is the upper bound from tarquel_decrypted_max_size, not
    // the exact plaintext length.
    EXPECT_EQ(Len, tarquel_decrypted_max_size(Want.size(), TARQUEL_TEXT));
    EXPECT_EQ(H.Decrypt(Want).Data, Plain);
}

// Sizes: the lengths the component produces, the published table for the
// printable form, and no overflow at the top of size_t.
TEST(CInterface, SizeHelpers) {
    // Text size is the padded length at 6 bits per character, rounded up: 16 bytes pad to 24, and
    // 24 bytes need 32 characters.
    const std::pair<size_t, size_t> kText[] = {{1, 11}, {7, 11}, {8, 22}, {15, 22}, {16, 32}, {24, 43}, {40, 64}};
    for (auto [N, Chars] : kText) EXPECT_EQ(tarquel_encrypted_size(N, TARQUEL_TEXT), Chars) << N;
    for (size_t N = 0; N < 40; ++N) {
        const std::string S(N, 'a');
        EXPECT_EQ(tarquel_encrypted_size(N, TARQUEL_RAW), Oracle(true, ECB, false, true, S).size());
        TTarquel T;
        EXPECT_EQ(tarquel_encoded_size(N), T.EncodeString(S).size());
        // decoded_size(N) must equal the length produced by decoding N characters.
        EXPECT_EQ(tarquel_decoded_size(N), T.DecodeString(std::string(N, 'M')).size());
    }
    // Sizes that would overflow saturate to SIZE_MAX instead of wrapping.
    EXPECT_EQ(tarquel_encrypted_size(SIZE_MAX - 3, TARQUEL_RAW), SIZE_MAX);
    EXPECT_EQ(tarquel_encrypted_size(SIZE_MAX / 4 * 3 + 64, TARQUEL_TEXT), SIZE_MAX);
    EXPECT_EQ(tarquel_encoded_size(SIZE_MAX), SIZE_MAX);
}

// Printable text: the published examples both ways.
TEST(CInterface, EncodeDecode) {
    const std::pair<std::string, std::string> kCases[] = {
        {"abc", "MK7X"}, {"ab", "MK6"}, {"a", "ME"}, {"abcd", "MK7XN+"}, {"", ""}, {std::string(3, '\0'), "++++"}};
    for (const auto& [Bin, Text] : kCases) {
        char Out[16];
        size_t Len = sizeof Out;
        ASSERT_EQ(tarquel_encode(Bin.data(), Bin.size(), Out, &Len), TARQUEL_OK);
        EXPECT_EQ(std::string(Out, Len), Text);
        Len = sizeof Out;
        ASSERT_EQ(tarquel_decode(Text.data(), Text.size(), Out, &Len), TARQUEL_OK);
        EXPECT_EQ(std::string(Out, Len), Bin);
    }
}

// Blocks and the caller's buffer against OpenSSL's Blowfish; the CBC-MAC is
// the last ciphertext block, from a handle and from the one-shot call.
TEST(CInterface, BlocksBuffersAndMacAgainstOpenSsl) {
    const Bytes Key(kKey.begin(), kKey.end());
    for (TCipherMode Mode : testutil::kAllModes) {
        SCOPED_TRACE(testutil::ModeName(Mode));
        THandle H(CMode(Mode), TARQUEL_RAW);
        const Bytes Plain = testutil::RandomBytes(4104);
        Bytes Buf = Plain;
        ASSERT_EQ(tarquel_encrypt_buffer(H.C, Buf.data(), Buf.size()), TARQUEL_OK);
        Bytes IV(8, 0);
        std::copy(kIV.begin(), kIV.end(), IV.begin());
        // The reference starts from kIV padded with zeros to 8 bytes; kIV already fills all 8.
        const Bytes Want = testutil::OpenSslCrypt(Mode, Key, IV, Plain, true);
        EXPECT_EQ(testutil::ToHex(Buf), testutil::ToHex(Want));
        std::uint8_t Block[8];
        ASSERT_EQ(tarquel_encrypt_block(H.C, Plain.data(), Block), TARQUEL_OK);
        // Next is computed from IV as the first reference call left it, so the handle's register
        // and the reference must continue the same chain.
        const Bytes Next = testutil::OpenSslCrypt(Mode, Key, IV, Bytes(Plain.begin(), Plain.begin() + 8), true);
        EXPECT_EQ(testutil::ToHex(Block, 8), testutil::ToHex(Next));

        // The IV is reloaded so decryption starts from the same register the encryption did.
        ASSERT_EQ(tarquel_set_iv(H.C, kIV.data(), kIV.size()), TARQUEL_OK);
        ASSERT_EQ(tarquel_decrypt_buffer(H.C, Buf.data(), Buf.size()), TARQUEL_OK);
        EXPECT_EQ(Buf, Plain);
        ASSERT_EQ(tarquel_decrypt_block(H.C, Block, Block), TARQUEL_OK);
        EXPECT_EQ(testutil::ToHex(Block, 8), testutil::ToHex(Plain.data(), 8));
    }
    for (std::size_t N : kLengths) {
        const std::string Plain = Str(testutil::RandomBytes(N));
        const std::string Ct = Oracle(true, CBC, false, true, Plain);
        // An empty value gives the IV as its code; otherwise the code is the last 8 bytes of the
        // padded CBC ciphertext.
        const std::string Last = N == 0 ? kIV : Ct.substr(Ct.size() - 8);
        std::uint8_t Mac[8];
        char Hex[17];
        ASSERT_EQ(tarquel_mac_value(Plain.data(), N, kKey.data(), kKey.size(), kIV.data(), kIV.size(), Mac),
                  TARQUEL_OK);
        EXPECT_EQ(testutil::ToHex(Mac, 8), testutil::ToHex(Last));
        ASSERT_EQ(tarquel_mac_value_hex(Plain.data(), N, kKey.data(), kKey.size(), kIV.data(), kIV.size(), Hex),
                  TARQUEL_OK);
        TTarquel T;
        T.SetCipherMode(CBC);
        T.InitialiseString(kKey);
        T.LoadIVString(kIV);
        T.EncryptString(Plain);
        std::string Want;
        T.CBCMACString(Want);
        EXPECT_EQ(std::string(Hex), Want);
        THandle H(TARQUEL_CBC, TARQUEL_RAW);
        // After encrypting the same value, the handle's hex code must equal the component's.
        H.Encrypt(Plain);
        char HandleHex[17];
        ASSERT_EQ(tarquel_mac_hex(H.C, HandleHex), TARQUEL_OK);
        EXPECT_EQ(std::string(HandleHex), Want);
    }
}

// Files through a handle equal the component's files, and decrypt back.
TEST(CInterface, FilesEqualTheComponent) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(10000);
    testutil::WriteFile(Dir / "plain", Plain);
    THandle H(TARQUEL_CFB, TARQUEL_RAW);
    ASSERT_EQ(tarquel_encrypt_file(H.C, (Dir / "plain").c_str(), (Dir / "c").c_str()), TARQUEL_OK);
    TTarquel T;
    T.SetCipherMode(CFB);
    T.InitialiseString(kKey);
    T.LoadIVString(kIV);
    T.EncryptFile(Dir / "plain", Dir / "want");
    EXPECT_EQ(testutil::ReadFile(Dir / "c"), testutil::ReadFile(Dir / "want"));
    // The IV is reloaded so the handle decrypts from the start of the chain used to encrypt.
    ASSERT_EQ(tarquel_set_iv(H.C, kIV.data(), kIV.size()), TARQUEL_OK);
    ASSERT_EQ(tarquel_decrypt_file(H.C, (Dir / "c").c_str(), (Dir / "back").c_str()), TARQUEL_OK);
    EXPECT_EQ(testutil::ReadFile(Dir / "back"), Plain);
}

// The one-shot message belongs to the calling thread: a failing thread and
// a succeeding one each read their own.
TEST(CInterface, LastErrorIsPerThread) {
    std::string Failing, Succeeding;
    std::atomic<int> Ready{0};
    // A barrier: A fails before it, and B succeeds only after both threads have arrived. If the
    // message were shared, A would then read B's empty one.
    auto Wait = [&] {
        ++Ready;
        while (Ready.load() < 2) std::this_thread::yield();
    };
    std::thread A([&] {
        EXPECT_EQ(EncryptValue("x", TARQUEL_CBC, 0, "").Status, TARQUEL_E_KEY);
        Wait();
        Failing = tarquel_last_error();
    });
    std::thread B([&] {
        Wait();
        EXPECT_EQ(EncryptValue("x", TARQUEL_CBC, 0).Status, TARQUEL_OK);
        Succeeding = tarquel_last_error();
    });
    A.join();
    B.join();
    EXPECT_EQ(Failing, "Tarquel: Key must be between 1 and 56 bytes");
    EXPECT_EQ(Succeeding, "");
}

// Allocation failure when creating a handle gives NULL, not an exception.
TEST(CInterface, NewReturnsNullWhenMemoryRunsOut) {
    FailNew = true;
    tarquel_ctx* C = tarquel_new();
    FailNew = false;
    // tarquel_new catches the bad_alloc and returns null instead of throwing.
    EXPECT_EQ(C, nullptr);
    // tarquel_free is expected to accept the null that tarquel_new returned.
    tarquel_free(C);
}
