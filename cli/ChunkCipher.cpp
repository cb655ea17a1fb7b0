#include "ChunkCipher.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <framework/Exceptions.h>

#include "Io.h"

namespace tarquel::cli {

namespace {

constexpr std::size_t kChunk = 4096;

void Emit(ChunkTarget& Out, const std::uint8_t* Data, std::size_t Len, std::size_t Consumed) {
    // As with files, with the system's reason alongside.
    if (Out.Fd >= 0 && !WriteAll(Out.Fd, Data, Len)) throw EFileError("Tarquel: Error writing output file", errno);
    if (Out.Done) Out.Done->fetch_add(Consumed, std::memory_order_relaxed);
}

[[noreturn]] void RaiseNotMultipleOf8() {
    throw EInputError("Tarquel: Input not valid - length not a multiple of 8");
}

} // namespace

void EncryptChunks(TTarquel& T, int InFd, ChunkTarget Out) {
    T.CheckKeys();
    std::uint8_t* const Buf = T.Buffer().data();
    for (;;) {
        std::size_t N = ReadFull(InFd, Buf, kChunk);
        const std::size_t Consumed = N;
        const bool AtEnd = N < kChunk;
        if (AtEnd) {
            // A full chunk followed by the end gets its padding as a chunk
            // of its own: the same bytes as padding it in place.
            const std::size_t P = 8 - N % 8;
            std::fill_n(Buf + N, P, static_cast<std::uint8_t>(P));
            N += P;
        }
        T.EncryptBuffer(static_cast<std::int32_t>(N));
        Emit(Out, Buf, N, Consumed);
        if (AtEnd) return;
    }
}

void DecryptChunks(TTarquel& T, int InFd, ChunkTarget Out) {
    T.CheckKeys();
    // A regular file shows a bad length before anything is written.
    struct stat St {};
    if (::fstat(InFd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size % 8 != 0) RaiseNotMultipleOf8();

    std::uint8_t* const Buf = T.Buffer().data();
    std::array<std::uint8_t, kChunk> Next{};
    std::size_t N = ReadFull(InFd, Buf, kChunk);
    while (N > 0) {
        // Only a full chunk may have another one after it.
        const std::size_t NextN = N == kChunk ? ReadFull(InFd, Next.data(), kChunk) : 0;
        const bool AtEnd = NextN == 0;
        if (N % 8 != 0) RaiseNotMultipleOf8();
        T.DecryptBuffer(static_cast<std::int32_t>(N));
        std::size_t Keep = N;
        if (AtEnd) {
            std::size_t P = Buf[N - 1];
            if (T.GetStrictPadding()) {
                // The same rule as the component's file operations.
                P = 0;
                if (const std::size_t Q = Buf[N - 1]; Q >= 1 && Q <= 8) {
                    P = Q;
                    for (std::size_t I = N - Q; I < N; ++I)
                        if (Buf[I] != Q) P = 0;
                }
                if (P == 0) throw EInputError("Tarquel: Input not valid - bad padding");
            }
            if (P > N) throw EInputError("Tarquel: Input not valid - bad padding");
            Keep -= P;
        }
        Emit(Out, Buf, Keep, N);
        if (AtEnd) return;
        std::copy_n(Next.data(), NextN, Buf);
        N = NextN;
    }
}

} // namespace tarquel::cli
