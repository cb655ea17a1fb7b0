// encrypt, decrypt and mac: whole files and pipes.
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>
#include <Tarquel/TextCheck.h>
#include <framework/Streams.h>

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

std::optional<sys::FileInfo> OutputStat(const std::string& Path) {
    sys::FileInfo St;
    if (!(Path == "-" ? sys::Stat(sys::kStdout, St) : sys::Stat(Path, St))) return std::nullopt;
    return St;
}

/// The bytes of a regular input from where its descriptor stands to its
/// end: standard input may have been read in part before the tool started.
std::uint64_t BytesAhead(int Fd, const sys::FileInfo& St) {
    const std::int64_t At = sys::Position(Fd);
    const std::uint64_t Size = St.Size;
    return At > 0 && static_cast<std::uint64_t>(At) <= Size ? Size - static_cast<std::uint64_t>(At) : Size;
}

/// A regular input must end the run as long as it began: one cut short or
/// grown by another process while it was read gives a wrong result. `Ahead`
/// is what BytesAhead gave at the start, `Read` the bytes the run took.
void CheckInputUnchanged(const std::string& Name, int Fd, const sys::FileInfo& Start, std::uint64_t Ahead,
                         std::uint64_t Read) {
    const std::uint64_t Size = Start.Size;
    sys::FileInfo Now;
    const std::uint64_t NowSize = sys::Stat(Fd, Now) ? Now.Size : Size;
    if (NowSize != Size || Read != Ahead)
        throw ToolError("tarquel: " + Name + ": the input changed size while it was read (" + std::to_string(Size) +
                        " bytes at the start, " + std::to_string(NowSize) + " at the end, " + std::to_string(Read) +
                        " read)");
}

/// The input bytes the component's file operations must have read to write
/// `OutSize` bytes from an input of `InSize` bytes; `InSize` itself when the
/// output agrees with it, something else when it does not.
std::uint64_t ReadFromOutput(bool Encrypt, std::uint64_t InSize, std::uint64_t OutSize) {
    if (Encrypt) return OutSize == InSize - InSize % 8 + 8 ? InSize : OutSize;
    return OutSize < InSize && OutSize + 8 >= InSize ? InSize : OutSize;
}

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
    const std::string& InName = In.Name();
    const std::string OutName = DisplayName(O.Output, false);
    const int InFd = In.Fd();
    const sys::FileInfo& InSt = In.Info();
    const bool RegularIn = InSt.Regular();
    // Writing over the input while reading it would destroy it.
    if (const auto OutSt = OutputStat(O.Output); OutSt && RegularIn && OutSt->Regular() && InSt.SameFile(*OutSt))
        throw Named(OutName, EFileError(msg::SameFile));

    const std::uint64_t Total = RegularIn ? BytesAhead(InFd, InSt) : 0;
    const bool ShowProgress =
        !O.Quiet && (O.Progress || (sys::IsTerminal(sys::kStderr) && Total >= kProgressThreshold));

    OutputStream Out(O.Output);
    if (O.ExpectUtf8 && !Out.Replaces())
        throw UsageError("--expect utf8 needs -o OUT, a file: it is checked before it is put in place", O.Usage);

    // Declared before the progress line, whose thread reads it until the
    // line is destroyed.
    std::atomic<std::uint64_t> Done{0};
    std::unique_ptr<ProgressLine> Progress;
    try {
        if (RegularIn && O.Input != "-" && Out.Replaces()) {
            // The component's own file operations, into the temporary file,
            // which grows as the chunks are written: its size tells how far
            // the run is.
            if (ShowProgress)
                Progress = std::make_unique<ProgressLine>(Total, [Fd = Out.Fd()] {
                    sys::FileInfo St;
                    return sys::Stat(Fd, St) ? St.Size : 0;
                });
            Encrypt ? T.EncryptFile(O.Input, Out.WritePath()) : T.DecryptFile(O.Input, Out.WritePath());
            sys::FileInfo Written;
            if (!sys::Stat(Out.Fd(), Written)) throw EFileError(msg::WriteFileError, errno);
            Done = ReadFromOutput(Encrypt, Total, Written.Size);
        } else {
            if (ShowProgress) Progress = std::make_unique<ProgressLine>(Total, [&Done] { return Done.load(); });
            CountingInput Input(InFd, Done);
            framework::THandleStream Output(Out.Fd());
            if (Encrypt) {
                T.EncryptSequence(Input, Output);
            } else {
                // A regular file shows a bad length before anything is written.
                if (RegularIn && Total % 8 != 0) throw EInputError(msg::NotMultipleOf8);
                T.DecryptSequence(Input, Output);
            }
        }
        // The text check reads the plaintext back before OUT is put in place.
        if (O.ExpectUtf8) CheckUtf8File(Out.WritePath());
    } catch (const EFileError& E) {
        throw Named(E.Message() == msg::InputFileNotFound ? InName : OutName, E);
    } catch (const framework::Exception& E) {
        // Bad data, or a read the system refused.
        throw Named(InName, E);
    }
    if (RegularIn) CheckInputUnchanged(InName, InFd, InSt, Total, Done.load());
    if (Progress) Progress->Finish(true);
    Out.Commit();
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
    const std::string& InName = In.Name();
    const int InFd = In.Fd();
    const sys::FileInfo& InSt = In.Info();
    const std::uint64_t Ahead = InSt.Regular() ? BytesAhead(InFd, InSt) : 0;
    std::atomic<std::uint64_t> Done{0};
    try {
        CountingInput Input(InFd, Done);
        framework::TNullStream Nowhere;
        T.EncryptSequence(Input, Nowhere);
    } catch (const framework::Exception& E) {
        throw Named(InName, E);
    }
    if (InSt.Regular()) CheckInputUnchanged(InName, InFd, InSt, Ahead, Done.load());
    std::string Mac;
    T.CBCMACString(Mac);
    OutputStream Out("-");
    Out.Write(Mac + "\n");
    return 0;
}

} // namespace tarquel::cli
