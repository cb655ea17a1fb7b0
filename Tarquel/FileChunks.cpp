#include "FileChunks.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "TarquelErrors.h"

namespace tarquel::detail {

TChunkReader::TChunkReader(framework::TUntypedFile& In)
    : FIn(In), FPiece(std::make_unique_for_overwrite<std::uint8_t[]>(kFilePiece)) {}

void TChunkReader::Refill() {
    if (FInputEnded) return;
    const std::int64_t Left = FHave - FPos;
    std::memmove(FPiece.get(), FPiece.get() + FPos, static_cast<std::size_t>(Left));
    FPos = 0;
    FHave = Left;
    // A read comes back short only at the end of the input.
    const std::int64_t Want = kFilePiece - FHave;
    const std::int64_t Got = FIn.BlockRead(FPiece.get() + FHave, Want);
    FHave += Got;
    FInputEnded = Got < Want;
}

std::int64_t TChunkReader::Read(std::uint8_t* Dst, std::int64_t Len) {
    if (FHave - FPos < Len) Refill();
    const std::int64_t N = std::min(Len, FHave - FPos);
    std::memcpy(Dst, FPiece.get() + FPos, static_cast<std::size_t>(N));
    FPos += N;
    return N;
}

bool TChunkReader::AtEnd() {
    if (FPos == FHave) Refill();
    return FPos == FHave;
}

TChunkWriter::TChunkWriter(framework::TUntypedFile& Out)
    : FOut(Out), FPiece(std::make_unique_for_overwrite<std::uint8_t[]>(kFilePiece)) {}

TChunkWriter::~TChunkWriter() {
    if (FHave == 0 || std::uncaught_exceptions() == 0) return;
    try {
        Flush();
    } catch (...) {
    }
}

void TChunkWriter::Write(const std::uint8_t* Src, std::int64_t Len) {
    while (Len > 0) {
        const std::int64_t N = std::min(Len, kFilePiece - FHave);
        std::memcpy(FPiece.get() + FHave, Src, static_cast<std::size_t>(N));
        FHave += N;
        Src += N;
        Len -= N;
        if (FHave == kFilePiece) Flush();
    }
}

void TChunkWriter::Flush() {
    const std::int64_t N = FHave;
    FHave = 0;
    if (N > 0 && FOut.BlockWrite(FPiece.get(), N) != N) throw EFileError("Tarquel: Error writing output file");
}

} // namespace tarquel::detail
