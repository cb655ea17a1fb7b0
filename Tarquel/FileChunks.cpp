/*
 * Buffers file input and output in pieces of kFilePiece bytes, optionally on a TBackground thread.
 * With a worker, the reader reads the next piece while the current one is consumed, and the writer
 * writes a full piece while the next one fills; each swaps two buffers rather than copying.
 * FPending marks a task that was started but not yet waited for. Every path that touches the other
 * buffer or the file waits on that task first, so Finish or Flush collects the last task and its
 * error.
 */
#include "FileChunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "TarquelErrors.h"

namespace tarquel::detail {

namespace {

std::unique_ptr<std::uint8_t[]> NewPiece() {
    return std::make_unique_for_overwrite<std::uint8_t[]>(kFilePiece);
}

} // namespace

bool WorthBackground(framework::TUntypedFile& In) {
    const auto Size = In.FileSize();
    // An unknown size, or one under four pieces, gives no worker.
    return Size && *Size >= 4 * kFilePiece;
}

TChunkReader::TChunkReader(framework::TUntypedFile& In, bool Background)
    : FIn(In), FPiece(NewPiece()), FWorker(Background ? std::make_unique<TBackground>() : nullptr) {
    if (FWorker) {
        FNext = NewPiece();
        // The first read starts at once, so the first Advance only has to wait for it.
        StartNext();
    }
}

void TChunkReader::StartNext() {
    FPending = true;
    // The task writes only FNext, FNextHave and FNextEnded, and the caller reads them only after
    // Wait.
    FWorker->Start([this] {
        // A read comes back short only at the end of the input.
        FNextHave = FIn.BlockRead(FNext.get(), kFilePiece);
        FNextEnded = FNextHave < kFilePiece;
    });
}

bool TChunkReader::Advance() {
    if (FInputEnded) return false;
    if (FWorker) {
        FPending = false;
        FWorker->Wait();
        // Hands the filled buffer to the reader and the used one to the next read, without
        // copying.
        std::swap(FPiece, FNext);
        FHave = FNextHave;
        FInputEnded = FNextEnded;
        if (!FInputEnded) StartNext();
    } else {
        FHave = FIn.BlockRead(FPiece.get(), kFilePiece);
        FInputEnded = FHave < kFilePiece;
    }
    FPos = 0;
    // An empty last read reports no data, so Read stops and AtEnd returns true.
    return FHave > 0;
}

std::int64_t TChunkReader::Read(std::uint8_t* Dst, std::int64_t Len) {
    std::int64_t Done = 0;
    while (Done < Len) {
        // Refills only when the piece is used up; a false Advance ends the loop, so Done can be
        // less than Len.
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

void TChunkReader::Finish() {
    if (!FWorker || !FPending) return;
    FPending = false;
    FWorker->Wait();
}

TChunkWriter::TChunkWriter(framework::TUntypedFile& Out, bool Background) : FOut(Out) {
    try {
        FPiece = NewPiece();
        if (Background) {
            FSending = NewPiece();
            FWorker = std::make_unique<TBackground>();
        }
    } catch (...) {
        // The output is left empty, as if it had been emptied on opening.
        if (Background) FOut.Truncate();
        throw;
    }
    if (!FWorker) return;
    // Every later write waits for this task before it starts.
    FPending = true;
    FWorker->Start([this] { FOut.Truncate(); });
}

TChunkWriter::~TChunkWriter() {
    // Flush normally writes the tail. Only while an exception unwinds does the destructor try to
    // save the buffered bytes, and it swallows any error rather than throw during unwinding.
    if (std::uncaught_exceptions() == 0) return;
    try {
        if (FPending) FWorker->Wait();
    } catch (...) {
        // If the pending write failed, the buffered piece is not written after it.
        return;
    }
    try {
        WritePiece(FPiece.get(), FHave);
    } catch (...) {
    }
}

void TChunkWriter::WritePiece(const std::uint8_t* Data, std::int64_t Len) {
    if (Len > 0 && FOut.BlockWrite(Data, Len) != Len) throw EFileError("Tarquel: Error writing output file", errno);
}

void TChunkWriter::SendPiece() {
    if (!FWorker) {
        const std::int64_t N = std::exchange(FHave, 0);
        WritePiece(FPiece.get(), N);
        return;
    }
    if (FPending) {
        FPending = false;
        FWorker->Wait();
    }
    // The full piece becomes FSending for the worker, and the emptied buffer becomes the one to
    // fill.
    std::swap(FPiece, FSending);
    const std::int64_t N = std::exchange(FHave, 0);
    FPending = true;
    // N is captured by value because FHave is already back at zero when the task runs.
    FWorker->Start([this, N] { WritePiece(FSending.get(), N); });
}

void TChunkWriter::Write(const std::uint8_t* Src, std::int64_t Len) {
    while (Len > 0) {
        const std::int64_t N = std::min(Len, kFilePiece - FHave);
        std::memcpy(FPiece.get() + FHave, Src, static_cast<std::size_t>(N));
        FHave += N;
        Src += N;
        Len -= N;
        if (FHave == kFilePiece) SendPiece();
    }
}

void TChunkWriter::Flush() {
    if (FPending) {
        FPending = false;
        FWorker->Wait();
    }
    const std::int64_t N = std::exchange(FHave, 0);
    WritePiece(FPiece.get(), N);
}

} // namespace tarquel::detail
