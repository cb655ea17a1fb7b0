// Whole files in 4096-byte chunks through the data buffer.
#include "../framework/FileIO.h"
#include "FileChunks.h"
#include "Padding.h"
#include "Tarquel.h"

#include <algorithm>
#include <cerrno>

namespace tarquel {

namespace {

using framework::TUntypedFile;

constexpr std::int64_t kChunk = 4096;

// Opens the input read-only; the process-wide file mode stays read-only.
void OpenInput(TUntypedFile& In, const std::string& InputFile) {
    framework::FileMode = 0;
    // A name is a counted string; the system's calls would cut it at a NUL.
    if (InputFile.find('\0') != std::string::npos) throw EFileError("Tarquel: Input file not found");
    In.Assign(InputFile);
    if (!In.Reset(1)) throw EFileError("Tarquel: Input file not found", errno);
}

// Creates the output, unless it is the input: emptying it would destroy the
// data about to be read. With `EmptyNow` false an existing output is left
// for the chunk writer to empty on its own thread.
void OpenOutput(TUntypedFile& Out, const std::string& OutputFile, const TUntypedFile& In, bool EmptyNow) {
    if (OutputFile.find('\0') != std::string::npos) throw EFileError("Tarquel: Could not open output file");
    if (In.SameFileAs(OutputFile)) throw EFileError("Tarquel: Input and output file are the same");
    Out.Assign(OutputFile);
    if (!Out.Rewrite(1, EmptyNow)) throw EFileError("Tarquel: Could not open output file", errno);
}

[[noreturn]] void RaiseNotMultipleOf8() {
    throw EInputError("Tarquel: Input not valid - length not a multiple of 8");
}

} // namespace

void TTarquel::EncryptFile(const std::string& InputFile, const std::string& OutputFile) {
    CheckKeys();
    TUntypedFile In;
    TUntypedFile Out;
    OpenInput(In, InputFile);
    // The file moves in large pieces; the chunks go through FBuffer as ever.
    const bool Background = detail::WorthBackground(In);
    OpenOutput(Out, OutputFile, In, !Background);
    detail::TChunkWriter Writer(Out, Background);
    detail::TChunkReader Reader(In, Background);

    std::uint8_t* const Buf = FBuffer.data();
    bool AtEnd = false;
    while (!AtEnd) {
        std::int64_t N = Reader.Read(Buf, kChunk);
        // A read comes back short only at the end of the input.
        AtEnd = N < kChunk || Reader.AtEnd();
        if (AtEnd) {
            // The padding goes once, onto the chunk that reaches the end.
            const std::int64_t P = 8 - N % 8;
            std::fill_n(Buf + N, P, static_cast<std::uint8_t>(P));
            N += P;
        }
        EncryptBuffer(static_cast<std::int32_t>(N));
        Writer.Write(Buf, N);
    }
    Writer.Flush();
    Reader.Finish();
    In.Close();
    Out.Close();
}

void TTarquel::DecryptFile(const std::string& InputFile, const std::string& OutputFile) {
    CheckKeys();
    TUntypedFile In;
    TUntypedFile Out;
    OpenInput(In, InputFile);
    // A regular file's size is known before the output is created; a pipe's
    // shows chunk by chunk below.
    if (const auto Size = In.FileSize(); Size && *Size % 8 != 0) RaiseNotMultipleOf8();
    const bool Background = detail::WorthBackground(In);
    OpenOutput(Out, OutputFile, In, !Background);
    detail::TChunkWriter Writer(Out, Background);
    detail::TChunkReader Reader(In, Background);

    std::uint8_t* const Buf = FBuffer.data();
    bool AtEnd = false;
    while (!AtEnd) {
        std::int64_t N = Reader.Read(Buf, kChunk);
        if (N == 0) break; // an empty input: nothing to decrypt or write
        if (N % 8 != 0) RaiseNotMultipleOf8();
        DecryptBuffer(static_cast<std::int32_t>(N));
        AtEnd = N < kChunk || Reader.AtEnd();
        if (AtEnd) {
            // The last decrypted byte counts the padding bytes to drop.
            const std::int64_t P =
                FStrictPadding ? static_cast<std::int64_t>(detail::StrictPaddingCount(Buf, N)) : Buf[N - 1];
            if (P > N || (FStrictPadding && P == 0)) throw EInputError("Tarquel: Input not valid - bad padding");
            N -= P;
        }
        Writer.Write(Buf, N);
    }
    Writer.Flush();
    Reader.Finish();
    In.Close();
    Out.Close();
}

} // namespace tarquel
