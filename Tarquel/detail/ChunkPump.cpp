#include <Tarquel/detail/ChunkPump.h>

#include <algorithm>
#include <array>

#include <Tarquel/detail/Wipe.h>

namespace tarquel::detail {

namespace {

constexpr auto kChunk = static_cast<std::int64_t>(kChunkBytes);

} // namespace

void pump_encrypt(TChunkSource& In, TChunkSink& Out, TChunkWork& W) {
    for (;;) {
        const std::int64_t N = In.Read(W.Buffer, kChunk);
        if (N == kChunk) {
            crypt_chunk(W, kChunkBytes, true);
            Out.Write(W.Buffer, N);
            continue;
        }
        // The tail, which the padding goes onto once.
        const std::size_t Padded = pad_final_chunk(W, static_cast<std::size_t>(N));
        Out.Write(W.Buffer, static_cast<std::int64_t>(Padded));
        return;
    }
}

void pump_decrypt(TChunkSource& In, TChunkSink& Out, TChunkWork& W, const TPumpOptions& Options) {
    for (;;) {
        std::int64_t N = In.Read(W.Buffer, kChunk);
        if (N == 0) return; // an empty input: nothing to decrypt or write
        if (N < kChunk || In.AtEnd()) {
            // The last decrypted byte counts the padding bytes to drop.
            N = static_cast<std::int64_t>(unpad_final_chunk(W, static_cast<std::size_t>(N), Options.Strict));
            Out.Write(W.Buffer, N);
            return;
        }
        crypt_chunk(W, kChunkBytes, false);
        Out.Write(W.Buffer, N);
    }
}

void pump_pieces(TStreamCore& Core, TChunkSource& In, TChunkSink& Out) {
    // A piece, and in front of it what the core still holds from before.
    std::array<std::uint8_t, kChunkBytes + kLaxHold + 8> Buf;
    try {
        for (;;) {
            const std::int64_t N = In.Read(Buf.data(), kChunk);
            if (N <= 0) break;
            const std::size_t Given = Core.Update(Buf.data(), static_cast<std::size_t>(N), Buf.data());
            Out.Write(Buf.data(), static_cast<std::int64_t>(Given));
        }
        Out.Write(Buf.data(), static_cast<std::int64_t>(Core.Finish(Buf.data())));
    } catch (...) {
        secure_wipe_object(Buf);
        throw;
    }
    secure_wipe_object(Buf);
}

} // namespace tarquel::detail
