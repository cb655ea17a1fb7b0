// Reading ahead and writing behind for the file operations: the files move
// in large pieces, while the operations still take their 4096-byte chunks
// one by one through the data buffer and write the same bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "../framework/FileIO.h"

namespace tarquel::detail {

/// The size of the pieces that are read and written: 256 chunks.
inline constexpr std::int64_t kFilePiece = std::int64_t{1} << 20;

/// Hands out an input file chunk by chunk from pieces read ahead.
class TChunkReader {
public:
    explicit TChunkReader(framework::TUntypedFile& In);
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;
    /// Copies up to `Len` bytes of what follows to `Dst` and returns the
    /// count: fewer than `Len` only at the end of the input.
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len);
    /// True when nothing follows what Read has handed out.
    bool AtEnd();

private:
    // Moves what is left to the front and reads on behind it.
    void Refill();

    framework::TUntypedFile& FIn;
    std::unique_ptr<std::uint8_t[]> FPiece;
    std::int64_t FPos = 0;
    std::int64_t FHave = 0;
    bool FInputEnded = false;
};

/// Collects an output file's chunks and writes them in pieces.
class TChunkWriter {
public:
    explicit TChunkWriter(framework::TUntypedFile& Out);
    /// When an exception ends the operation, the chunks processed before it
    /// are still written, as they would have been one by one; a failure in
    /// doing so gives way to that exception.
    ~TChunkWriter();
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;
    /// Queues `Len` bytes; a full piece goes out at once. EFileError
    /// "Tarquel: Error writing output file" when the file takes fewer bytes
    /// than it is given.
    void Write(const std::uint8_t* Src, std::int64_t Len);
    /// Writes what is queued.
    void Flush();

private:
    framework::TUntypedFile& FOut;
    std::unique_ptr<std::uint8_t[]> FPiece;
    std::int64_t FHave = 0;
};

} // namespace tarquel::detail
