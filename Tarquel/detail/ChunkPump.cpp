#include <Tarquel/detail/ChunkPump.h>

#include <algorithm>
#include <array>

#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/Wipe.h>

namespace tarquel::detail {

namespace {

constexpr auto kChunk = static_cast<std::int64_t>(kChunkSize);

} // namespace

void pump_encrypt(TChunkSource& In, TChunkSink& Out, std::uint8_t* Buf, const TChunkCrypt& Crypt) {
    bool AtEnd = false;
    while (!AtEnd) {
        std::int64_t N = In.Read(Buf, kChunk);
        AtEnd = N < kChunk || In.AtEnd();
        // The padding goes once, onto the chunk that reaches the end.
        if (AtEnd) N = static_cast<std::int64_t>(AppendPadding(Buf, static_cast<std::size_t>(N)));
        Crypt(static_cast<std::int32_t>(N));
        Out.Write(Buf, N);
    }
}

void pump_decrypt(TChunkSource& In, TChunkSink& Out, std::uint8_t* Buf, const TChunkCrypt& Crypt,
                  const TPumpOptions& Options) {
    bool AtEnd = false;
    while (!AtEnd) {
        std::int64_t N = In.Read(Buf, kChunk);
        if (N == 0) break; // an empty input: nothing to decrypt or write
        if (N % 8 != 0) throw EInputError(msg::NotMultipleOf8);
        Crypt(static_cast<std::int32_t>(N));
        AtEnd = N < kChunk || In.AtEnd();
        // The last decrypted byte counts the padding bytes to drop.
        if (AtEnd) N -= static_cast<std::int64_t>(PaddingToDrop(Buf + N, static_cast<std::size_t>(N), Options.Strict));
        Out.Write(Buf, N);
    }
}

void pump_pieces(TStreamCore& Core, TChunkSource& In, TChunkSink& Out) {
    // A piece, and in front of it what the core still holds from before.
    std::array<std::uint8_t, kChunkSize + kLaxHold + 8> Buf;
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
