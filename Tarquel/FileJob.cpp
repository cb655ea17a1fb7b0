// The file job: both ends opened and checked here, the data moved by the
// piece pipeline (a regular input) or the incremental core (anything else),
// the output put in place only once everything has succeeded.
#include <Tarquel/FileJob.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <tuple>

#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/ChunkPump.h>
#include <Tarquel/detail/JobStep.h>
#include <Tarquel/detail/PipeWait.h>
#include <Tarquel/detail/StreamCore.h>
#include <framework/FileIO.h>
#include <framework/SystemFiles.h>

namespace tarquel {

namespace {

// The input read in the pieces its reads give, with the job's hooks asked
// between them.
class TJobSource final : public detail::TChunkSource {
public:
    TJobSource(const TInputFile& In, const TFileJob& Job) : FIn(In), FJob(Job) {}
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len) override {
        detail::JobStep(FJob, FTaken, FIn.BytesAhead());
        if (FEnded) return 0;
        // A pipe or terminal may stay idle: the hook is asked meanwhile.
        if (!FIn.Regular()) detail::WaitForPipe(FIn.Fd(), false, FJob);
        int Error = 0;
        const std::int64_t N = framework::sys::ReadSome(FIn.Fd(), Dst, Len, Error);
        if (N < 0) throw framework::EInOutError(framework::sys::ErrorText(Error), Error);
        FEnded = N == 0;
        FTaken += static_cast<std::uint64_t>(N);
        return N;
    }
    bool AtEnd() override { return FEnded; }
    std::uint64_t Taken() const noexcept { return FTaken; }

private:
    const TInputFile& FIn;
    const TFileJob& FJob;
    std::uint64_t FTaken = 0;
    bool FEnded = false;
};

class TTargetSink final : public detail::TChunkSink {
public:
    TTargetSink(TOutputTarget& Out, const TFileJob& Job) : FOut(Out), FJob(Job) {
        framework::sys::FileInfo Info;
        FPipe = framework::sys::Stat(Out.Fd(), Info) && Info.Pipe;
    }
    void Write(const std::uint8_t* Src, std::int64_t Len) override {
        if (Len <= 0) return;
        if (!FPipe) {
            FOut.Write(Src, static_cast<std::size_t>(Len));
        } else {
            // A reader that stops taking: the hook is asked while the pipe
            // is full. Each step fits the room a ready pipe has.
            for (std::int64_t At = 0; At < Len; At += kPipeStep) {
                detail::WaitForPipe(FOut.Fd(), true, FJob);
                FOut.Write(Src + At, static_cast<std::size_t>(std::min(kPipeStep, Len - At)));
            }
        }
        FWritten += static_cast<std::uint64_t>(Len);
    }
    std::uint64_t Written() const noexcept { return FWritten; }

private:
    // What a pipe that shows itself writable takes without waiting.
#ifdef PIPE_BUF
    static constexpr std::int64_t kPipeStep = PIPE_BUF;
#else
    static constexpr std::int64_t kPipeStep = 512;
#endif
    TOutputTarget& FOut;
    const TFileJob& FJob;
    bool FPipe = false;
    std::uint64_t FWritten = 0;
};

// A descriptor the job opened itself, closed when the job ends.
struct TOwnedFd {
    int Fd = -1;
    TOwnedFd() = default;
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;
    ~TOwnedFd() {
        if (Fd >= 0) framework::sys::Close(Fd);
    }
};

} // namespace

TFileJobResult RunFileJob(TTarquel& T, const TFileJob& Job) {
    T.CheckKeys();
    // Named pipes are opened once their other end has come, the cancel hook
    // asked while waiting; the input first, so that nothing of the output
    // is touched before there is something to read.
    TOwnedFd InPipe;
    TOwnedFd OutPipe;
    if (Job.Input.Fd < 0) InPipe.Fd = detail::OpenPipeWhenJoined(Job.Input.Path, false, Job);
    std::optional<TInputFile> In;
    if (Job.Input.Fd >= 0 || InPipe.Fd >= 0)
        In.emplace(Job.Input.Fd >= 0 ? Job.Input.Fd : InPipe.Fd, Job.Input.Path);
    else
        In.emplace(Job.Input.Path);
    // A regular input shows a bad length before the output is touched.
    if (!Job.Encrypt && In->Regular() && In->BytesAhead() % 8 != 0) throw EInputError(msg::NotMultipleOf8);

    TOutputRules Rules{.Input = &*In, .Guarded = Job.Guarded, .TemporaryNamed = Job.TemporaryNamed};
    if (Job.Output.Fd < 0) OutPipe.Fd = detail::OpenPipeWhenJoined(Job.Output.Path, true, Job);
    std::optional<TOutputTarget> Out;
    if (Job.Output.Fd >= 0 || OutPipe.Fd >= 0)
        Out.emplace(Job.Output.Fd >= 0 ? Job.Output.Fd : OutPipe.Fd, std::move(Rules));
    else
        Out.emplace(Job.Output.Path, std::move(Rules));

    TFileJobResult R;
    if (Job.Engine == TFileEngine::Pipeline && In->Regular()) {
        framework::TUntypedFile InFile;
        framework::TUntypedFile OutFile;
        InFile.Attach(In->Fd());
        OutFile.Attach(Out->Fd());
        std::tie(R.BytesRead, R.BytesWritten) = T.PipeFile(InFile, OutFile, Job.Encrypt, false, &Job);
    } else {
        TJobSource Source(*In, Job);
        TTargetSink Sink(*Out, Job);
        detail::TStreamCore Core(*T.FCore, T.FCipherMode, {T.FIV, T.FTemp}, Job.Encrypt,
                                 !Job.Encrypt && T.FStrictPadding);
        detail::pump_pieces(Core, Source, Sink);
        R.BytesRead = Source.Taken();
        R.BytesWritten = Sink.Written();
    }
    In->CheckUnchanged(R.BytesRead);
    detail::JobStep(Job, R.BytesRead, In->BytesAhead());
    R.Replaced = Out->Replaces();
    Out->Commit();
    return R;
}

} // namespace tarquel
