// Reading ahead and writing behind for the file operations: the files move
// in large pieces, while the operations still take their 4096-byte chunks
// one by one through the data buffer and write the same bytes. For a large
// regular input file the next piece is read, and the previous one written,
// on threads of their own while the current one is being processed.
#pragma once

#include <cstdint>
#include <memory>

#include "../framework/FileIO.h"
#include "Background.h"

namespace tarquel::detail {

/// The size of the pieces that are read and written: 256 chunks.
inline constexpr std::int64_t kFilePiece = std::int64_t{1} << 20;

/// True when `In` is a regular file long enough for reading ahead and
/// writing behind on threads to pay.
bool WorthBackground(framework::TUntypedFile& In);

/// Hands out an input file chunk by chunk from pieces read ahead.
class TChunkReader {
public:
    TChunkReader(framework::TUntypedFile& In, bool Background);
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;
    /// Copies up to `Len` bytes of what follows to `Dst` and returns the
    /// count: fewer than `Len` only at the end of the input. A failed read
    /// raises here, when its data is due.
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len);
    /// True when nothing follows what Read has handed out.
    bool AtEnd();
    /// Lets the read ahead come to rest; the file may be closed afterwards.
    void Finish();

private:
    // Moves on to the next piece; false at the end of the input.
    bool Advance();
    void StartNext();

    framework::TUntypedFile& FIn;
    std::unique_ptr<std::uint8_t[]> FPiece, FNext;
    std::int64_t FPos = 0;
    std::int64_t FHave = 0;
    std::int64_t FNextHave = 0;
    bool FInputEnded = false;
    bool FNextEnded = false;
    bool FPending = false;
    std::unique_ptr<TBackground> FWorker;
};

/// Collects an output file's chunks and writes them in pieces.
class TChunkWriter {
public:
    /// With `Background` the pieces go out on a thread of their own, and
    /// `Out`, opened by Rewrite without emptying it, is emptied there before
    /// anything is written, so that the operation does not wait for it.
    TChunkWriter(framework::TUntypedFile& Out, bool Background);
    /// When an exception ends the operation, the chunks processed before it
    /// are still written, as they would have been one by one; a failure in
    /// doing so gives way to that exception.
    ~TChunkWriter();
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;
    /// Queues `Len` bytes; a full piece goes out. EFileError "Tarquel: Error
    /// writing output file" when the file takes fewer bytes than it is
    /// given: at once, or with a later chunk when writing behind.
    void Write(const std::uint8_t* Src, std::int64_t Len);
    /// Writes everything queued and waits for it.
    void Flush();

private:
    void WritePiece(const std::uint8_t* Data, std::int64_t Len);
    void SendPiece();

    framework::TUntypedFile& FOut;
    std::unique_ptr<std::uint8_t[]> FPiece, FSending;
    std::int64_t FHave = 0;
    bool FPending = false;
    std::unique_ptr<TBackground> FWorker;
};

} // namespace tarquel::detail
