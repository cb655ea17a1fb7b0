// Named-key files (tarquel_keyring.h): the line syntax and its line-numbered
// refusals, the file owner and permission checks on real files, and the
// keyring's handles against OpenSSL's Blowfish on random data.
#include "TestUtil.h"

#include <tarquel_keyring.h>

#include <Tarquel/TarquelErrors.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testutil;
namespace fs = std::filesystem;

// Lets a Ring own a parsed keyring, so tarquel_keyring_free runs on every way out of a test,
// including a failed ASSERT that returns early.
struct RingDeleter {
    void operator()(tarquel_keyring* R) const { tarquel_keyring_free(R); }
};
using Ring = std::unique_ptr<tarquel_keyring, RingDeleter>;

// Reused by the bad-line cases, which search each error message for the first eight of these
// digits to show that no key material is echoed back.
constexpr char kKeyHex[] = "5365637265742d4b65792d3432"; // 13 bytes
// Sixteen hex digits give eight bytes, the same IV size the handle tests draw with RandomBytes(8).
constexpr char kIVHex[] = "0102030405060708";

// Parses Text into an owned Ring and reports the status through St when the caller asks for it.
Ring Parse(const std::string& Text, tarquel_status* St = nullptr) {
    // Seeded with a non-null value so the check below proves that a failed parse writes nullptr
    // itself, rather than leaving the caller's pointer untouched.
    tarquel_keyring* R = reinterpret_cast<tarquel_keyring*>(1);
    const tarquel_status S = tarquel_keyring_parse(Text.data(), Text.size(), &R);
    if (St != nullptr) *St = S;
    if (S != TARQUEL_OK) {
        EXPECT_EQ(R, nullptr);
    }
    // On failure R is nullptr, so the Ring owns nothing; on success it takes the keyring.
    return Ring(R);
}

// Builds the exact text of a refused line: the KeyFileLine prefix, the line number, " - ", then
// the reason. For example, LineError(4, KeyFileFields) gives the prefix followed by "4 - " and the
// fields reason.
std::string LineError(int Line, const char* Reason) {
    return std::string(tarquel::msg::KeyFileLine) + std::to_string(Line) + " - " + Reason;
}

// One text covers every accepted form: comment, empty and whitespace-only lines; an indented
// comment; CRLF; runs of spaces or tabs between fields; upper-case modes; "-" for no IV; PUBLIC in
// any case with no roles; and a last line with no newline.
TEST(KeyFile, ParsesKeysRolesModesAndComments) {
    const std::string Text = std::string("# comment\n\n   \t\n") + "legacy  cbc " + kKeyHex + " " + kIVHex +
                             " app_reader,app_writer\r\n" + "\t# indented comment\n" + "archive ECB 00ff - PUBLIC\n" +
                             "v2.key-1\tOFB\t" + kKeyHex + "\t" + kIVHex + "\tpublic"; // no final newline
    tarquel_status St;
    Ring R = Parse(Text, &St);
    ASSERT_EQ(St, TARQUEL_OK) << tarquel_last_error();
    // Only the three key lines count, so comments and blank lines add no entries.
    ASSERT_EQ(tarquel_keyring_size(R.get()), 3u);

    const tarquel_named_key* K = tarquel_keyring_entry(R.get(), 0);
    EXPECT_STREQ(K->name, "legacy");
    EXPECT_EQ(K->mode, TARQUEL_CBC);
    EXPECT_EQ(K->has_iv, 1);
    EXPECT_EQ(K->public_use, 0);
    ASSERT_EQ(K->role_count, 2u);
    EXPECT_STREQ(K->roles[0], "app_reader");
    EXPECT_STREQ(K->roles[1], "app_writer");

    K = tarquel_keyring_entry(R.get(), 1);
    EXPECT_STREQ(K->name, "archive");
    EXPECT_EQ(K->mode, TARQUEL_ECB);
    EXPECT_EQ(K->has_iv, 0);
    // PUBLIC sets public_use and leaves the role list empty rather than storing PUBLIC as a role.
    EXPECT_EQ(K->public_use, 1);
    EXPECT_EQ(K->role_count, 0u);

    K = tarquel_keyring_entry(R.get(), 2);
    EXPECT_STREQ(K->name, "v2.key-1");
    EXPECT_EQ(K->mode, TARQUEL_OFB);
    EXPECT_EQ(K->public_use, 1);

    // An index past the end gives nullptr, not an error status.
    EXPECT_EQ(tarquel_keyring_entry(R.get(), 3), nullptr);
    // Find returns the entry's index, or -1 for a prefix or a different case.
    EXPECT_EQ(tarquel_keyring_find(R.get(), "archive", 7), 1);
    EXPECT_EQ(tarquel_keyring_find(R.get(), "archiv", 6), -1);
    EXPECT_EQ(tarquel_keyring_find(R.get(), "Archive", 7), -1); // names are exact
}

