// encrypt, decrypt and mac: whole files and pipes.
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <Tarquel/FileJob.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>
#include <Tarquel/TextCheck.h>
#include <framework/Streams.h>

#include "Cleanup.h"
#include "Io.h"
#include "KeyOptions.h"
#include "Options.h"
#include "Progress.h"
#include "Streams.h"
#include "System.h"

namespace tarquel::cli {

namespace {

// Inputs from this size on show a progress line on a terminal by themselves.
constexpr std::uint64_t kProgressThreshold = 64ull << 20;

/// Closes a descriptor the command opened itself.
struct FdGuard {
    int Fd = -1;
    bool Owned = false;
    ~FdGuard() {
        if (Owned && Fd >= 0) sys::Close(Fd);
    }
};

/// A descriptor read until it ends, counting the bytes for a progress line
/// and for the check that a regular input did not change while it was read.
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

/// The length of the longest start of `Bytes` that holds no sequence cut
/// at its end: the last 1 to 3 bytes of a chunk may begin a character that
/// the next chunk ends.
std::size_t WholeCharacters(std::string_view Bytes) {
    const std::size_t N = Bytes.size();
    for (std::size_t Back = 1; Back <= 3 && Back <= N; ++Back) {
        const auto B = static_cast<unsigned char>(Bytes[N - Back]);
        if ((B & 0xC0) == 0x80) continue; // a continuation byte
        const std::size_t Need = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
        return Need > Back ? N - Back : N;
    }
    return N;
}

/// --expect utf8 for decrypt: the plaintext written to `Path` (the
/// temporary output, not yet in place) is read back and must be UTF-8.
void CheckUtf8File(const std::string& Path) {
    FdGuard In;
    In.Fd = sys::OpenRead(Path);
    In.Owned = true;
    if (In.Fd < 0) throw EFileError(msg::WriteFileError, errno);
    std::string Buf;
    std::vector<std::uint8_t> Chunk(1 << 20);
    for (;;) {
        const std::size_t N = ReadFull(In.Fd, Chunk.data(), Chunk.size());
        Buf.append(reinterpret_cast<const char*>(Chunk.data()), N);
        const std::size_t Whole = N < Chunk.size() ? Buf.size() : WholeCharacters(Buf);
        const bool Good = IsUtf8(std::string_view(Buf).substr(0, Whole));
        SecureWipe(Buf.data(), Whole);
        Buf.erase(0, Whole);
        if (!Good) {
            SecureWipe(Chunk.data(), Chunk.size());
            throw EInputError(msg::NotUtf8);
        }
        if (N < Chunk.size()) break;
    }
    SecureWipe(Chunk.data(), Chunk.size());
}

/// The component's exception `E` of a file run, named after the file it
/// concerns.
ToolError FileFailure(const framework::Exception& E, const std::string& InName, const std::string& OutName) {
    const std::string& Text = E.Message();
    if (Text == msg::InputFileNotFound || Text == msg::InputChanged) return InputFailure(InName, E);
    // The output could not be opened, written or put in place, or it is
    // the input, the key file or the IV file.
    if (dynamic_cast<const EFileError*>(&E)) return Named(OutName, E);
    // Bad data, or a read the system refused.
    return Named(InName, E);
}

/// decrypt --expect utf8: the plaintext is read back from the temporary
/// OUT before it is put in place.
void DecryptChecked(TTarquel& T, const Options& O, InputStream& In, const std::string& OutName) {
    TOutputRules Rules;
    Rules.Input = &In.File();
    Rules.Guarded = SecretFiles(O.Keys);
    std::optional<OutputStream> Out;
    Out.emplace(O.Output, std::move(Rules));
    if (!Out->Replaces())
        throw UsageError("--expect utf8 needs -o OUT, a file: it is checked before it is put in place", O.Usage);
    try {
        if (In.File().Regular() && In.File().BytesAhead() % 8 != 0) throw EInputError(msg::NotMultipleOf8);
        std::atomic<std::uint64_t> Done{0};
        CountingInput Input(In.Fd(), Done);
        framework::THandleStream Output(Out->Fd());
        T.DecryptSequence(Input, Output);
        In.File().CheckUnchanged(Done.load());
        CheckUtf8File(Out->WritePath());
    } catch (const framework::Exception& E) {
        throw FileFailure(E, In.Name(), OutName);
    }
    Out->Commit();
}

int RunFileCommand(const Options& O, bool Encrypt) {
    if (Encrypt) RefuseRawToTerminal(O);
    RefuseSecretFileAsOutput(O.Keys, O.Output);
    RefuseSecretFileOnStandardInput(O);
    TTarquel T;
    T.SetCipherMode(O.Mode);
    T.SetStrictPadding(!Encrypt && !O.LaxPadding);
    {
        KeyMaterial Keys(O.Keys, O.Mode, Encrypt);
        Keys.Load(T);
    }
    T.CheckKeys();

    InputStream In(O.Input);
    const std::string OutName = DisplayName(O.Output, false);
    if (O.ExpectUtf8) {
        DecryptChecked(T, O, In, OutName);
        return 0;
    }
    const std::uint64_t Total = In.File().BytesAhead();
    const bool ShowProgress =
        !O.Quiet && (O.Progress || (sys::IsTerminal(sys::kStderr) && Total >= kProgressThreshold));

    // The library's file job does the work: OUT refused when it is IN or a
    // secret file, written beside its place and put there only on success.
    TFileJob Job;
    Job.Input = {In.Name(), In.Fd()};
    Job.Output = O.Output == "-" ? TFileEnd{OutName, sys::kStdout} : TFileEnd{O.Output, -1};
    Job.Encrypt = Encrypt;
    Job.Guarded = SecretFiles(O.Keys);
    Job.TemporaryNamed = [](const std::string& Temp) {
        const InterruptsHeld Held;
        RemoveOnInterrupt(Temp);
    };
    // Declared before the progress line, whose thread reads it until the
    // line is destroyed.
    std::atomic<std::uint64_t> Done{0};
    std::unique_ptr<ProgressLine> Progress;
    if (ShowProgress) {
        Job.Progress = [&Done](std::uint64_t Read, std::uint64_t) { Done.store(Read, std::memory_order_relaxed); };
        Progress = std::make_unique<ProgressLine>(Total, [&Done] { return Done.load(std::memory_order_relaxed); });
    }
    try {
        RunFileJob(T, Job);
    } catch (const framework::Exception& E) {
        throw FileFailure(E, In.Name(), OutName);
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
    RefuseSecretFileAsOutput(O.Keys, "-");
    RefuseSecretFileOnStandardInput(O);
    TTarquel T;
    T.SetCipherMode(CBC);
    {
        KeyMaterial Keys(O.Keys, CBC);
        Keys.Load(T);
    }
    T.CheckKeys();
    InputStream In(O.Input);
    std::atomic<std::uint64_t> Done{0};
    try {
        CountingInput Input(In.Fd(), Done);
        framework::TNullStream Nowhere;
        T.EncryptSequence(Input, Nowhere);
        In.File().CheckUnchanged(Done.load());
    } catch (const framework::Exception& E) {
        throw InputFailure(In.Name(), E);
    }
    std::string Mac;
    T.CBCMACString(Mac);
    OutputStream Out("-");
    Out.Write(Mac + "\n");
    return 0;
}

} // namespace tarquel::cli
