// Whole streams in 4096-byte chunks through the data buffer.
#include "../framework/Streams.h"
#include "Padding.h"
#include "Tarquel.h"

#include <algorithm>

namespace tarquel {

namespace {

using framework::soBeginning;

constexpr std::int64_t kChunk = 4096;

// The stream's size promises the bytes; a stream that delivers or accepts
// fewer would leave a silently corrupt output.
void ReadChunk(TStream& In, std::uint8_t* Data, std::int64_t Len) {
    if (In.Read(Data, Len) != Len) throw EFileError("Tarquel: Error reading input stream");
}

void WriteChunk(TStream& Out, const std::uint8_t* Data, std::int64_t Len) {
    if (Out.Write(Data, Len) != Len) throw EFileError("Tarquel: Error writing output stream");
}

// Measures the input and puts both streams at their start. Zero when the
// input is empty: then nothing is done at all.
std::int64_t StartStreams(TStream& In, TStream& Out) {
    // Writing a stream while reading it would overwrite the data not yet read.
    if (&In == &Out) throw EFileError("Tarquel: Input and output stream are the same");
    const std::int64_t S = In.Size();
    In.Seek(0, soBeginning);
    Out.Seek(0, soBeginning);
    if (In.Size() == 0) return 0;
    if (S < 0) throw EFileError("Tarquel: Error reading input stream");
    return S;
}

} // namespace

void TTarquel::EncryptStream(TStream& InputStream, TStream& OutputStream) {
    std::int64_t S = StartStreams(InputStream, OutputStream);
    if (S == 0) return;

    std::uint8_t* const Buf = FBuffer.data();
    for (std::int64_t K = S / kChunk; K > 0; --K) {
        ReadChunk(InputStream, Buf, kChunk);
        EncryptBuffer(kChunk);
        WriteChunk(OutputStream, Buf, kChunk);
        S -= kChunk;
    }
    // The tail always runs: a whole number of chunks ends with one block of
    // padding, as in a file.
    const std::int64_t R = S;
    if (R > 0) ReadChunk(InputStream, Buf, R);
    const std::int64_t P = 8 - R % 8;
    std::fill_n(Buf + R, P, static_cast<std::uint8_t>(P));
    EncryptBuffer(static_cast<std::int32_t>(R + P));
    WriteChunk(OutputStream, Buf, R + P);
}

void TTarquel::DecryptStream(TStream& InputStream, TStream& OutputStream) {
    const std::int64_t S = StartStreams(InputStream, OutputStream);
    if (S == 0) return;
    if (S % 8 != 0) throw EInputError("Tarquel: Input not valid - length not a multiple of 8");

    std::uint8_t* const Buf = FBuffer.data();
    // Drops the padding counted by the final chunk's last byte.
    const bool Strict = FStrictPadding;
    const auto Unpad = [Buf, Strict](std::int64_t Len) {
        const std::int64_t P = Strict ? static_cast<std::int64_t>(detail::StrictPaddingCount(Buf, Len)) : Buf[Len - 1];
        if (P > Len || (Strict && P == 0)) throw EInputError("Tarquel: Input not valid - bad padding");
        return Len - P;
    };
    const std::int64_t K = S / kChunk;
    const std::int64_t R = S % kChunk;
    for (std::int64_t I = 1; I <= K; ++I) {
        ReadChunk(InputStream, Buf, kChunk);
        DecryptBuffer(kChunk);
        WriteChunk(OutputStream, Buf, I == K && R == 0 ? Unpad(kChunk) : kChunk);
    }
    if (R > 0) {
        ReadChunk(InputStream, Buf, R);
        DecryptBuffer(static_cast<std::int32_t>(R));
        WriteChunk(OutputStream, Buf, Unpad(R));
    }
}

} // namespace tarquel
