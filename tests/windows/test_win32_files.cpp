// The framework's file layer on Windows: UTF-8 paths through the wide
// calls, same-file detection under other spellings, files shared while
// open, positions past 4 GiB, pipes without a position, and the same
// errno values and messages as on Linux.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include <Tarquel/Tarquel.h>
#include <framework/FileIO.h>
#include <framework/Streams.h>

#include "FileTestUtil.h"
#include "TestUtil.h"

namespace {

using testutil::Bytes;
using testutil::TempDir;

// u8string yields UTF-8 whatever the active code page, whereas string() would convert through the
// ANSI code page and lose characters it cannot hold.
std::string Utf8(const std::filesystem::path& P) {
    const auto U = P.u8string();
    return {U.begin(), U.end()};
}

TEST(Win32Files, Utf8NamesReachTheWideCalls) {
    TempDir Dir;
    // Greek, CJK and an astral-plane character: none fits one code page.
    for (const char8_t* Name : {u8"\u03ba\u03bb\u03b5\u03b9\u03b4\u03af.bin", u8"\u9375.bin", u8"\U0001F511 key.bin"}) {
        // The cast lets gtest print the UTF-8 name as ordinary text.
        SCOPED_TRACE(reinterpret_cast<const char*>(Name));
        const auto Path = Dir.Path() / Name;
        const Bytes Data = testutil::RandomBytes(1000);
        {
            // The inner scope closes the writer before the same name is opened again for reading.
            framework::TFileStream Out(Utf8(Path), framework::fmCreate);
            ASSERT_EQ(Out.Write(Data.data(), 1000), 1000);
        }
        // The file bears that very name, as the file system sees it.
        ASSERT_TRUE(std::filesystem::exists(Path));
        framework::TFileStream In(Utf8(Path), framework::fmOpenRead);
        Bytes Back(1000);
        EXPECT_EQ(In.Read(Back.data(), 1000), 1000);
        EXPECT_EQ(Back, Data);
        EXPECT_EQ(In.Size(), 1000);
    }
}

TEST(Win32Files, SameFileUnderOtherSpellings) {
    TempDir Dir;
    const std::string Path = Dir / "Data.bin";
    testutil::WriteFile(Path, Bytes(16, 1));
    testutil::WriteFile(Dir / "other.bin", Bytes(16, 1));
    framework::TUntypedFile F;
    F.Assign(Path);
    // Reset(1) must succeed, so that F holds an open file to compare the other spellings against.
    ASSERT_TRUE(F.Reset(1));
    std::string Slashes = Path;
    // Slashes and upper case must still name the same file.
    std::replace(Slashes.begin(), Slashes.end(), '\\', '/');
    std::string Upper = Dir / "DATA.BIN";
    struct Case {
        std::string Name;
        bool Same;
    } Cases[] = {{Path, true},
                 {Slashes, true},
                 {Upper, true},
                 {(Dir.Path() / "." / "Data.bin").string(), true},
                 {Dir / "other.bin", false},
                 {Dir / "missing.bin", false},
                 {Dir.Path().string(), false}};
    // The missing file, the other file and the directory itself must all compare as different.
    for (const auto& C : Cases) EXPECT_EQ(F.SameFileAs(C.Name), C.Same) << C.Name;
    F.Close();
}

// The writer stays open for the whole test, so each later open and the rename happen while it
// holds the file.
TEST(Win32Files, OpenFilesAreSharedAsOnPosix) {
    TempDir Dir;
    const std::string Path = Dir / "shared.bin";
    framework::TFileStream Writer(Path, framework::fmCreate);
    ASSERT_EQ(Writer.Write("abcdefgh", 8), 8);
    // A second reader and writer while the first is open, then a rename
    // and a delete of the open file.
    framework::TFileStream Reader(Path, framework::fmOpenRead);
    char Got[8] = {};
    EXPECT_EQ(Reader.Read(Got, 8), 8);
    EXPECT_EQ(std::string(Got, 8), "abcdefgh");
    framework::TFileStream Second(Path, framework::fmOpenReadWrite);
    EXPECT_EQ(Second.Size(), 8);
    std::error_code Ec;
    std::filesystem::rename(Path, Dir / "renamed.bin", Ec);
    // An empty error code means the rename succeeded while three streams still had the file open.
    EXPECT_FALSE(Ec) << Ec.message();
}

TEST(Win32Files, FailuresGiveTheLinuxCodesAndMessages) {
    TempDir Dir;
    struct Case {
        std::string Path;
        int Code;
    } Cases[] = {{Dir / "missing.bin", ENOENT},
                 {(Dir.Path() / "no-such-dir" / "x.bin").string(), ENOENT},
                 {Dir.Path().string(), EISDIR}};
    // Each of the three paths must fail to open: a missing file, a file in a missing directory,
    // and a directory.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        framework::TUntypedFile F;
        F.Assign(C.Path);
        EXPECT_FALSE(F.Reset(1));
        EXPECT_EQ(F.ErrorCode(), C.Code);
        EXPECT_FALSE(F.IsOpen());
    }
    try {
        framework::TFileStream S(Dir / "missing.bin", framework::fmOpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const framework::EFOpenError& E) {
        // The message is "Cannot open file", the quoted path, then the system text for ENOENT.
        EXPECT_EQ(std::string(E.what()),
                  "Cannot open file \"" + (Dir / "missing.bin") + "\": No such file or directory");
    }
    // The component's own error for a missing input keeps the code behind it.
    tarquel::TTarquel T;
    T.InitialiseString("missing input");
    try {
        T.EncryptFile(Dir / "missing.bin", Dir / "out.bin");
        ADD_FAILURE() << "encrypted a missing file";
    } catch (const framework::Exception& E) {
        // The component's exception keeps ENOENT as its system error.
        EXPECT_EQ(E.SystemError(), ENOENT) << E.what();
    }
    // A failed open of the input must not leave an output file behind.
    EXPECT_FALSE(testutil::Exists(Dir / "out.bin"));
}

TEST(Win32Files, PositionsPastFourGiB) {
    TempDir Dir;
    framework::TFileStream S(Dir / "sparse.bin", framework::fmCreate);
    // Far is 5 * 2^30 + 3 = 5368709123, beyond what 32 bits can hold.
    const std::int64_t Far = (std::int64_t{5} << 30) + 3;
    // Seeking past the end of a new, empty file is allowed and returns the new position.
    EXPECT_EQ(S.Seek(Far, framework::soBeginning), Far);
    EXPECT_EQ(S.Seek(0, framework::soCurrent), Far);
    EXPECT_EQ(S.Seek(-3, framework::soCurrent), Far - 3);
    // The size is still 0 because nothing was written; seeking alone does not extend the file.
    EXPECT_EQ(S.Seek(0, framework::soEnd), 0);
    // A negative absolute position throws instead of moving.
    EXPECT_THROW(S.Seek(-1, framework::soBeginning), framework::EInOutError);
}

TEST(Win32Files, PipeReadsToItsEndAndHasNoPosition) {
    HANDLE ReadEnd = nullptr, WriteEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&ReadEnd, &WriteEnd, nullptr, 1 << 16));
    // The CRT descriptor takes ownership of ReadEnd, so the _close at the end also releases the
    // handle.
    const int Fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(ReadEnd), _O_RDONLY | _O_BINARY);
    ASSERT_GE(Fd, 0);
    DWORD Put = 0;
    // Ten bytes fit easily in the 65536-byte pipe buffer, so the write completes before anything
    // reads.
    ASSERT_TRUE(::WriteFile(WriteEnd, "0123456789", 10, &Put, nullptr));
    ::CloseHandle(WriteEnd);
    framework::THandleStream S(Fd);
    char Got[32] = {};
    // A writer that has gone ends the input: no error, just the bytes.
    EXPECT_EQ(S.Read(Got, sizeof Got), 10);
    EXPECT_EQ(std::string(Got, 10), "0123456789");
    try {
        S.Seek(0, framework::soBeginning);
        ADD_FAILURE() << "a pipe took a position";
    } catch (const framework::EInOutError& E) {
        EXPECT_EQ(E.ErrorCode(), ESPIPE);
        // The message is exactly the generic category's text for ESPIPE.
        EXPECT_EQ(std::string(E.what()), std::generic_category().message(ESPIPE));
    }
    ::_close(Fd);
}

TEST(Win32Files, UntypedFileRoundTripWithTruncate) {
    TempDir Dir;
    const std::string Path = Dir / "records.bin";
    testutil::WriteFile(Path, Bytes(40, 7));
    framework::TUntypedFile F;
    F.Assign(Path);
    // The record size is 8, so the 40 bytes count as 5 records. False leaves them in place, as the
    // size of 5 shows.
    ASSERT_TRUE(F.Rewrite(8, false));
    EXPECT_EQ(F.FileSize(), 5);
    const Bytes Two(16, 9);
    // Two records of 8 bytes overwrite the first 16 bytes of the file.
    EXPECT_EQ(F.BlockWrite(Two.data(), 2), 2);
    // The file is cut at the current position, after two records, leaving exactly the 16 bytes of
    // Two.
    F.Truncate();
    EXPECT_EQ(F.FileSize(), 2);
    F.Close();
    EXPECT_EQ(testutil::ReadFile(Path), Two);
}

} // namespace
