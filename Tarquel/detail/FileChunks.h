// Whole files in large pieces: the input is read, and the output written,
// a piece at a time, and the chunks are transformed in place inside the
// piece; only the final chunk goes through the data buffer. The bytes, the
// chaining state and the data buffer end as when the chunks go one by one
// through EncryptBuffer and DecryptBuffer. For a large regular input file
// the next piece is read, and the previous one written, on threads while
// the current one is being processed, and in the modes whose blocks are
// independent two threads share the cipher work of a piece. Each of
// these jobs has one thread for the whole operation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/Worker.h>
#include <framework/FileIO.h>

namespace tarquel::detail {

/// The size of the pieces of a large file: 256 chunks.
inline constexpr std::int64_t kFilePiece = std::int64_t{1} << 20;

/// One piece's storage: the piece and room for the padding block.
using TPieceBuffer = std::unique_ptr<std::uint8_t[]>;
TPieceBuffer NewPieceBuffer(std::int64_t PieceSize);

/// How a file is to be moved.
struct TFilePlan {
    /// Read ahead, write behind and share the cipher work on threads.
    bool Background = false;
    /// A multiple of the chunk size, at most kFilePiece.
    std::int64_t PieceSize = kFilePiece;
    /// The output was opened as it is and is emptied before anything is
    /// written (on the writer's thread when in the background).
    bool EmptyOutput = true;
};

/// Large regular files are worth the threads; a small one is read in one
/// piece that fits it, with no thread and no large allocation.
TFilePlan PlanFile(framework::TUntypedFile& In);

/// Hands out an input file piece by piece, with one piece known ahead, so
/// that it is known whether anything follows a piece.
class TPieceReader {
public:
    TPieceReader(framework::TUntypedFile& In, const TFilePlan& Plan);
    TPieceReader(const TPieceReader&) = delete;
    TPieceReader& operator=(const TPieceReader&) = delete;
    ~TPieceReader() { Finish(); }
    /// Swaps the next piece into `Buf` (whose old storage the reader takes
    /// for its own) and returns its length; `Last` tells that nothing
    /// follows it. A failed read raises here, when its data is due.
    std::int64_t Take(TPieceBuffer& Buf, bool& Last);
    /// Lets the read ahead come to rest; the file may be closed afterwards.
    void Finish() noexcept;

private:
    // Completes the read into FNext and returns its count.
    std::int64_t NextCount();
    void StartNext();

    framework::TUntypedFile& FIn;
    const TFilePlan FPlan;
    TPieceBuffer FCur, FNext;
    std::int64_t FCurLen = 0;
    std::int64_t FNextLen = 0;
    bool FNextKnown = false;
    bool FStarted = false;
    std::future<std::int64_t> FReading;
    TWorker FWorker; // last: done before the pieces go
};

/// The chaining state after one chunk, kept until the chunk is written.
struct TChunkState {
    TBlock IV{};
    TBlock Temp{};
    TBlock Block{};
};

/// A write that came back short. The operation stands, as writing each
/// chunk at once would have left it, after the chunk whose write failed:
/// `State` is the chaining state after that chunk and `Chunk` its 4096
/// bytes, which the data buffer then holds; nothing when the state in place
/// (after the newest chunk processed) is already that one.
struct TWriteFailure {
    std::optional<TChunkState> State;
    std::array<std::uint8_t, kChunkBytes> Chunk{};
    /// The system's reason (an errno value).
    int Error = 0;
};

/// Writes an output file piece by piece. A write that fails raises
/// TWriteFailure, for the caller to put the state it carries in place.
class TPieceWriter {
public:
    /// With `Background` the pieces go out on a thread, and `Out`, opened
    /// by Rewrite without emptying it, is emptied that way before anything
    /// is written, so that the operation does not wait for it.
    TPieceWriter(framework::TUntypedFile& Out, const TFilePlan& Plan);
    TPieceWriter(const TPieceWriter&) = delete;
    TPieceWriter& operator=(const TPieceWriter&) = delete;
    ~TPieceWriter();
    /// Takes the `Len` bytes in `Buf`, with the state after each chunk that
    /// starts in them, and gives back free storage in `Buf` (and `States`).
    /// `UpToDate` tells that the component stands after the last of these
    /// chunks. TWriteFailure when the file takes fewer bytes than it is
    /// given: at once, or with a later piece when writing behind.
    void Write(TPieceBuffer& Buf, std::int64_t Len, std::vector<TChunkState>& States, bool UpToDate);
    /// Waits for everything written.
    void Flush();
    /// The bytes the output has taken so far.
    std::int64_t Written() const noexcept { return FWritten; }
    /// For an operation ended by another fault: the pieces given before it
    /// are written, as they would have been chunk by chunk. A write that
    /// fails raises its own error, which comes first when chunks go one by
    /// one.
    void Settle();

private:
    struct TPiece {
        TPieceBuffer Data;
        std::int64_t Len = 0;
        std::vector<TChunkState> States; // one per chunk that starts here
    };

    // Waits for the piece in flight and checks what it wrote; `Newest`
    // when no piece has been given after it.
    void Collect(bool Newest);
    // Raises the write error of the piece at `Data` after `Written` of its
    // bytes; `Newest` when the component stands after its last chunk.
    [[noreturn]] void Failed(const std::uint8_t* Data, const std::vector<TChunkState>& States, std::int64_t Written,
                             bool Newest);

    framework::TUntypedFile& FOut;
    const TFilePlan FPlan;
    TPiece FSending;
    bool FUpToDate = true; // of FSending
    // Set while a write is under way and left set when it fails: nothing
    // is written after a failed write.
    bool FBroken = false;
    std::int64_t FWritten = 0;
    std::future<std::int64_t> FWriting;
    TWorker FWorker; // last: done before the pieces go
};

/// The component's parts that a file operation works on.
struct TFileWork {
    TTarquelCore& Core;
    TCipherMode Mode;
    TChain Chain;
    /// The data buffer (kChunkBytes + 9 bytes); the final chunk goes
    /// through it.
    std::uint8_t* Buffer;
    /// Set to the data buffer once a chunk has been processed.
    std::uint8_t*& BufferPtr;
    bool Encrypt;
    /// Decryption: only a final block ending in a count p from 1 to 8
    /// repeated p times is accepted.
    bool Strict = false;
    /// Told the input bytes taken so far, before each piece is processed;
    /// it may raise to end the operation.
    std::function<void(std::uint64_t Taken)> Between;
};

/// The whole file from `In` to `Out`: encrypted and padded, or decrypted
/// with the padding dropped, exactly as chunk by chunk through the data
/// buffer. EInputError as the chunk loop raises it, after the chunks before
/// the fault have been handed to `Out`. Returns the input bytes taken.
std::uint64_t pump_file(TPieceReader& In, TPieceWriter& Out, const TFilePlan& Plan, TFileWork& W);

} // namespace tarquel::detail
