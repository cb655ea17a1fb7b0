// The file job: the bytes of EncryptFile/DecryptFile whatever the engine
// and the kind of input, and the guarantees around them: the old output
// kept on a cancel, a guarded output, an input that changed size; progress
// up to the input's size; names as long as the file system allows.
#include <gtest/gtest.h>

#include <Tarquel/FileJob.h>
#include <Tarquel/Tarquel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "FileTestUtil.h"

using namespace tarquel;
using testutil::Bytes;

namespace {

void Prepare(TTarquel& T, TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseString("job key");
    T.LoadIVString("job iv!!");
}

TFileJob PathJob(const std::string& In, const std::string& Out, bool Encrypt) {
    TFileJob Job;
    Job.Input.Path = In;
    Job.Output.Path = Out;
    Job.Encrypt = Encrypt;
    return Job;
}

// What EncryptFile or DecryptFile writes for the same input.
Bytes ByComponent(TCipherMode M, const std::string& In, const std::string& Out, bool Encrypt) {
    TTarquel T;
    Prepare(T, M);
    Encrypt ? T.EncryptFile(In, Out) : T.DecryptFile(In, Out);
    return testutil::ReadFile(Out);
}

std::size_t Entries(const std::filesystem::path& Dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(Dir), {}));
}

} // namespace

// Both engines, a regular input and a pipe, every mode: the component's
// bytes, and counts that say what was read and written.
TEST(FileJob, BytesEqualTheComponentsFiles) {
    testutil::TempDir Dir;
    for (std::size_t Len : {std::size_t{0}, std::size_t{4096}, std::size_t{100000}, std::size_t{5} << 20}) {
        const Bytes Plain = testutil::RandomBytes(Len);
        testutil::WriteFile(Dir / "plain", Plain);
        for (TCipherMode M : testutil::kAllModes) {
            const Bytes Cipher = ByComponent(M, Dir / "plain", Dir / "want", true);
            testutil::WriteFile(Dir / "cipher", Cipher);
            for (const TFileEngine E : {TFileEngine::Pipeline, TFileEngine::ChunkPump}) {
                for (const bool Pipe : {false, true}) {
                    SCOPED_TRACE(std::string(testutil::ModeName(M)) + " " + std::to_string(Len) +
                                 (E == TFileEngine::Pipeline ? " pipeline" : " pump") + (Pipe ? " fifo" : ""));
                    for (const bool Encrypt : {true, false}) {
                        const Bytes& In = Encrypt ? Plain : Cipher;
                        std::optional<testutil::TFifoFeeder> Feeder;
                        std::string InPath = Encrypt ? Dir / "plain" : Dir / "cipher";
                        if (Pipe) {
                            InPath = Dir / "fifo";
                            Feeder.emplace(InPath, In);
                        }
                        TTarquel T;
                        Prepare(T, M);
                        TFileJob Job = PathJob(InPath, Dir / "out", Encrypt);
                        Job.Engine = E;
                        const TFileJobResult R = RunFileJob(T, Job);
                        Feeder.reset();
                        if (Pipe) std::filesystem::remove(InPath);
                        EXPECT_EQ(testutil::ReadFile(Dir / "out"), Encrypt ? Cipher : Plain);
                        EXPECT_EQ(R.BytesRead, In.size());
                        EXPECT_EQ(R.BytesWritten, (Encrypt ? Cipher : Plain).size());
                        EXPECT_TRUE(R.Replaced);
                    }
                }
            }
        }
    }
}