// A text with only comments is a valid, empty keyring, not an error.
TEST(KeyFile, EmptyTextIsAnEmptyKeyring) {
    tarquel_status St;
    Ring R = Parse("# nothing yet\n", &St);
    ASSERT_EQ(St, TARQUEL_OK);
    EXPECT_EQ(tarquel_keyring_size(R.get()), 0u);
}

// Each bad line is refused by number, with no part of its content.
TEST(KeyFile, BadLinesAreNamedByNumberOnly) {
    const std::string Key = kKeyHex, IV = kIVHex;
    // Each case is one bad line and the reason expected for it. A name of 64 characters is one too
    // many, 114 hex digits make a key too long, 130 make the IV bad, "-" in a chaining mode lacks
    // an IV, PUBLIC cannot be mixed with roles, and the 12-byte case hides a NUL inside the key
    // digits that must fail as hex rather than end the line.
    const struct {
        std::string Line;
        const char* Reason;
    } Cases[] = {
        {"lonely", tarquel::msg::KeyFileFields},
        {"k cbc " + Key + " " + IV, tarquel::msg::KeyFileFields},
        {"k cbc " + Key + " " + IV + " r extra", tarquel::msg::KeyFileFields},
        {"bad/name cbc " + Key + " " + IV + " r", tarquel::msg::KeyFileName},
        {std::string(64, 'n') + " cbc " + Key + " " + IV + " r", tarquel::msg::KeyFileName},
        {"k xts " + Key + " " + IV + " r", tarquel::msg::KeyFileMode},
        {"k cbc 5365637g " + IV + " r", tarquel::msg::KeyFileKeyHex},
        {"k cbc 536 " + IV + " r", tarquel::msg::KeyFileKeyHex},
        {"k cbc " + std::string(114, 'a') + " " + IV + " r", tarquel::msg::KeyFileKeyLength},
        {"k cbc " + Key + " 01020z " + " r", tarquel::msg::KeyFileIVHex},
        {"k cbc " + Key + " " + std::string(130, '1') + " r", tarquel::msg::KeyFileIVHex},
        {"k cbc " + Key + " - r", tarquel::msg::KeyFileIVMissing},
        {"k cbc " + Key + " " + IV + " a,,b", tarquel::msg::KeyFileRoles},
        {"k cbc " + Key + " " + IV + " a,", tarquel::msg::KeyFileRoles},
        {"k cbc " + Key + " " + IV + " a,PUBLIC", tarquel::msg::KeyFileRoles},
        {"k cbc " + Key + " " + IV + " \"quoted\"", tarquel::msg::KeyFileRoles},
        {"legacy cbc " + Key + " " + IV + " r", tarquel::msg::KeyFileDuplicate},
        {std::string("k cbc 53\0"
                     "65 ",
                     12) +
             IV + " r",
         tarquel::msg::KeyFileKeyHex},
    };
    for (const auto& C : Cases) {
        const std::string Text = "# keys\nlegacy cbc " + Key + " " + IV + " r\n\n" + C.Line + "\n";
        tarquel_status St;
        Ring R = Parse(Text, &St);
        EXPECT_EQ(St, TARQUEL_E_KEY) << C.Line;
        const std::string Message = tarquel_last_error();
        // The exact comparison shows that the message holds only the line number and the reason.
        EXPECT_EQ(Message, LineError(4, C.Reason)) << C.Line;
        // These two checks show that neither key digits nor the earlier key's name reach the
        // message.
        EXPECT_EQ(Message.find(Key.substr(0, 8)), std::string::npos);
        EXPECT_EQ(Message.find("legacy"), std::string::npos);
    }
}

