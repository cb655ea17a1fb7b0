#include <Tarquel/detail/FileChunks.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include <Tarquel/TarquelErrors.h>
#include <Tarquel/detail/ModeTable.h>

namespace tarquel::detail {

namespace {

constexpr std::size_t kChunkSize = kChunkBytes;
constexpr auto kChunk = static_cast<std::int64_t>(kChunkSize);
constexpr std::size_t kChunkBlocks = kChunkSize / 8;

// Below this many chunks a piece is not worth a second thread.
constexpr std::size_t kMinSplitChunks = 16;

// The modes whose blocks do not depend on each other's results.
bool Independent(TCipherMode M, bool Encrypt) {
    return M == ECB || (!Encrypt && (M == CBC || M == CFB));
}

// `Count` chunks at `Data` in place, one run each, on the chain `Chain` with
// the working block `Block`, noting the state after each chunk in `States`.
void RunChunks(TFileWork& W, TChain Chain, TBlock& Block, std::uint8_t* Data, std::size_t Count,
               TChunkState* States) noexcept {
    const TModeOps& Ops = mode_ops(W.Mode);
    const TModeRun Run = W.Encrypt ? Ops.EncryptRun : Ops.DecryptRun;
    for (std::size_t I = 0; I < Count; ++I) {
        std::uint8_t* Chunk = Data + I * kChunkSize;
        Run(W.Core, Chain, Chunk, kChunkBlocks);
        std::copy_n(Chunk + kChunkSize - 8, 8, Block.begin());
        States[I] = {Chain.IV, Chain.Temp, Block};
    }
}

// `Count` whole chunks at `Data`, none of them the final one, exactly as
// one by one. In the modes whose blocks are independent, with `Split`, the
// second half goes to another thread: it starts from the block before it,
// which is the last input block of the first half (ECB keeps its register).
void Transform(TFileWork& W, std::uint8_t* Data, std::size_t Count, TChunkState* States, TWorker* Partner) {
    if (Count == 0) return;
    if (Partner != nullptr && Count >= 2 * kMinSplitChunks && Independent(W.Mode, W.Encrypt)) {
        const std::size_t Half = Count / 2;
        TBlock IV = W.Chain.IV;
        TBlock Temp = W.Chain.Temp;
        TBlock Block{};
        if (W.Mode != ECB) std::copy_n(Data + Half * kChunkSize - 8, 8, IV.begin());
        std::future<std::int64_t> Second;
        try {
            Second = Partner->Run([&] {
                RunChunks(W, {IV, Temp}, Block, Data + Half * kChunkSize, Count - Half, States + Half);
                return std::int64_t{0};
            });
        } catch (const std::system_error&) {
            // No thread to be had: all on this one.
        }
        if (Second.valid()) {
            RunChunks(W, W.Chain, W.Core.Block, Data, Half, States);
            Second.get();
            W.Chain.IV = IV;
            W.Chain.Temp = Temp;
            W.Core.Block = Block;
            return;
        }
    }
    RunChunks(W, W.Chain, W.Core.Block, Data, Count, States);
}

} // namespace

TPieceBuffer NewPieceBuffer(std::int64_t PieceSize) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(PieceSize) + 8);
}

TFilePlan PlanFile(framework::TUntypedFile& In) {
    const auto Size = In.FileSize();
    if (!Size) return {};
    if (*Size >= 4 * kFilePiece) return {.Background = true, .PieceSize = kFilePiece};
    // One chunk more than the file holds: the first read comes back short
    // and shows the end.
    return {.Background = false, .PieceSize = std::min(kFilePiece, (*Size / kChunk + 1) * kChunk)};
}

// --- TPieceReader ------------------------------------------------------------

TPieceReader::TPieceReader(framework::TUntypedFile& In, const TFilePlan& Plan)
    : FIn(In), FPlan(Plan), FCur(NewPieceBuffer(Plan.PieceSize)) {}

void TPieceReader::StartNext() {
    if (!FNext) FNext = NewPieceBuffer(FPlan.PieceSize);
    FNextKnown = false;
    if (FPlan.Background) FReading = FWorker.Run([this] { return FIn.BlockRead(FNext.get(), FPlan.PieceSize); });
}

std::int64_t TPieceReader::NextCount() {
    if (!FNextKnown) {
        FNextLen = FPlan.Background ? FReading.get() : FIn.BlockRead(FNext.get(), FPlan.PieceSize);
        FNextKnown = true;
    }
    return FNextLen;
}

std::int64_t TPieceReader::Take(TPieceBuffer& Buf, bool& Last) {
    if (!FStarted) {
        FStarted = true;
        FCurLen = FIn.BlockRead(FCur.get(), FPlan.PieceSize);
        // A read comes back short only at the end of the input.
        if (FCurLen == FPlan.PieceSize) StartNext();
    }
    const std::int64_t Len = FCurLen;
    Last = Len < FPlan.PieceSize || NextCount() == 0;
    std::swap(Buf, FCur);
    if (!Last) {
        std::swap(FCur, FNext);
        FCurLen = FNextLen;
        if (FCurLen == FPlan.PieceSize) StartNext();
    }
    return Len;
}

void TPieceReader::Finish() noexcept {
    if (FReading.valid()) FReading.wait();
}

// --- TPieceWriter ------------------------------------------------------------

