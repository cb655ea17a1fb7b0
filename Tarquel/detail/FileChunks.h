// Reading ahead and writing behind for the file operations: the files move
// in large pieces, while the operations still take their chunks one by one
// through the data buffer and write the same bytes. For a large regular
// input file the next piece is read, and the previous one written, by
// std::async while the current one is being processed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <Tarquel/TarquelTypes.h>
#include <Tarquel/detail/ChunkPump.h>
#include <framework/FileIO.h>

namespace tarquel::detail {

/// The size of the pieces that are read and written: 256 chunks.
inline constexpr std::int64_t kFilePiece = std::int64_t{1} << 20;

/// True when `In` is a regular file long enough for reading ahead and
/// writing behind to pay.
bool WorthBackground(framework::TUntypedFile& In);

/// Hands out an input file chunk by chunk from pieces read ahead.
class TChunkReader final : public TChunkSource {
public:
    TChunkReader(framework::TUntypedFile& In, bool Background);
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;
    /// A failed read raises here, when its data is due.
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len) override;
    bool AtEnd() override;
    /// Lets the read ahead come to rest; the file may be closed afterwards.
    void Finish() noexcept;

private:
    // Moves on to the next piece; false at the end of the input.
    bool Advance();
    void ReadAhead();

    framework::TUntypedFile& FIn;
    const bool FBackground;
    std::unique_ptr<std::uint8_t[]> FPiece, FNext;
    std::int64_t FPos = 0;
    std::int64_t FHave = 0;
    bool FInputEnded = false;
    std::future<std::int64_t> FReading; // last: waited for before the pieces go
};

/// The chaining state after one chunk, kept until the chunk is written.
struct TChunkState {
    TBlock IV{};
    TBlock Temp{};
    TBlock Block{};
};

/// Collects an output file's chunks and writes them in pieces.
///
/// A write that fails leaves the component as writing each chunk at once
/// would have: standing after the chunk whose write failed. `Save` takes
/// the state after each chunk as it comes; `Restore` puts back the state
/// after a chunk that is not the last one processed, with the chunk's 4096
/// bytes, which the data buffer then holds.
class TChunkWriter final : public TChunkSink {
public:
    using TSave = std::function<TChunkState()>;
    using TRestore = std::function<void(const TChunkState& State, const std::uint8_t* Chunk)>;

    /// With `Background` the pieces go out by std::async, and `Out`, opened
    /// by Rewrite without emptying it, is emptied that way before anything
    /// is written, so that the operation does not wait for it.
    TChunkWriter(framework::TUntypedFile& Out, bool Background, TSave Save, TRestore Restore);
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;
    /// Queues one chunk; a full piece goes out. EFileError "Tarquel: Error
    /// writing output file" when the file takes fewer bytes than it is
    /// given: at once, or with a later chunk when writing behind.
    void Write(const std::uint8_t* Src, std::int64_t Len) override;
    /// Writes everything queued and waits for it.
    void Flush();
    /// For an operation ended by another fault: writes the chunks processed
    /// before it, as they would have been one by one. A write that fails
    /// raises its own error, which comes first when chunks go one by one.
    void Settle();

private:
    struct TPiece {
        std::unique_ptr<std::uint8_t[]> Data;
        std::int64_t Len = 0;
        std::vector<TChunkState> States; // one per chunk that starts here
    };

    // Writes `P` here and now, checking the count.
    void WriteNow(TPiece& P);
    // Waits for the piece in flight and checks what it wrote.
    void Collect();
    // Raises the write error of `P` after `Written` of its bytes.
    [[noreturn]] void Failed(const TPiece& P, std::int64_t Written);
    void SendPiece();

    framework::TUntypedFile& FOut;
    const bool FBackground;
    TSave FSave;
    TRestore FRestore;
    TPiece FPiece, FSending;
    // Set while a write is under way and left set when it fails: nothing
    // is written after a failed write.
    bool FBroken = false;
    std::future<std::int64_t> FWriting; // last: waited for before the pieces go
};

} // namespace tarquel::detail