/// A key file in a fresh folder, removed afterwards.
class KeyFileOnDisk : public ::testing::Test {
protected:
    fs::path Dir;
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // pointer to a literal.
        char Tmpl[] = "/tmp/tarquel-keyring.XXXXXX";
        ASSERT_NE(::mkdtemp(Tmpl), nullptr);
        Dir = Tmpl;
    }
    void TearDown() override { fs::remove_all(Dir); }
    // Writes Text to Dir/keys and sets the mode after writing, so even a read-only mode leaves the
    // content in place.
    fs::path Write(const std::string& Text, mode_t Mode) {
        const fs::path P = Dir / "keys";
        // The old file is removed first because an earlier 0400 file could not be opened for
        // writing again. Removing it only needs the directory, which the test owns.
        fs::remove(P);
        // The temporary stream is flushed and closed at the end of this statement, before chmod
        // runs.
        std::ofstream(P, std::ios::binary) << Text;
        ::chmod(P.c_str(), Mode);
        return P;
    }
    // Reads a key file into R and returns the status; a failed read must leave Raw as nullptr.
    tarquel_status Read(const fs::path& P, Ring& R) {
        tarquel_keyring* Raw = nullptr;
        const tarquel_status St = tarquel_keyring_read(P.c_str(), &Raw);
        // reset frees whatever R held from an earlier call, so tests can reuse one Ring across
        // several reads.
        R.reset(Raw);
        if (St != TARQUEL_OK) {
            EXPECT_EQ(Raw, nullptr);
        }
        return St;
    }
};

TEST_F(KeyFileOnDisk, OwnerOnlyFileIsRead) {
    const std::string Text = std::string("legacy cbc ") + kKeyHex + " " + kIVHex + " PUBLIC\n";
    // 0400 comes after 0600 and relies on Write removing the earlier file.
    for (const mode_t M : {0600, 0400}) {
        Ring R;
        ASSERT_EQ(Read(Write(Text, M), R), TARQUEL_OK) << tarquel_last_error();
        EXPECT_EQ(tarquel_keyring_size(R.get()), 1u);
    }
}

