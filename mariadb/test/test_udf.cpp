// The MariaDB functions called as the server calls them, in this process:
// the built module loaded with dlopen, its entry points found by name, the
// arguments laid out as UDF_ARGS. The server's own calls the module looks
// up (raising an error, the current account) are defined here, so that the
// messages raised and the accounts can be checked. Oracle: OpenSSL's
// Blowfish on random data.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <mysql.h>

#include "TestUtil.h"

using testutil::Bytes;

// ---- the server's side ----

namespace {
// Every message the module raises through my_message is stored here in order, so the tests compare
// the whole list, including how many there were.
std::vector<std::string> Raised;
// User is what thd_priv_user reports as the current account; HasThd false makes _current_thd give
// null, the case where the server does not tell the user.
std::string User = "root";
bool HasThd = true;
// FakeThd only lends _current_thd a non-null address; its value is never read.
int FakeThd;
} // namespace

extern "C" {
// These three carry the names that server.c looks up with dlsym(RTLD_DEFAULT, ...), so the loaded
// module calls them in place of a server's.
__attribute__((visibility("default"))) void my_message(unsigned int, const char* Text, unsigned long) {
    Raised.emplace_back(Text);
}
__attribute__((visibility("default"))) void* _current_thd() {
    return HasThd ? &FakeThd : nullptr;
}
// An empty User reports length 0, which may_use in keys.c never matches against a role.
__attribute__((visibility("default"))) const char* thd_priv_user(void*, std::size_t* Len) {
    *Len = User.size();
    return User.c_str();
}
}

namespace {

using InitFn = my_bool (*)(UDF_INIT*, UDF_ARGS*, char*);
using DeinitFn = void (*)(UDF_INIT*);
using RowFn = char* (*)(UDF_INIT*, UDF_ARGS*, char*, unsigned long*, char*, char*);

void* Module() {
    // The module is opened once per process and kept for all tests; RTLD_NOW resolves its symbols
    // at load. A failed open gives null, which SetUp asserts against.
    static void* Handle = dlopen(TARQUEL_MARIADB_MODULE, RTLD_NOW | RTLD_LOCAL);
    return Handle;
}

/// An argument: bytes, or SQL NULL.
using Arg = std::optional<std::string>;

std::string Str(const Bytes& B) {
    return testutil::AsString(B);
}

/// One function of the module for one statement: init, rows, deinit.
class TCall {
public:
    // NAME_init, NAME and NAME_deinit are looked up by name, and init runs at construction with
    // InitArgs laid out as UDF_ARGS.
    TCall(const std::string& Name, std::vector<Arg> InitArgs) : Args(std::move(InitArgs)) {
        Init = reinterpret_cast<InitFn>(dlsym(Module(), (Name + "_init").c_str()));
        Row = reinterpret_cast<RowFn>(dlsym(Module(), Name.c_str()));
        Deinit = reinterpret_cast<DeinitFn>(dlsym(Module(), (Name + "_deinit").c_str()));
        EXPECT_TRUE(Init && Row && Deinit) << Name;
        Layout(Args);
        // The buffer starts empty, so InitMessage is "" when init writes no message.
        char Message[MYSQL_ERRMSG_SIZE] = "";
        // A nonzero return from init means refused; Failed then keeps the destructor from calling
        // deinit.
        Failed = Init(&Udf, &A, Message) != 0;
        InitMessage = Message;
    }
    ~TCall() {
        if (!Failed) Deinit(&Udf);
    }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

    /// One row: the value, or nullopt for NULL; `Error` tells whether the
    /// module reported an error.
    std::optional<std::string> Run(std::vector<Arg> RowArgs, bool* Error = nullptr) {
        // The row's arguments are moved into the member first, and Layout then points UDF_ARGS
        // into those strings, so the pointers stay valid while the row function runs.
        Args = std::move(RowArgs);
        Layout(Args);
        // Result is the 255-byte buffer handed to the row function, which it may write into and
        // return.
        char Result[255];
        unsigned long Length = 0;
        char IsNull = 0, Err = 0;
        char* Out = Row(&Udf, &A, Result, &Length, &IsNull, &Err);
        if (Error != nullptr) *Error = Err != 0;
        // An SQL NULL, the error flag and a null pointer all give nullopt, so only Error tells a
        // raised error from a plain NULL.
        if (IsNull || Err || Out == nullptr) return std::nullopt;
        return std::string(Out, Length);
    }

