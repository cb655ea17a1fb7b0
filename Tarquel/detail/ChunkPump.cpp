#include <Tarquel/detail/ChunkPump.h>

#include <algorithm>

#include <Tarquel/detail/Padding.h>

namespace tarquel::detail {

namespace {

constexpr auto kChunk = static_cast<std::int64_t>(kChunkSize);

} // namespace

void pump_encrypt(TChunkSource& In, TChunkSink& Out, std::uint8_t* Buf, const TChunkCrypt& Crypt,
                  const TPumpOptions& Options) {
    bool AtEnd = false;
    while (!AtEnd) {
        std::int64_t N = In.Read(Buf, kChunk);
        AtEnd = N < kChunk || (!Options.EndByShortRead && In.AtEnd());
        if (AtEnd) {
            // The padding goes once, onto the chunk that reaches the end.
            const std::int64_t P = 8 - N % 8;
            std::fill_n(Buf + N, P, static_cast<std::uint8_t>(P));
            N += P;
        }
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
        if (AtEnd) {
            // The last decrypted byte counts the padding bytes to drop.
            const std::int64_t P = Options.Strict
                                       ? static_cast<std::int64_t>(StrictPaddingCount(Buf, static_cast<std::size_t>(N)))
                                       : Buf[N - 1];
            if (P > N || (Options.Strict && P == 0)) throw EInputError(msg::BadPadding);
            N -= P;
        }
        Out.Write(Buf, N);
    }
}

} // namespace tarquel::detail