// Any group or other bit is refused, whether read, write or execute. The missing path, a
// directory, an oversized file and another user's file each get their own message.
TEST_F(KeyFileOnDisk, RefusedFiles) {
    const std::string Text = std::string("legacy cbc ") + kKeyHex + " " + kIVHex + " PUBLIC\n";
    const struct {
        mode_t Mode;
        const char* Message;
    } Cases[] = {
        {0640, tarquel::msg::KeyFileOpenToOthers}, {0604, tarquel::msg::KeyFileOpenToOthers},
        {0620, tarquel::msg::KeyFileOpenToOthers}, {0601, tarquel::msg::KeyFileOpenToOthers},
        {0644, tarquel::msg::KeyFileOpenToOthers},
    };
    for (const auto& C : Cases) {
        Ring R;
        EXPECT_EQ(Read(Write(Text, C.Mode), R), TARQUEL_E_FILE);
        EXPECT_STREQ(tarquel_last_error(), C.Message) << std::oct << C.Mode;
    }
    Ring R;
    EXPECT_EQ(Read(Dir / "missing", R), TARQUEL_E_FILE);
    EXPECT_STREQ(tarquel_last_error(), tarquel::msg::KeyFileNotReadable);
    EXPECT_EQ(Read(Dir, R), TARQUEL_E_FILE);
    EXPECT_STREQ(tarquel_last_error(), tarquel::msg::KeyFileNotRegular);
    // The file is one byte over 1 << 20. It is refused on size alone, even though every line is a
    // comment.
    EXPECT_EQ(Read(Write(std::string((1 << 20) + 1, '#'), 0600), R), TARQUEL_E_FILE);
    EXPECT_STREQ(tarquel_last_error(), tarquel::msg::KeyFileTooLarge);
    // Only root can give a file to another user, so the owner check runs only as root.
    if (::geteuid() == 0) {
        // A file of another user is refused even to root.
        const fs::path P = Write(Text, 0600);
        ASSERT_EQ(::chown(P.c_str(), 65534, 65534), 0);
        EXPECT_EQ(Read(P, R), TARQUEL_E_FILE);
        EXPECT_STREQ(tarquel_last_error(), tarquel::msg::KeyFileNotOwned);
    }
    // A bad line in a good file: by number.
    EXPECT_EQ(Read(Write("\n\nk cbc zz 00 r\n", 0600), R), TARQUEL_E_KEY);
    // Both "zz" and "00" are bad, yet the key digits are reported, so the key field is checked
    // before the IV.
    EXPECT_EQ(std::string(tarquel_last_error()), LineError(3, tarquel::msg::KeyFileKeyHex));
}

TEST(KeyFile, NamesAndModes) {
    // Names allow letters, digits, '.', '-' and '_', and must be 1 to 63 bytes long; a null
    // pointer is simply invalid.
    EXPECT_EQ(tarquel_key_name_valid("legacy", 6), 1);
    EXPECT_EQ(tarquel_key_name_valid("a.b-c_9", 7), 1);
    EXPECT_EQ(tarquel_key_name_valid("", 0), 0);
    EXPECT_EQ(tarquel_key_name_valid("a b", 3), 0);
    EXPECT_EQ(tarquel_key_name_valid("a'b", 3), 0);
    EXPECT_EQ(tarquel_key_name_valid(std::string(63, 'x').c_str(), 63), 1);
    EXPECT_EQ(tarquel_key_name_valid(std::string(64, 'x').c_str(), 64), 0);
    EXPECT_EQ(tarquel_key_name_valid(nullptr, 3), 0);
    const char* Names[] = {"ecb", "cbc", "cfb", "ofb"};
    // Mode numbers 0 to 3 map to ecb, cbc, cfb and ofb in that order, in both directions.
    for (int M = 0; M < 4; ++M) {
        EXPECT_EQ(tarquel_mode_from_name(Names[M], 3), M);
        EXPECT_STREQ(tarquel_mode_name(M), Names[M]);
    }
    EXPECT_EQ(tarquel_mode_from_name("CfB", 3), TARQUEL_CFB);
    EXPECT_EQ(tarquel_mode_from_name("cbcx", 4), -1);
    EXPECT_STREQ(tarquel_mode_name(4), "");
}

/// Encrypts `Plain` raw through the keyring's handle.
Bytes EncryptThrough(tarquel_keyring* R, long Index, int Mode, const Bytes* IV, const Bytes& Plain,
                     tarquel_status* St = nullptr) {
    // A mode of -1 keeps the key's own mode, and a null IV keeps the key's own IV.
    tarquel_ctx* C = nullptr;
    tarquel_status S = tarquel_keyring_handle(R, static_cast<size_t>(Index), Mode, TARQUEL_RAW, 1,
                                              IV == nullptr ? nullptr : IV->data(), IV == nullptr ? 0 : IV->size(), &C);
    // The output has room for one extra block, matching the Pad(Plain) the oracle encrypts. Len
    // passes the capacity in and gets the written length back.
    Bytes Out(Plain.size() + 8);
    size_t Len = Out.size();
    if (S == TARQUEL_OK) {
        S = tarquel_encrypt_string(C, Plain.data(), Plain.size(), Out.data(), &Len);
        if (S != TARQUEL_OK) {
            // The only failure expected after a handle is made is a missing IV.
            EXPECT_STREQ(tarquel_errmsg(C), tarquel::msg::IVNotSet);
        }
    }
    if (St != nullptr) *St = S;
    // On failure the result is empty, so callers read the status through St.
    Out.resize(S == TARQUEL_OK ? Len : 0);
    return Out;
}