    bool Failed = false;
    std::string InitMessage;
    UDF_INIT Udf{};

private:
    // Each argument is typed STRING_RESULT and marked maybe_null. An SQL NULL becomes a null
    // pointer with length 0.
    void Layout(const std::vector<Arg>& V) {
        Types.assign(V.size(), STRING_RESULT);
        Ptrs.clear();
        Lengths.clear();
        MaybeNull.assign(V.size(), 1);
        for (const Arg& X : V) {
            Ptrs.push_back(X ? const_cast<char*>(X->data()) : nullptr);
            Lengths.push_back(X ? X->size() : 0);
        }
        A.arg_count = static_cast<unsigned>(V.size());
        A.arg_type = Types.data();
        A.args = Ptrs.data();
        A.lengths = Lengths.data();
        A.maybe_null = MaybeNull.data();
    }
    // Args owns the bytes that Ptrs points at; replacing Args without calling Layout again would
    // leave A pointing at freed strings.
    std::vector<Arg> Args;
    std::vector<Item_result> Types;
    std::vector<char*> Ptrs;
    std::vector<unsigned long> Lengths;
    std::vector<char> MaybeNull;
    UDF_ARGS A{};
    InitFn Init = nullptr;
    RowFn Row = nullptr;
    DeinitFn Deinit = nullptr;
};

class MariaDbUdf : public ::testing::Test {
protected:
    // The shared server state is reset, so each test starts as root with a thread present and
    // nothing raised.
    void SetUp() override {
        ASSERT_NE(Module(), nullptr) << dlerror();
        Raised.clear();
        User = "root";
        HasThd = true;
    }
};

// The names are indexed by the same M as testutil::kAllModes, so the mode named in SQL and the
// oracle's mode agree.
const char* const kModes[] = {"ecb", "cbc", "cfb", "ofb"};

// Rows of random keys, IVs, data and modes through one call site each:
// the handle kept from row to row must follow each row's key and IV.
TEST_F(MariaDbUdf, RandomRowsMatchOpenSsl) {
    // The init arguments only shape the call; each row brings the real values. Each call is kept
    // across all rows, so its state must follow every row's key and IV.
    TCall Enc("tarquel_encrypt_raw", {"", "k", "iv", "cbc"});
    TCall Dec("tarquel_decrypt_raw", {"", "k", "iv", "cbc", "strict"});
    TCall EncText("tarquel_encrypt", {"", "k", "iv", "cbc"});
    TCall DecText("tarquel_decrypt", {"", "k", "iv", "cbc"});
    Bytes Key = testutil::RandomBytes(16), IV = testutil::RandomBytes(8);
    for (int Row = 0; Row < 400; ++Row) {
        // The key changes every third row and the IV every second row. Row 2 therefore gets a new
        // IV with the old key, and row 3 a new key with the old IV.
        if (Row % 3 == 0) Key = testutil::RandomBytes(testutil::RandomSize(1, 56));
        if (Row % 2 == 0) IV = testutil::RandomBytes(8);
        const int M = static_cast<int>(testutil::RandomSize(0, 3));
        const Bytes Plain = testutil::RandomBytes(testutil::RandomSize(0, 300));
        Bytes Chain = IV;
        // An empty plaintext must give an empty ciphertext; otherwise the oracle encrypts the
        // padded plaintext.
        const Bytes Expected =
            Plain.empty() ? Bytes{}
                          : testutil::OpenSslCrypt(testutil::kAllModes[M], Key, Chain, testutil::Pad(Plain), true);
        SCOPED_TRACE(std::string(kModes[M]) + " row " + std::to_string(Row));
        const std::vector<Arg> Args = {Str(Plain), Str(Key), Str(IV), std::string(kModes[M])};
        const auto Raw = Enc.Run(Args);
        ASSERT_TRUE(Raw.has_value());
        EXPECT_EQ(*Raw, Str(Expected));
        // The row passes "STRICT" in capitals, where init had "strict".
        EXPECT_EQ(Dec.Run({*Raw, Str(Key), Str(IV), std::string(kModes[M]), std::string("STRICT")}), Str(Plain));
        const auto Text = EncText.Run(Args);
        ASSERT_TRUE(Text.has_value());
        EXPECT_EQ(DecText.Run({*Text, Str(Key), Str(IV), std::string(kModes[M])}), Str(Plain));
    }
    // No row may have raised anything.
    EXPECT_TRUE(Raised.empty());
}

// Failures raise the component's message once and give NULL; the try
// forms give NULL for a bad value without raising.
TEST_F(MariaDbUdf, FailuresRaiseTheComponentsMessage) {
    // A null Message means the row must give NULL without raising.
    struct Case {
        const char* Func;
        std::vector<Arg> Args;
        const char* Message; // nullptr: NULL without an error
    };
    // Nine bytes, which is not a multiple of the 8-byte block.
    const std::string Ct9 = "123456789";
    const Case Cases[] = {
        {"tarquel_decrypt_raw", {Ct9, "key", "iv"}, "Tarquel: Input not valid - length not a multiple of 8"},
        {"tarquel_try_decrypt_raw", {Ct9, "key", "iv"}, nullptr},
        {"tarquel_decrypt", {"MK7X==MK7X==", "key", "iv"}, "Tarquel: Error converting from Base64 - invalid character"},
        {"tarquel_try_decrypt", {"MK7X==MK7X==", "key", "iv"}, nullptr},
        {"tarquel_decrypt", {"MK7X", "key", "iv"}, "Tarquel: Input not valid - too short"},
        {"tarquel_encrypt", {"x", std::nullopt, "iv"}, "Tarquel: Key not set"},
        {"tarquel_encrypt", {"x", "", "iv"}, "Tarquel: Key must be between 1 and 56 bytes"},
        {"tarquel_encrypt", {"x", std::string(57, 'k'), "iv"}, "Tarquel: Key must be between 1 and 56 bytes"},
        {"tarquel_try_decrypt", {"MK7X", std::string(57, 'k'), "iv"}, "Tarquel: Key must be between 1 and 56 bytes"},
        {"tarquel_encrypt", {"x", "key", std::nullopt}, "Tarquel: IV not set"},
        {"tarquel_encrypt",
         {"x", "key", "iv", "xts"},
         "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"},
        {"tarquel_encrypt",
         {"x", "key", "iv", std::nullopt},
         "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"},
        {"tarquel_decrypt", {"x", "key", "iv", "cbc", "loose"}, "Tarquel: Unknown padding - use 'strict' or 'lax'"},
        {"tarquel_decode", {"MK7X=="}, "Tarquel: Error converting from Base64 - invalid character"},
        {"tarquel_key", {"two words"}, "Tarquel: Key name must be 1 to 63 letters, digits, '_', '-' or '.'"},
        {"tarquel_mac", {"x", "key"}, "Tarquel: IV not set"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Func) + " " + (C.Message ? C.Message : "NULL"));
        Raised.clear();
        // The same arguments go to init and to the row, and init must pass: every failure here
        // comes at row time.
        TCall Call(C.Func, C.Args);
        ASSERT_FALSE(Call.Failed) << Call.InitMessage;
        bool Error = false;
        EXPECT_EQ(Call.Run(C.Args, &Error), std::nullopt);
        EXPECT_EQ(Error, C.Message != nullptr);
        // A failing row raises exactly one message, and a try form raises none.
        EXPECT_EQ(Raised, C.Message ? std::vector<std::string>{C.Message} : std::vector<std::string>{});
    }
}

