// Whole files, chunk by chunk through the data buffer (the chunk pump),
// read ahead and written behind in larger pieces.
#include <Tarquel/Tarquel.h>

#include <algorithm>
#include <cerrno>

#include <Tarquel/detail/FileChunks.h>
#include <Tarquel/detail/JobStep.h>
#include <Tarquel/detail/Wipe.h>
#include <framework/FileIO.h>
#include <framework/SystemFiles.h>

namespace tarquel {

namespace {

using framework::TUntypedFile;

// Opens the input read-only; the process-wide file mode stays read-only.
void OpenInput(TUntypedFile& In, const std::string& InputFile) {
    framework::FileMode = 0;
    // A name is a counted string; the system's calls would cut it at a NUL.
    if (InputFile.find('\0') != std::string::npos) throw EFileError(msg::InputFileNotFound);
    In.Assign(InputFile);
    if (!In.Reset(1)) throw EFileError(msg::InputFileNotFound, In.ErrorCode());
}

// Creates the output, unless it is the input: emptying it would destroy the
// data about to be read. With `EmptyNow` false an existing output is left
// for the chunk writer to empty while the work starts.
void OpenOutput(TUntypedFile& Out, const std::string& OutputFile, const TUntypedFile& In, bool EmptyNow) {
    if (OutputFile.find('\0') != std::string::npos) throw EFileError(msg::CannotOpenOutput);
    if (In.SameFileAs(OutputFile)) throw EFileError(msg::SameFile);
    Out.Assign(OutputFile);
    if (!Out.Rewrite(1, EmptyNow)) throw EFileError(msg::CannotOpenOutput, Out.ErrorCode());
}

} // namespace

void TTarquel::CryptFile(const std::string& InputFile, const std::string& OutputFile, bool Encrypt) {
    CheckKeys();
    TUntypedFile In;
    TUntypedFile Out;
    OpenInput(In, InputFile);
    // A regular file's size is known before the output is created; a pipe's
    // shows chunk by chunk.
    if (const auto Size = In.FileSize(); !Encrypt && Size && *Size % 8 != 0) throw EInputError(msg::NotMultipleOf8);
    const bool Background = detail::PlanFile(In).Background;
    OpenOutput(Out, OutputFile, In, !Background);
    PipeFile(In, Out, Encrypt, Background, nullptr);
    In.Close();
    Out.Close();
}

std::pair<std::uint64_t, std::uint64_t> TTarquel::PipeFile(TUntypedFile& In, TUntypedFile& Out, bool Encrypt,
                                                           bool EmptyOutput, const TFileJob* Job) {
    detail::TFilePlan Plan = detail::PlanFile(In);
    Plan.EmptyOutput = EmptyOutput;
    detail::TPieceWriter Writer(Out, Plan);
    detail::TPieceReader Reader(In, Plan);
    detail::TFileWork Work{
        .Core = *FCore,
        .Mode = FCipherMode,
        .Chain = {FIV, FTemp},
        .Buffer = FBuffer.data(),
        .BufferPtr = FBufferPtr,
        .Encrypt = Encrypt,
        .Strict = FStrictPadding,
        .Between = {},
    };
    if (Job) {
        // The bytes from where the input stands to its end.
        const std::int64_t Size = In.FileSize().value_or(0);
        const std::int64_t At = std::clamp<std::int64_t>(framework::sys::Position(In.Handle()), 0, Size);
        Work.Between = [Job, Total = static_cast<std::uint64_t>(Size - At)](std::uint64_t Taken) {
            detail::JobStep(*Job, Taken, Total);
        };
    }
    // The buffer's bytes past the chunk change only with the last chunk.
    std::array<std::uint8_t, kBufferSize - kChunkSize> Tail{};
    std::copy(FBuffer.begin() + kChunkSize, FBuffer.end(), Tail.begin());
    std::uint64_t Taken = 0;
    try {
        try {
            Taken = detail::pump_file(Reader, Writer, Plan, Work);
            Writer.Flush();
        } catch (const detail::TWriteFailure&) {
            throw;
        } catch (...) {
            Writer.Settle();
            throw;
        }
    } catch (detail::TWriteFailure& F) {
        // The component stands after the chunk whose write failed.
        if (F.State) {
            FIV = F.State->IV;
            FTemp = F.State->Temp;
            FCore->Block = F.State->Block;
            FBufferPtr = FBuffer.data();
            std::copy(F.Chunk.begin(), F.Chunk.end(), FBuffer.begin());
            std::copy(Tail.begin(), Tail.end(), FBuffer.begin() + kChunkSize);
        }
        detail::secure_wipe_object(F.Chunk);
        throw EFileError(msg::WriteFileError, F.Error);
    }
    Reader.Finish();
    return {Taken, static_cast<std::uint64_t>(Writer.Written())};
}

void TTarquel::EncryptFile(const std::string& InputFile, const std::string& OutputFile) {
    CryptFile(InputFile, OutputFile, true);
}

void TTarquel::DecryptFile(const std::string& InputFile, const std::string& OutputFile) {
    CryptFile(InputFile, OutputFile, false);
}

} // namespace tarquel