// The key's mode and IV unless others are given, equal to OpenSSL's
// Blowfish on random data, and every call restarting from the IV.
TEST(KeyFile, HandlesEqualOpenSsl) {
    // The key length is random between 1 and 56 bytes.
    const Bytes Key = RandomBytes(RandomSize(1, 56)), IV = RandomBytes(8), OtherIV = RandomBytes(8);
    // Entry 0 is a CFB key with an IV and PUBLIC; entry 1 is an ECB key with no IV.
    const std::string Text = "k cfb " + ToHex(Key) + " " + ToHex(IV) + " PUBLIC\nplain ecb " + ToHex(Key) + " - r\n";
    tarquel_status St;
    Ring R = Parse(Text, &St);
    ASSERT_EQ(St, TARQUEL_OK) << tarquel_last_error();

    // Two rounds on the same entries, each matched against a fresh OpenSSL run from the IV, show
    // that every handle restarts from the IV.
    for (int Round = 0; Round < 2; ++Round) {
        const Bytes Plain = RandomBytes(RandomSize(0, 200));
        // OpenSslCrypt advances Chain, so it is reset before each reference run.
        Bytes Chain = IV;
        EXPECT_EQ(EncryptThrough(R.get(), 0, -1, nullptr, Plain),
                  OpenSslCrypt(tarquel::CFB, Key, Chain, Pad(Plain), true));
        Chain = OtherIV;
        EXPECT_EQ(EncryptThrough(R.get(), 0, TARQUEL_CBC, &OtherIV, Plain),
                  OpenSslCrypt(tarquel::CBC, Key, Chain, Pad(Plain), true));
        Chain = IV;
        EXPECT_EQ(EncryptThrough(R.get(), 0, TARQUEL_OFB, nullptr, Plain),
                  OpenSslCrypt(tarquel::OFB, Key, Chain, Pad(Plain), true));
        Bytes None;
        EXPECT_EQ(EncryptThrough(R.get(), 1, -1, nullptr, Plain),
                  OpenSslCrypt(tarquel::ECB, Key, None, Pad(Plain), true));
    }
    // A key without IV in a chaining mode: refused, even after an IV was
    // given on an earlier call.
    const Bytes Plain = RandomBytes(16);
    // The first call supplies an IV; the second, without one, must still fail, because an IV given
    // earlier is not kept for the key.
    EncryptThrough(R.get(), 1, TARQUEL_CBC, &OtherIV, Plain);
    EncryptThrough(R.get(), 1, TARQUEL_CBC, nullptr, Plain, &St);
    EXPECT_EQ(St, TARQUEL_E_KEY);

    tarquel_ctx* C = nullptr;
    // Index 2 is past the end, the ring is null, and mode 7 is outside 0 to 3.
    EXPECT_EQ(tarquel_keyring_handle(R.get(), 2, -1, TARQUEL_RAW, 1, nullptr, 0, &C), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_keyring_handle(nullptr, 0, -1, TARQUEL_RAW, 1, nullptr, 0, &C), TARQUEL_E_ARGUMENT);
    EXPECT_EQ(tarquel_keyring_handle(R.get(), 0, 7, TARQUEL_RAW, 1, nullptr, 0, &C), TARQUEL_E_ARGUMENT);
}

} // namespace