// A wrong key: strict padding refuses it (but for about one value in 256),
// the text form refuses what is not UTF-8, lax padding gives bytes.
TEST_F(MariaDbUdf, WrongKeyAndText) {
    TCall Enc("tarquel_encrypt", {"", "k", "iv"});
    const auto Ct = Enc.Run({std::string("Grüße, 日本語"), std::string("right key"), std::string("initvect")});
    ASSERT_TRUE(Ct);
    TCall Text("tarquel_decrypt_text", {"", "k", "iv"});
    EXPECT_EQ(Text.Run({*Ct, std::string("right key"), std::string("initvect")}), "Grüße, 日本語");
    // "caf\xe9" is not well-formed UTF-8 (0xE9 is not followed by continuation bytes), so the text
    // form must refuse it after decrypting.
    const auto Latin = Enc.Run({std::string("caf\xe9"), std::string("right key"), std::string("initvect")});
    Raised.clear();
    EXPECT_EQ(Text.Run({*Latin, std::string("right key"), std::string("initvect")}), std::nullopt);
    EXPECT_EQ(Raised,
              std::vector<std::string>{"Tarquel: decrypted value is not valid text in the connection character set "
                                       "(utf8mb4)"});
    TCall TryText("tarquel_try_decrypt_text", {"", "k", "iv"});
    EXPECT_EQ(TryText.Run({*Latin, std::string("right key"), std::string("initvect")}), std::nullopt);
    TCall Bin("tarquel_decrypt", {"", "k", "iv"});
    // The binary form returns the same decrypted bytes unchanged.
    EXPECT_EQ(Bin.Run({*Latin, std::string("right key"), std::string("initvect")}), "caf\xe9");

    TCall Lax("tarquel_decrypt", {"", "k", "iv", "cbc", "lax"});
    int Refused = 0;
    // Strict padding accepts a wrong key's output only when the last byte happens to form valid
    // padding. With 64 wrong keys that leaves room for 8 chance passes, while lax padding must
    // always give a value.
    for (int I = 0; I < 64; ++I) {
        const std::string Wrong = "wrong key " + std::to_string(I);
        bool Error = false;
        // Only a NULL that came with an error counts as a refusal.
        if (!Bin.Run({*Ct, Wrong, std::string("initvect")}, &Error)) Refused += Error;
        EXPECT_TRUE(Lax.Run({*Ct, Wrong, std::string("initvect"), std::string("cbc"), std::string("lax")}));
    }
    EXPECT_GE(Refused, 56);
}