// Every way the job ends early leaves the old output and nothing beside it,
// with the message that says why.
TEST(FileJob, EarlyEndsKeepTheOldOutput) {
    testutil::TempDir Dir;
    std::filesystem::create_directory(Dir / "w");
    const std::string Plain = Dir / "w/plain";
    const std::string Out = Dir / "w/out";
    const std::string KeyFile = Dir / "w/key";
    const Bytes Old = testutil::RandomBytes(777);
    testutil::WriteFile(KeyFile, Bytes(16, 7));
    struct TCase {
        const char* Name;
        std::function<void(TFileJob&)> Set;
        std::string Output;
        std::string Message;
    };
    const TCase Cases[] = {
        {"cancelled after the first piece",
         [](TFileJob& J) {
             int Asked = 0;
             J.Cancel = [Asked]() mutable { return ++Asked > 1; };
         },
         Out, msg::Cancelled},
        {"input grown while read",
         [&](TFileJob& J) {
             J.Progress = [&, Done = false](std::uint64_t, std::uint64_t) mutable {
                 if (Done) return;
                 Done = true;
                 std::ofstream(Plain, std::ios::app | std::ios::binary) << "more";
             };
         },
         Out, msg::InputChanged},
        {"output is the key file",
         [&](TFileJob& J) {
             J.Guarded = {Dir / "nothing", KeyFile};
         },
         KeyFile, msg::GuardedOutput},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        testutil::WriteFile(Plain, testutil::RandomBytes(6u << 20));
        testutil::WriteFile(Out, Old);
        const Bytes Before = testutil::ReadFile(C.Output);
        TTarquel T;
        Prepare(T, CBC);
        TFileJob Job = PathJob(Plain, C.Output, true);
        C.Set(Job);
        try {
            RunFileJob(T, Job);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()), C.Message);
        }
        EXPECT_EQ(testutil::ReadFile(C.Output), Before);
        EXPECT_EQ(Entries(Dir / "w"), 3u);
    }
}

// Progress runs from 0 to the input's size, never backwards, and the
// temporary file is named while it exists.
TEST(FileJob, ProgressAndTheTemporaryName) {
    testutil::TempDir Dir;
    const std::size_t Size = (5u << 20) + 123;
    testutil::WriteFile(Dir / "plain", testutil::RandomBytes(Size));
    for (const TFileEngine E : {TFileEngine::Pipeline, TFileEngine::ChunkPump}) {
        TTarquel T;
        Prepare(T, OFB);
        TFileJob Job = PathJob(Dir / "plain", Dir / "out", true);
        Job.Engine = E;
        std::vector<std::uint64_t> Seen;
        Job.Progress = [&](std::uint64_t Done, std::uint64_t Total) {
            EXPECT_EQ(Total, Size);
            Seen.push_back(Done);
        };
        std::vector<std::string> Names;
        Job.TemporaryNamed = [&](const std::string& P) { Names.push_back(P); };
        RunFileJob(T, Job);
        ASSERT_FALSE(Seen.empty());
        EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
        EXPECT_EQ(Seen.back(), Size);
        ASSERT_EQ(Names.size(), 2u);
        EXPECT_EQ(std::filesystem::path(Names[0]).parent_path(), Dir.Path());
        EXPECT_EQ(Names[1], "");
    }
}

// Output names up to the file system's limit: the temporary name beside it
// stays within the limit too.
TEST(FileJob, LongOutputNames) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(3000);
    testutil::WriteFile(Dir / "plain", Plain);
    for (std::size_t Len : {std::size_t{240}, std::size_t{241}, std::size_t{255}}) {
        const std::string Out = Dir / std::string(Len, 'n');
        TTarquel T;
        Prepare(T, ECB);
        RunFileJob(T, PathJob(Dir / "plain", Out, true));
        EXPECT_EQ(testutil::ReadFile(Out), ByComponent(ECB, Dir / "plain", Dir / "want", true)) << Len;
    }
}

