// The C interface's promise for files: an existing output is replaced only
// by a complete result. A wrong key, a cut input, a full disk and a process
// killed halfway each leave the old output byte for byte; an output that is
// the input is refused; /dev/stdout is written through the descriptor the
// process holds. The ciphertexts are checked against OpenSSL's Blowfish.
#include <gtest/gtest.h>

#include <tarquel.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileTestUtil.h"

using testutil::Bytes;

namespace {

const std::string kKey = "C file key";
const std::string kIV = "file ivs";

struct TCtx {
    tarquel_ctx* C = tarquel_new();
    TCtx(int Mode, const std::string& Key) {
        EXPECT_EQ(tarquel_set_mode(C, Mode), TARQUEL_OK);
        EXPECT_EQ(tarquel_set_key(C, Key.data(), Key.size()), TARQUEL_OK);
        EXPECT_EQ(tarquel_set_iv(C, kIV.data(), kIV.size()), TARQUEL_OK);
    }
    ~TCtx() { tarquel_free(C); }
    TCtx(const TCtx&) = delete;
    TCtx& operator=(const TCtx&) = delete;
};

// CBC with PKCS#5-style padding, as the file format has it, by OpenSSL.
Bytes OpenSslCbc(const Bytes& Plain) {
    Bytes Padded = Plain;
    const std::size_t P = 8 - Plain.size() % 8;
    Padded.insert(Padded.end(), P, static_cast<std::uint8_t>(P));
    const Bytes Key(kKey.begin(), kKey.end());
    Bytes IV(kIV.begin(), kIV.end());
    return testutil::OpenSslCrypt(tarquel::CBC, Key, IV, Padded, true);
}

// Names in `Dir` other than those given: what a failed run left behind.
std::vector<std::string> Leftovers(const testutil::TempDir& Dir, const std::vector<std::string>& Known) {
    std::vector<std::string> Out;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) {
        const std::string Name = E.path().filename().string();
        if (std::find(Known.begin(), Known.end(), Name) == Known.end()) Out.push_back(Name);
    }
    return Out;
}

// A small tmpfs mounted over `Dir` for the life of the object, where the
// system lets this process mount one.
class TSmallDisk {
public:
    TSmallDisk(const std::string& Dir, std::size_t Bytes) : FDir(Dir) {
        const std::string Opt = "size=" + std::to_string(Bytes);
        FMounted = ::mount("tarquel-test", Dir.c_str(), "tmpfs", 0, Opt.c_str()) == 0;
    }
    ~TSmallDisk() {
        if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
    }
    bool Mounted() const noexcept { return FMounted; }

private:
    std::string FDir;
    bool FMounted = false;
};

} // namespace

// Each failure leaves the old output as it was and no file beside it.
TEST(CInterfaceFiles, FailureKeepsTheOldOutput) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(3 * 4096 + 100);
    testutil::WriteFile(Dir / "plain", Plain);
    const Bytes Cipher = OpenSslCbc(Plain);
    testutil::WriteFile(Dir / "cipher", Cipher);
    // The ciphertext less its last block: a cut input of whole blocks,
    // which strict padding catches.
    testutil::WriteFile(Dir / "cut", Bytes(Cipher.begin(), Cipher.end() - 8));
    // Cut inside a block: the length tells.
    testutil::WriteFile(Dir / "ragged", Bytes(Cipher.begin(), Cipher.end() - 3));
    const Bytes Old = testutil::RandomBytes(5000);

    struct TCase {
        const char* Name;
        const char* Key;
        bool Encrypt;
        const char* Input;
        tarquel_status Want;
        const char* Message;
    };
    const TCase Cases[] = {
        {"wrong key", "not the key", false, "cipher", TARQUEL_E_INPUT, "Tarquel: Input not valid - bad padding"},
        {"cut at a block", kKey.c_str(), false, "cut", TARQUEL_E_INPUT, "Tarquel: Input not valid - bad padding"},
        {"cut inside a block", kKey.c_str(), false, "ragged", TARQUEL_E_INPUT,
         "Tarquel: Input not valid - length not a multiple of 8"},
        {"missing input", kKey.c_str(), true, "nothing here", TARQUEL_E_FILE, "Tarquel: Input file not found"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        testutil::WriteFile(Dir / "out", Old);
        TCtx H(TARQUEL_CBC, C.Key);
        const std::string In = Dir / C.Input;
        const tarquel_status S = C.Encrypt ? tarquel_encrypt_file(H.C, In.c_str(), (Dir / "out").c_str())
                                           : tarquel_decrypt_file(H.C, In.c_str(), (Dir / "out").c_str());
        EXPECT_EQ(S, C.Want);
        EXPECT_STREQ(tarquel_errmsg(H.C), C.Message);
        EXPECT_EQ(testutil::ReadFile(Dir / "out"), Old);
        EXPECT_EQ(Leftovers(Dir, {"plain", "cipher", "cut", "ragged", "out"}), std::vector<std::string>{});
    }
    // The same runs with the right data replace it.
    TCtx H(TARQUEL_CBC, kKey);
    ASSERT_EQ(tarquel_decrypt_file(H.C, (Dir / "cipher").c_str(), (Dir / "out").c_str()), TARQUEL_OK);
    EXPECT_EQ(testutil::ReadFile(Dir / "out"), Plain);
}