// Any bytes at all: a value or NULL with a message, never a crash (the
// sanitizer build runs this too).
TEST_F(MariaDbUdf, GarbageNeverCrashes) {
    const char* const Funcs[] = {"tarquel_decrypt",     "tarquel_decrypt_raw", "tarquel_decrypt_text",
                                 "tarquel_try_decrypt", "tarquel_mac",         "tarquel_encrypt"};
    for (const char* F : Funcs) {
        TCall Call(F, {"", "k", "iv"});
        for (int I = 0; I < 300; ++I) {
            const Bytes Data = testutil::RandomBytes(testutil::RandomSize(0, 200));
            // Key lengths 0 to 60 and IV lengths 0 to 20 include lengths outside what the
            // functions accept.
            const Bytes Key = testutil::RandomBytes(testutil::RandomSize(0, 60));
            const Bytes IV = testutil::RandomBytes(testutil::RandomSize(0, 20));
            Raised.clear();
            bool Error = false;
            const auto R = Call.Run({Str(Data), Str(Key), Str(IV)}, &Error);
            // The error flag must agree with whether a message was raised, and a returned value
            // must come with no message.
            EXPECT_EQ(Error, !Raised.empty());
            if (R) {
                EXPECT_TRUE(Raised.empty());
            }
        }
    }
    TCall Decode("tarquel_decode", {""});
    // Decoding random bytes is only required not to crash; the results are not checked.
    for (int I = 0; I < 300; ++I) Decode.Run({Str(testutil::RandomBytes(testutil::RandomSize(0, 100)))});
}

TEST_F(MariaDbUdf, WrongArgumentCountRefusedAtInit) {
    // With too few arguments init refuses and gives the usage text; tarquel_mac with four
    // arguments and tarquel_key with none are refused as well.
    TCall Few("tarquel_encrypt", {"x"});
    EXPECT_TRUE(Few.Failed);
    EXPECT_EQ(Few.InitMessage, "Tarquel: usage tarquel_encrypt(plain, key, iv [, mode])");
    TCall Many("tarquel_mac", {"x", "k", "iv", "cbc"});
    EXPECT_TRUE(Many.Failed);
    TCall Key("tarquel_key", {});
    EXPECT_TRUE(Key.Failed);
}