TPieceWriter::TPieceWriter(framework::TUntypedFile& Out, const TFilePlan& Plan) : FOut(Out), FPlan(Plan) {
    if (!FPlan.Background) return;
    try {
        FSending.Data = NewPieceBuffer(FPlan.PieceSize);
        FSending.States.reserve(static_cast<std::size_t>(FPlan.PieceSize / kChunk) + 1);
        // Every later write waits for this one before it starts.
        if (FPlan.EmptyOutput)
            FWriting = FWorker.Run([this] {
                FOut.Truncate();
                return std::int64_t{0};
            });
    } catch (...) {
        // The output is left empty, as if it had been emptied on opening.
        if (FPlan.EmptyOutput) FOut.Truncate();
        throw;
    }
}

TPieceWriter::~TPieceWriter() {
    if (FWriting.valid()) FWriting.wait();
}

void TPieceWriter::Failed(const std::uint8_t* Data, const std::vector<TChunkState>& States, std::int64_t Written,
                          bool Newest) {
    // The chunk that did not fit whole; all but the last chunk of an
    // operation are full, so it starts at a multiple of the chunk size.
    const auto K = static_cast<std::size_t>(Written / kChunk);
    TWriteFailure F;
    F.Error = FOut.LastWriteError();
    // The state after the newest chunk processed is the one in place.
    if (K < States.size() && !(Newest && K + 1 == States.size())) {
        F.State = States[K];
        std::copy_n(Data + K * kChunkSize, kChunkSize, F.Chunk.begin());
    }
    throw F;
}

void TPieceWriter::Collect(bool Newest) {
    if (!FWriting.valid()) return;
    FBroken = true;
    const std::int64_t Written = FWriting.get();
    FWritten += Written;
    if (Written != FSending.Len) Failed(FSending.Data.get(), FSending.States, Written, Newest && FUpToDate);
    FBroken = false;
    FSending.Len = 0;
    FSending.States.clear();
}

void TPieceWriter::Write(TPieceBuffer& Buf, std::int64_t Len, std::vector<TChunkState>& States, bool UpToDate) {
    if (!FPlan.Background) {
        if (Len == 0) return;
        FBroken = true;
        const std::int64_t Written = FOut.BlockWrite(Buf.get(), Len);
        FWritten += Written;
        if (Written != Len) Failed(Buf.get(), States, Written, UpToDate);
        FBroken = false;
        return;
    }
    // The piece before this one is no longer the newest work.
    Collect(false);
    std::swap(Buf, FSending.Data);
    std::swap(States, FSending.States);
    FSending.Len = Len;
    FUpToDate = UpToDate;
    if (Len > 0) FWriting = FWorker.Run([this] { return FOut.BlockWrite(FSending.Data.get(), FSending.Len); });
}

void TPieceWriter::Flush() {
    Collect(true);
}

void TPieceWriter::Settle() {
    if (FBroken) return;
    Flush();
}

// --- the pump ----------------------------------------------------------------

std::uint64_t pump_file(TPieceReader& In, TPieceWriter& Out, const TFilePlan& Plan, TFileWork& W) {
    TPieceBuffer Work = NewPieceBuffer(Plan.PieceSize);
    std::vector<TChunkState> States;
    States.reserve(static_cast<std::size_t>(Plan.PieceSize / kChunk) + 1);
    // Shares the cipher work of large files; its thread starts with the
    // first piece it is given.
    TWorker Partner;
    // After each piece the data buffer holds its last chunk, as after the
    // chunk loop.
    const auto Keep = [&W](const std::uint8_t* Chunk) {
        W.BufferPtr = W.Buffer;
        std::memcpy(W.Buffer, Chunk, kChunkSize);
    };
    std::uint64_t Taken = 0;
    for (;;) {
        if (W.Between) W.Between(Taken);
        bool Last = false;
        const std::int64_t Len = In.Take(Work, Last);
        Taken += static_cast<std::uint64_t>(Len);
        if (!W.Encrypt && Len == 0) return Taken; // an empty input: nothing to decrypt or write
        // Every chunk is whole but the final one, which goes through the data
        // buffer: the last chunk of the last piece, or a padding block of
        // its own after an input that ends with a whole piece.
        const std::int64_t Whole = !Last ? Len / kChunk : Len == 0 ? 0 : (Len - 1) / kChunk;
        const auto Count = static_cast<std::size_t>(Whole);
        States.resize(Count);
        Transform(W, Work.get(), Count, States.data(), Plan.Background ? &Partner : nullptr);
        if (Count > 0) Keep(Work.get() + (Count - 1) * kChunkSize);
        if (!Last) {
            Out.Write(Work, Len, States, true);
            continue;
        }

        std::uint8_t* Final = Work.get() + Whole * kChunk;
        std::int64_t N = Len - Whole * kChunk;
        TChunkWork CW{W.Core, W.Mode, W.Chain, W.Buffer, W.BufferPtr};
        try {
            std::memcpy(W.Buffer, Final, static_cast<std::size_t>(N));
            const auto Given = static_cast<std::size_t>(N);
            N = static_cast<std::int64_t>(W.Encrypt ? pad_final_chunk(CW, Given)
                                                    : unpad_final_chunk(CW, Given, W.Strict));
        } catch (...) {
            // The chunks before the fault are written; the state has moved on
            // past them.
            Out.Write(Work, Whole * kChunk, States, false);
            throw;
        }
        std::memcpy(Final, W.Buffer, static_cast<std::size_t>(N));
        States.push_back({W.Chain.IV, W.Chain.Temp, W.Core.Block});
        Out.Write(Work, Whole * kChunk + N, States, true);
        return Taken;
    }
}

} // namespace tarquel::detail
