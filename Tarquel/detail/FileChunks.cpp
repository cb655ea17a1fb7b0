#include <Tarquel/detail/FileChunks.h>

#include <algorithm>
#include <cstring>

#include <Tarquel/TarquelErrors.h>

namespace tarquel::detail {

namespace {

std::unique_ptr<std::uint8_t[]> NewPiece() {
    return std::make_unique_for_overwrite<std::uint8_t[]>(kFilePiece);
}

constexpr auto kChunk = static_cast<std::int64_t>(kChunkSize);

} // namespace

bool WorthBackground(framework::TUntypedFile& In) {
    const auto Size = In.FileSize();
    return Size && *Size >= 4 * kFilePiece;
}

// --- TChunkReader ------------------------------------------------------------

TChunkReader::TChunkReader(framework::TUntypedFile& In, bool Background)
    : FIn(In), FBackground(Background), FPiece(NewPiece()) {
    if (!FBackground) return;
    FNext = NewPiece();
    ReadAhead();
}

void TChunkReader::ReadAhead() {
    FReading = std::async(std::launch::async, [this] { return FIn.BlockRead(FNext.get(), kFilePiece); });
}

bool TChunkReader::Advance() {
    if (FInputEnded) return false;
    if (FBackground) {
        FHave = FReading.get();
        std::swap(FPiece, FNext);
    } else {
        FHave = FIn.BlockRead(FPiece.get(), kFilePiece);
    }
    // A read comes back short only at the end of the input.
    FInputEnded = FHave < kFilePiece;
    if (FBackground && !FInputEnded) ReadAhead();
    FPos = 0;
    return FHave > 0;
}

std::int64_t TChunkReader::Read(std::uint8_t* Dst, std::int64_t Len) {
    std::int64_t Done = 0;
    while (Done < Len) {
        if (FPos == FHave && !Advance()) break;
        const std::int64_t N = std::min(Len - Done, FHave - FPos);
        std::memcpy(Dst + Done, FPiece.get() + FPos, static_cast<std::size_t>(N));
        FPos += N;
        Done += N;
    }
    return Done;
}

bool TChunkReader::AtEnd() {
    return FPos == FHave && !Advance();
}

void TChunkReader::Finish() noexcept {
    if (FReading.valid()) FReading.wait();
}

// --- TChunkWriter ------------------------------------------------------------

TChunkWriter::TChunkWriter(framework::TUntypedFile& Out, bool Background, TSave Save, TRestore Restore)
    : FOut(Out), FBackground(Background), FSave(std::move(Save)), FRestore(std::move(Restore)) {
    try {
        FPiece.Data = NewPiece();
        FPiece.States.reserve(kFilePiece / kChunk + 1);
        if (FBackground) {
            FSending.Data = NewPiece();
            FSending.States.reserve(kFilePiece / kChunk + 1);
        }
    } catch (...) {
        // The output is left empty, as if it had been emptied on opening.
        if (FBackground) FOut.Truncate();
        throw;
    }
    // Every later write waits for this one before it starts.
    if (FBackground)
        FWriting = std::async(std::launch::async, [this] {
            FOut.Truncate();
            return std::int64_t{0};
        });
}

void TChunkWriter::Failed(const TPiece& P, std::int64_t Written) {
    // The chunk that did not fit whole; all but the last chunk of an
    // operation are full, so it starts at a multiple of the chunk size.
    const auto K = static_cast<std::size_t>(Written / kChunk);
    const TChunkState* Last = !FPiece.States.empty() ? &FPiece.States.back() : nullptr;
    if (Last == nullptr && !FSending.States.empty()) Last = &FSending.States.back();
    if (K < P.States.size() && &P.States[K] != Last) FRestore(P.States[K], P.Data.get() + K * kChunk);
    throw EFileError(msg::WriteFileError, FOut.LastWriteError());
}

void TChunkWriter::WriteNow(TPiece& P) {
    if (P.Len == 0) return;
    FBroken = true;
    const std::int64_t Written = FOut.BlockWrite(P.Data.get(), P.Len);
    if (Written != P.Len) Failed(P, Written);
    FBroken = false;
    P.Len = 0;
    P.States.clear();
}

void TChunkWriter::Collect() {
    if (!FWriting.valid()) return;
    FBroken = true;
    const std::int64_t Written = FWriting.get();
    if (Written != FSending.Len) Failed(FSending, Written);
    FBroken = false;
    FSending.Len = 0;
    FSending.States.clear();
}

void TChunkWriter::SendPiece() {
    if (!FBackground) {
        WriteNow(FPiece);
        return;
    }
    Collect();
    std::swap(FPiece, FSending);
    FWriting = std::async(std::launch::async, [this] { return FOut.BlockWrite(FSending.Data.get(), FSending.Len); });
}

void TChunkWriter::Write(const std::uint8_t* Src, std::int64_t Len) {
    FPiece.States.push_back(FSave());
    while (Len > 0) {
        const std::int64_t N = std::min(Len, kFilePiece - FPiece.Len);
        std::memcpy(FPiece.Data.get() + FPiece.Len, Src, static_cast<std::size_t>(N));
        FPiece.Len += N;
        Src += N;
        Len -= N;
        if (FPiece.Len == kFilePiece) SendPiece();
    }
}

void TChunkWriter::Flush() {
    Collect();
    WriteNow(FPiece);
}

void TChunkWriter::Settle() {
    if (FBroken) return;
    Flush();
}

} // namespace tarquel::detail