// Keys by name from TARQUEL_KEY_FILE, with the accounts the server tells.
TEST_F(MariaDbUdf, NamedKeysAndAccounts) {
    char Dir[] = "/tmp/tarquel-udf-XXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Path = std::string(Dir) + "/tarquel.keys";
    {
        std::ofstream F(Path);
        // Each line has a name, a mode, the key in hex, the IV in hex or "-", then PUBLIC or a
        // comma-separated role list.
        F << "open cbc " << testutil::ToHex(std::string("open key")) << " " << testutil::ToHex(std::string("openIV!!"))
          << " PUBLIC\n";
        F << "closed ecb " << testutil::ToHex(std::string("closed key")) << " - reader,migrator\n";
    }
    chmod(Path.c_str(), 0600);
    setenv("TARQUEL_KEY_FILE", Path.c_str(), 1);

    // tarquel_key gives a reference even for a name not in the file, so an unknown name is caught
    // only when the reference is used.
    TCall KeyRef("tarquel_key", {"open"});
    const auto Open = KeyRef.Run({std::string("open")});
    const auto Closed = KeyRef.Run({std::string("closed")});
    const auto Unknown = KeyRef.Run({std::string("nope")});
    ASSERT_TRUE(Open && Closed && Unknown);
    // The reference must not carry the key's bytes.
    EXPECT_EQ(Open->find("open key"), std::string::npos);

    TCall ByValue("tarquel_encrypt_raw", {"", "k", "iv", "cbc"});
    // With only data and a key reference, the key's own mode and IV apply, so the result must
    // equal passing the key, IV and mode directly.
    TCall ByName("tarquel_encrypt_raw", {"", "k"});
    EXPECT_EQ(ByName.Run({std::string("data"), *Open}),
              ByValue.Run({std::string("data"), std::string("open key"), std::string("openIV!!"), std::string("cbc")}));
    // "reader" is in the closed key's role list, so the ECB key (no IV) may be used.
    User = "reader";
    EXPECT_EQ(ByName.Run({std::string("data"), *Closed}),
              ByValue.Run({std::string("data"), std::string("closed key"), std::nullopt, std::string("ecb")}));

    struct Refusal {
        std::string User;
        bool HasThd;
        Arg Key;
        const char* Message;
    };
    // The user must match a role in full: "reade" and an empty user are denied, and without a
    // thread the no-user message is raised instead.
    const Refusal Refusals[] = {
        {"outsider", true, Closed, "Tarquel: Permission denied for key \"closed\""},
        {"", true, Closed, "Tarquel: Permission denied for key \"closed\""},
        {"reade", true, Closed, "Tarquel: Permission denied for key \"closed\""},
        {"root", false, Closed, "Tarquel: The server does not tell the current user - only PUBLIC keys can be used"},
        {"root", true, Unknown, "Tarquel: Unknown key \"nope\""},
    };
    for (const Refusal& R : Refusals) {
        SCOPED_TRACE(R.Message);
        User = R.User;
        HasThd = R.HasThd;
        Raised.clear();
        // Each case starts a new call, so the key file is read again and the permission is checked
        // anew under that case's account.
        TCall Call("tarquel_decrypt", {"", "k"});
        // Only the key's refusal is raised; nothing is said about the data.
        EXPECT_EQ(Call.Run({std::string("MK7XMK7XMK7"), R.Key}), std::nullopt);
        EXPECT_EQ(Raised, std::vector<std::string>{R.Message});
    }
    HasThd = true;
    // A file others may read is refused.
    chmod(Path.c_str(), 0644);
    Raised.clear();
    TCall Again("tarquel_encrypt", {"", "k"});
    // The new call reads the file again and now refuses it for its mode bits.
    EXPECT_EQ(Again.Run({std::string("x"), *Open}), std::nullopt);
    EXPECT_EQ(Raised, std::vector<std::string>{"Tarquel: Key file refused - group or other users have access"});
    // The environment variable and the scratch file and directory are removed, so later tests do
    // not see this key file.
    unsetenv("TARQUEL_KEY_FILE");
    unlink(Path.c_str());
    rmdir(Dir);
}

} // namespace
