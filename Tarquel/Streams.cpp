// Whole streams chunk by chunk through the data buffer (the chunk pump),
// and input of unknown length piece by piece through the incremental core.
#include <Tarquel/Tarquel.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <Tarquel/detail/ChunkPump.h>
#include <framework/Streams.h>

namespace tarquel {

namespace {

using framework::soBeginning;

// A stream whose size promises the bytes: one that delivers fewer would
// leave a silently corrupt output.
// The key and IV are checked after the first read, as the first chunk's
// buffer operation would.
class TMeasuredSource final : public detail::TChunkSource {
public:
    TMeasuredSource(TStream& In, std::int64_t Size, const TTarquel& T) : FIn(In), FLeft(Size), FT(T) {}
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len) override {
        const std::int64_t N = std::min(Len, FLeft);
        if (N > 0 && FIn.Read(Dst, N) != N) throw EFileError(msg::ReadStreamError);
        FLeft -= N;
        if (!FChecked) FT.CheckKeys();
        FChecked = true;
        return N;
    }
    bool AtEnd() override { return FLeft == 0; }

private:
    TStream& FIn;
    std::int64_t FLeft;
    const TTarquel& FT;
    bool FChecked = false;
};

// A stream read until its Read returns 0, in pieces of whatever size it
// gives.
class TPieceSource final : public detail::TChunkSource {
public:
    explicit TPieceSource(TStream& In) : FIn(In) {}
    std::int64_t Read(std::uint8_t* Dst, std::int64_t Len) override {
        if (FEnded) return 0;
        const std::int64_t N = FIn.Read(Dst, Len);
        FEnded = N <= 0;
        return FEnded ? 0 : N;
    }
    bool AtEnd() override { return FEnded; }

private:
    TStream& FIn;
    bool FEnded = false;
};

// Every byte must go: a stream that takes fewer raises `Message`.
class TStreamSink final : public detail::TChunkSink {
public:
    TStreamSink(TStream& Out, const char* Message) : FOut(Out), FMessage(Message) {}
    void Write(const std::uint8_t* Src, std::int64_t Len) override {
        if (Len <= 0) return;
        errno = 0;
        // A stream over a descriptor leaves the system's reason for a short
        // write (a full device) in errno; others leave 0.
        if (FOut.Write(Src, Len) != Len) throw EFileError(FMessage, errno);
    }

private:
    TStream& FOut;
    const char* FMessage;
};

// Measures the input and puts both streams at their start. Zero when the
// input is empty: then nothing is done at all.
std::int64_t StartStreams(TStream& In, TStream& Out) {
    // Writing a stream while reading it would overwrite the data not yet read.
    if (&In == &Out) throw EFileError(msg::SameStream);
    const std::int64_t S = In.Size();
    In.Seek(0, soBeginning);
    Out.Seek(0, soBeginning);
    if (In.Size() == 0) return 0;
    if (S < 0) throw EFileError(msg::ReadStreamError);
    return S;
}

} // namespace

void TTarquel::EncryptStream(TStream& InputStream, TStream& OutputStream) {
    const std::int64_t S = StartStreams(InputStream, OutputStream);
    if (S == 0) return;
    TMeasuredSource In(InputStream, S, *this);
    TStreamSink Out(OutputStream, msg::WriteStreamError);
    detail::TChunkWork W{*FCore, FCipherMode, {FIV, FTemp}, FBuffer.data(), FBufferPtr};
    detail::pump_encrypt(In, Out, W);
}

void TTarquel::DecryptStream(TStream& InputStream, TStream& OutputStream) {
    const std::int64_t S = StartStreams(InputStream, OutputStream);
    if (S == 0) return;
    if (S % 8 != 0) throw EInputError(msg::NotMultipleOf8);
    TMeasuredSource In(InputStream, S, *this);
    TStreamSink Out(OutputStream, msg::WriteStreamError);
    detail::TChunkWork W{*FCore, FCipherMode, {FIV, FTemp}, FBuffer.data(), FBufferPtr};
    detail::pump_decrypt(In, Out, W, {.Strict = FStrictPadding});
}

void TTarquel::EncryptSequence(TStream& InputStream, TStream& OutputStream) {
    CheckKeys();
    TPieceSource In(InputStream);
    TStreamSink Out(OutputStream, msg::WriteFileError);
    detail::TStreamCore Core(*FCore, FCipherMode, {FIV, FTemp}, true, false);
    detail::pump_pieces(Core, In, Out);
}

void TTarquel::DecryptSequence(TStream& InputStream, TStream& OutputStream) {
    CheckKeys();
    TPieceSource In(InputStream);
    TStreamSink Out(OutputStream, msg::WriteFileError);
    detail::TStreamCore Core(*FCore, FCipherMode, {FIV, FTemp}, false, FStrictPadding);
    detail::pump_pieces(Core, In, Out);
}

} // namespace tarquel