// A disk that fills halfway: the old output stays, the partial result goes.
TEST(CInterfaceFiles, FullDiskKeepsTheOldOutput) {
    testutil::TempDir Dir;
    std::filesystem::create_directory(Dir / "small");
    TSmallDisk Disk(Dir / "small", 256 * 1024);
    if (!Disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    const Bytes Old = testutil::RandomBytes(100 * 1024);
    testutil::WriteFile(Dir / "small/out", Old);
    // More than the room left beside the old output.
    const Bytes Plain = testutil::RandomBytes(400 * 1024);
    testutil::WriteFile(Dir / "plain", Plain);
    for (const bool Large : {false, true}) {
        SCOPED_TRACE(Large ? "four pieces" : "one piece");
        if (Large) testutil::WriteFile(Dir / "plain", testutil::RandomBytes(5u << 20));
        TCtx H(TARQUEL_CBC, kKey);
        EXPECT_EQ(tarquel_encrypt_file(H.C, (Dir / "plain").c_str(), (Dir / "small/out").c_str()), TARQUEL_E_FILE);
        EXPECT_STREQ(tarquel_errmsg(H.C), "Tarquel: Error writing output file");
        EXPECT_EQ(testutil::ReadFile(Dir / "small/out"), Old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir / "small"), {}), 1);
    }
}

// A process killed while it writes leaves the old output as it was.
TEST(CInterfaceFiles, KilledRunKeepsTheOldOutput) {
    testutil::TempDir Dir;
    testutil::WriteFile(Dir / "plain", testutil::RandomBytes(64u << 20));
    const Bytes Old = testutil::RandomBytes(4096);
    testutil::WriteFile(Dir / "out", Old);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        tarquel_ctx* C = tarquel_new();
        tarquel_set_mode(C, TARQUEL_CBC);
        tarquel_set_key(C, kKey.data(), kKey.size());
        tarquel_set_iv(C, kIV.data(), kIV.size());
        // Run after run, until the signal comes.
        for (;;) tarquel_encrypt_file(C, (Dir / "plain").c_str(), (Dir / "out").c_str());
    }
    // Killed once its temporary output has grown: in the middle of a run.
    bool Seen = false;
    while (!Seen) {
        for (const std::string& Name : Leftovers(Dir, {"plain", "out"})) {
            struct stat St {};
            if (::stat((Dir / Name).c_str(), &St) == 0 && St.st_size > (1 << 20)) Seen = true;
        }
        if (!Seen) ::usleep(1000);
    }
    ::kill(Child, SIGKILL);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(testutil::ReadFile(Dir / "out"), Old);
}

