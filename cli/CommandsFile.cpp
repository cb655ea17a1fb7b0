// encrypt, decrypt and mac: whole files and pipes.
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <Tarquel/Tarquel.h>
#include <framework/Streams.h>

#include "Io.h"
#include "KeyOptions.h"
#include "Options.h"
#include "Progress.h"

namespace tarquel::cli {

namespace {

// Inputs from this size on show a progress line on a terminal by themselves.
constexpr std::uint64_t kProgressThreshold = 64ull << 20;

bool IsStd(const std::string& Path) {
    return Path == "-";
}

std::optional<struct stat> StatOf(const std::string& Path, int StdFd) {
    struct stat St {};
    const int Rc = IsStd(Path) ? ::fstat(StdFd, &St) : ::stat(Path.c_str(), &St);
    if (Rc != 0) return std::nullopt;
    return St;
}

/// A named path that is a regular file or does not exist yet: the
/// component's file operations take it (and report a missing input).
bool TakesFilePath(const std::string& Path, const std::optional<struct stat>& St) {
    return !IsStd(Path) && (!St || S_ISREG(St->st_mode));
}

/// A descriptor read until it ends, counting the bytes for a progress line.
class CountingInput final : public framework::THandleStream {
public:
    CountingInput(int Fd, std::atomic<std::uint64_t>& Done) : THandleStream(Fd), FDone(Done) {}
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        const std::int64_t N = THandleStream::Read(Buffer, Count);
        FDone.fetch_add(static_cast<std::uint64_t>(N), std::memory_order_relaxed);
        return N;
    }

private:
    std::atomic<std::uint64_t>& FDone;
};

/// Closes a descriptor the command opened itself.
struct FdGuard {
    int Fd = -1;
    bool Owned = false;
    ~FdGuard() {
        if (Owned && Fd >= 0) ::close(Fd);
    }
};

int OpenInput(const std::string& Path, FdGuard& G) {
    if (IsStd(Path)) return G.Fd = STDIN_FILENO;
    G.Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (G.Fd < 0) throw EFileError("Tarquel: Input file not found");
    G.Owned = true;
    // A directory opens like a file but holds no data; refused, as the
    // component refuses it, before the output is created or emptied.
    struct stat St {};
    if (::fstat(G.Fd, &St) == 0 && S_ISDIR(St.st_mode)) throw EFileError("Tarquel: Input file not found");
    return G.Fd;
}

int OpenOutput(const std::string& Path, FdGuard& G) {
    if (IsStd(Path)) return G.Fd = STDOUT_FILENO;
    G.Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (G.Fd < 0) throw EFileError("Tarquel: Could not open output file");
    G.Owned = true;
    return G.Fd;
}

int RunFileCommand(const Options& O, bool Encrypt) {
    TTarquel T;
    T.SetCipherMode(O.Mode);
    {
        KeyMaterial Keys(O.Keys);
        Keys.Load(T);
    }
    T.CheckKeys();

    const auto InSt = StatOf(O.Input, STDIN_FILENO);
    const auto OutSt = StatOf(O.Output, STDOUT_FILENO);
    // Writing over the input while reading it would destroy it.
    if (InSt && OutSt && S_ISREG(InSt->st_mode) && S_ISREG(OutSt->st_mode) && InSt->st_dev == OutSt->st_dev &&
        InSt->st_ino == OutSt->st_ino)
        throw EFileError("Tarquel: Input and output file are the same");

    const std::uint64_t Total = InSt && S_ISREG(InSt->st_mode) ? static_cast<std::uint64_t>(InSt->st_size) : 0;
    const bool ShowProgress = !O.Quiet && (O.Progress || (::isatty(STDERR_FILENO) && Total >= kProgressThreshold));

    // Declared before the progress line, whose thread reads it until the
    // line is destroyed.
    std::atomic<std::uint64_t> Done{0};
    std::unique_ptr<ProgressLine> Progress;
    if (TakesFilePath(O.Input, InSt) && TakesFilePath(O.Output, OutSt)) {
        // The output file grows as the chunks are written: its size tells
        // how far the run is.
        if (ShowProgress)
            Progress = std::make_unique<ProgressLine>(Total, [Path = O.Output] {
                struct stat St {};
                return ::stat(Path.c_str(), &St) == 0 ? static_cast<std::uint64_t>(St.st_size) : 0;
            });
        Encrypt ? T.EncryptFile(O.Input, O.Output) : T.DecryptFile(O.Input, O.Output);
    } else {
        FdGuard In, Out;
        const int InFd = OpenInput(O.Input, In);
        const int OutFd = OpenOutput(O.Output, Out);
        if (ShowProgress) Progress = std::make_unique<ProgressLine>(Total, [&Done] { return Done.load(); });
        CountingInput Input(InFd, Done);
        framework::THandleStream Output(OutFd);
        if (Encrypt) {
            T.EncryptSequence(Input, Output);
        } else {
            // A regular file shows a bad length before anything is written.
            if (struct stat St{}; ::fstat(InFd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size % 8 != 0)
                throw EInputError(msg::NotMultipleOf8);
            T.DecryptSequence(Input, Output);
        }
        if (Out.Owned && ::close(Out.Fd) != 0) {
            Out.Fd = -1;
            throw EFileError("Tarquel: Error writing output file");
        }
        Out.Fd = -1;
    }
    if (Progress) Progress->Finish(true);
    return 0;
}

} // namespace

int RunEncrypt(const Options& O) {
    return RunFileCommand(O, true);
}

int RunDecrypt(const Options& O) {
    return RunFileCommand(O, false);
}

int RunMac(const Options& O) {
    TTarquel T;
    T.SetCipherMode(CBC);
    {
        KeyMaterial Keys(O.Keys);
        Keys.Load(T);
    }
    T.CheckKeys();
    FdGuard In;
    framework::THandleStream Input(OpenInput(O.Input, In));
    framework::TNullStream Nowhere;
    T.EncryptSequence(Input, Nowhere);
    std::string Mac;
    T.CBCMACString(Mac);
    WriteStdout(Mac + "\n");
    return 0;
}

} // namespace tarquel::cli
