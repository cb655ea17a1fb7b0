// The file job: both ends opened and checked here, the data moved by the
// piece pipeline (a regular input) or the incremental core (anything else),
// the output put in place only once everything has succeeded.
#include <Tarquel/FileJob.h>

#include <array>
#include <optional>
#include <tuple>

#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/ChunkPump.h>
#include <Tarquel/detail/JobStep.h>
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
    explicit TTargetSink(TOutputTarget& Out) : FOut(Out) {}
    void Write(const std::uint8_t* Src, std::int64_t Len) override {
        if (Len <= 0) return;
        FOut.Write(Src, static_cast<std::size_t>(Len));
        FWritten += static_cast<std::uint64_t>(Len);
    }
    std::uint64_t Written() const noexcept { return FWritten; }

private:
    TOutputTarget& FOut;
    std::uint64_t FWritten = 0;
};

} // namespace

TFileJobResult RunFileJob(TTarquel& T, const TFileJob& Job) {
    T.CheckKeys();
    std::optional<TInputFile> In;
    if (Job.Input.Fd >= 0)
        In.emplace(Job.Input.Fd, Job.Input.Path);
    else
        In.emplace(Job.Input.Path);
    // A regular input shows a bad length before the output is touched.
    if (!Job.Encrypt && In->Regular() && In->BytesAhead() % 8 != 0) throw EInputError(msg::NotMultipleOf8);

    TOutputRules Rules{.Input = &*In, .Guarded = Job.Guarded, .TemporaryNamed = Job.TemporaryNamed};
    std::optional<TOutputTarget> Out;
    if (Job.Output.Fd >= 0)
        Out.emplace(Job.Output.Fd, std::move(Rules));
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
        TTargetSink Sink(*Out);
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