// A descriptor standing in the middle of a regular file: the job reads from
// there, and the size check counts from there.
TEST(FileJob, DescriptorInputFromWhereItStands) {
    testutil::TempDir Dir;
    const Bytes Plain = testutil::RandomBytes(20000);
    testutil::WriteFile(Dir / "plain", Plain);
    testutil::WriteFile(Dir / "rest", Bytes(Plain.begin() + 1000, Plain.end()));
    const int Fd = ::open((Dir / "plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::lseek(Fd, 1000, SEEK_SET), 1000);
    TTarquel T;
    Prepare(T, CFB);
    TFileJob Job;
    Job.Input = {.Path = "standard input", .Fd = Fd};
    Job.Output.Path = Dir / "out";
    std::uint64_t LastDone = 0, LastTotal = 0;
    Job.Progress = [&](std::uint64_t Done, std::uint64_t Total) {
        LastDone = Done;
        LastTotal = Total;
    };
    const TFileJobResult R = RunFileJob(T, Job);
    ::close(Fd);
    EXPECT_EQ(R.BytesRead, Plain.size() - 1000);
    EXPECT_EQ(LastDone, Plain.size() - 1000);
    EXPECT_EQ(LastTotal, Plain.size() - 1000);
    EXPECT_EQ(testutil::ReadFile(Dir / "out"), ByComponent(CFB, Dir / "rest", Dir / "want", true));
}

// The output target on its own: Discard keeps the old file, Commit puts
// the new one in place with the old permission bits.
TEST(FileJob, OutputTargetAlone) {
    testutil::TempDir Dir;
    const Bytes Old = testutil::RandomBytes(100);
    const Bytes New = testutil::RandomBytes(200);
    testutil::WriteFile(Dir / "out", Old);
    ASSERT_EQ(::chmod((Dir / "out").c_str(), 0600), 0);
    {
        TOutputTarget Out(Dir / "out");
        Out.Write(New.data(), New.size());
        EXPECT_TRUE(Out.Replaces());
    }
    EXPECT_EQ(testutil::ReadFile(Dir / "out"), Old);
    EXPECT_EQ(Entries(Dir.Path()), 1u);
    {
        TOutputTarget Out(Dir / "out");
        Out.Write(New.data(), New.size());
        Out.Commit();
    }
    EXPECT_EQ(testutil::ReadFile(Dir / "out"), New);
    EXPECT_EQ(std::filesystem::status(Dir / "out").permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(Entries(Dir.Path()), 1u);
}

namespace {

// Ends the test binary when a job it guards has not returned after a
// minute: a wait that the cancel hook cannot end shows as a failure, not
// as a run that never finishes.
class TWatchdog {
public:
    explicit TWatchdog(std::string What)
        : FThread([this, What = std::move(What)] {
              std::unique_lock Lock(FMutex);
              if (!FDone.wait_for(Lock, std::chrono::seconds(60), [this] { return FStopped; })) {
                  std::fprintf(stderr, "job never returned: %s\n", What.c_str());
                  std::_Exit(1);
              }
          }) {}
    ~TWatchdog() {
        {
            std::lock_guard Lock(FMutex);
            FStopped = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStopped = false;
    std::thread FThread;
};

} // namespace

// A named pipe whose other end never comes, or comes and stays idle, holds
// the job only until its cancel hook says so: ECancelled, the old output
// byte for byte, nothing beside it.
TEST(FileJob, CancelWhileWaitingOnANamedPipe) {
    testutil::TempDir Dir;
    const std::string Plain = Dir / "plain";
    const std::string Out = Dir / "out";
    const std::string Fifo = Dir / "fifo";
    testutil::WriteFile(Plain, testutil::RandomBytes(1u << 20));
    const Bytes Old = testutil::RandomBytes(333);
    struct TCase {
        const char* Name;
        bool FifoIsInput;
        // The test holds the other end open without using it.
        bool OtherEnd;
        TFileEngine Engine;
    };
    const TCase Cases[] = {
        {"input with no writer", true, false, TFileEngine::Pipeline},
        {"input whose writer sends nothing", true, true, TFileEngine::Pipeline},
        {"output with no reader", false, false, TFileEngine::Pipeline},
        {"output whose reader takes nothing", false, true, TFileEngine::ChunkPump},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
        testutil::WriteFile(Out, Old);
        // Open for reading and writing, the pipe has a reader and a writer
        // at once, and this end neither reads nor writes.
        const int Held = C.OtherEnd ? ::open(Fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        ASSERT_TRUE(!C.OtherEnd || Held >= 0);
        TTarquel T;
        Prepare(T, CBC);
        TFileJob Job = PathJob(C.FifoIsInput ? Fifo : Plain, C.FifoIsInput ? Out : Fifo, true);
        Job.Engine = C.Engine;
        // True once the job has been under way a while: by then it waits.
        const auto Start = std::chrono::steady_clock::now();
        Job.Cancel = [Start] { return std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(300); };
        {
            TWatchdog Guard(C.Name);
            try {
                RunFileJob(T, Job);
                ADD_FAILURE() << "no exception";
            } catch (const ECancelled& E) {
                EXPECT_EQ(std::string(E.what()), msg::Cancelled);
            }
        }
        if (Held >= 0) ::close(Held);
        std::filesystem::remove(Fifo);
        EXPECT_EQ(testutil::ReadFile(Out), Old);
        EXPECT_EQ(Entries(Dir.Path()), 2u);
    }
}