// The output the input is, under another name or a link: refused, and the
// input untouched.
TEST(CInterfaceFiles, OutputThatIsTheInputIsRefused) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(10000);
    testutil::WriteFile(Dir / "plain", Plain);
    ASSERT_EQ(::symlink((Dir / "plain").c_str(), (Dir / "link").c_str()), 0);
    ASSERT_EQ(::link((Dir / "plain").c_str(), (Dir / "hard").c_str()), 0);
    for (const char* Out : {"plain", "link", "hard"}) {
        SCOPED_TRACE(Out);
        TCtx H(TARQUEL_CBC, kKey);
        EXPECT_EQ(tarquel_encrypt_file(H.C, (Dir / "plain").c_str(), (Dir / Out).c_str()), TARQUEL_E_FILE);
        EXPECT_STREQ(tarquel_errmsg(H.C), "Tarquel: Input and output file are the same");
        EXPECT_EQ(testutil::ReadFile(Dir / "plain"), Plain);
    }
}

// The result lands where the path leads: through a link to an existing file
// (the link stays), through a dangling link (its target is created), with
// the old file's permission bits.
TEST(CInterfaceFiles, LinksAndPermissions) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(5000);
    testutil::WriteFile(Dir / "plain", Plain);
    testutil::WriteFile(Dir / "old", Bytes(10, 1));
    ASSERT_EQ(::chmod((Dir / "old").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("old", (Dir / "to-old").c_str()), 0);
    ASSERT_EQ(::symlink("new", (Dir / "to-new").c_str()), 0);
    for (const char* Out : {"to-old", "to-new"}) {
        SCOPED_TRACE(Out);
        TCtx H(TARQUEL_CBC, kKey);
        ASSERT_EQ(tarquel_encrypt_file(H.C, (Dir / "plain").c_str(), (Dir / Out).c_str()), TARQUEL_OK);
        struct stat St {};
        ASSERT_EQ(::lstat((Dir / Out).c_str(), &St), 0);
        EXPECT_TRUE(S_ISLNK(St.st_mode));
    }
    EXPECT_EQ(testutil::ReadFile(Dir / "old"), OpenSslCbc(Plain));
    EXPECT_EQ(testutil::ReadFile(Dir / "new"), OpenSslCbc(Plain));
    struct stat St {};
    ASSERT_EQ(::stat((Dir / "old").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0640u);
}

// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 go through descriptor 1 as it
// stands: after what the process wrote before, and appended where the
// shell opened it for appending.
TEST(CInterfaceFiles, StandardOutputNamesAreWrittenThrough) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(9000);
    testutil::WriteFile(Dir / "plain", Plain);
    const Bytes Cipher = OpenSslCbc(Plain);
    const std::string Header = "header\n";
    for (const char* Name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const bool Append : {false, true}) {
            SCOPED_TRACE(std::string(Name) + (Append ? " appending" : ""));
            testutil::WriteFile(Dir / "grp", Append ? Bytes(Header.begin(), Header.end()) : Bytes{});
            const pid_t Child = ::fork();
            ASSERT_GE(Child, 0);
            if (Child == 0) {
                const int Fd = ::open((Dir / "grp").c_str(), Append ? O_WRONLY | O_APPEND : O_WRONLY | O_TRUNC);
                if (Fd < 0 || ::dup2(Fd, 1) < 0) ::_exit(2);
                if (!Append && ::write(1, Header.data(), Header.size()) != static_cast<ssize_t>(Header.size()))
                    ::_exit(2);
                tarquel_ctx* C = tarquel_new();
                tarquel_set_mode(C, TARQUEL_CBC);
                tarquel_set_key(C, kKey.data(), kKey.size());
                tarquel_set_iv(C, kIV.data(), kIV.size());
                const tarquel_status S = tarquel_encrypt_file(C, (Dir / "plain").c_str(), Name);
                if (S == TARQUEL_OK && ::write(1, "footer\n", 7) != 7) ::_exit(2);
                ::_exit(S == TARQUEL_OK ? 0 : 1);
            }
            int Status = 0;
            ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
            ASSERT_TRUE(WIFEXITED(Status));
            EXPECT_EQ(WEXITSTATUS(Status), 0);
            Bytes Want(Header.begin(), Header.end());
            Want.insert(Want.end(), Cipher.begin(), Cipher.end());
            for (char Ch : std::string("footer\n")) Want.push_back(static_cast<std::uint8_t>(Ch));
            EXPECT_EQ(testutil::ReadFile(Dir / "grp"), Want);
            EXPECT_EQ(Leftovers(Dir, {"plain", "grp"}), std::vector<std::string>{});
        }
    }
}
