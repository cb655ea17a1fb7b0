// The chunk loops of the stream and sequential operations. A measured
// stream goes chunk by chunk through the component's data buffer, the
// padding added to the chunk that reaches the end and removed from the last
// one on decryption; input of unknown length goes piece by piece through
// the incremental core. Where the chunks come from and go to, and how a
// short read or write is reported, is the business of the source and the
// sink.
#pragma once

#include <cstdint>

#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/StreamCore.h>

namespace tarquel::detail {

/// The input, chunk by chunk.
class TChunkSource {
public:
    virtual ~TChunkSource() = default;
    /// Copies up to `Len` bytes of what follows to `Dst` and returns the
    /// count: 0 only at the end of the input; for a measured source fewer
    /// than `Len` only at the end.
    virtual std::int64_t Read(std::uint8_t* Dst, std::int64_t Len) = 0;
    /// True when nothing follows what Read has handed out (measured
    /// sources).
    virtual bool AtEnd() = 0;
};

/// The output, chunk by chunk.
class TChunkSink {
public:
    virtual ~TChunkSink() = default;
    /// Takes the `Len` bytes of one processed chunk (none after a chunk that
    /// was all padding).
    virtual void Write(const std::uint8_t* Src, std::int64_t Len) = 0;
};

struct TPumpOptions {
    /// Decryption: only a final block ending in a count p from 1 to 8
    /// repeated p times is accepted.
    bool Strict = false;
};

/// Encrypts everything `In` delivers through the data buffer of `W` into
/// `Out`: whole chunks while reads fill them, then the tail with the padding
/// (an input of whole chunks ends with a tail that is the padding block
/// alone). An empty input gives one block of padding.
void pump_encrypt(TChunkSource& In, TChunkSink& Out, TChunkWork& W);

/// Decrypts everything `In` delivers through the data buffer of `W` into
/// `Out` and drops the padding
/// counted by the last byte. An empty input gives nothing. EInputError when
/// a chunk is not a multiple of 8 long or the padding is bad; the chunks
/// before such a fault have gone to `Out`.
void pump_decrypt(TChunkSource& In, TChunkSink& Out, TChunkWork& W, const TPumpOptions& Options);

/// Everything `In` delivers, in pieces of whatever size its reads give,
/// through the incremental core `Core` into `Out`, and the end of the data
/// after the last. The working storage is wiped afterwards.
void pump_pieces(TStreamCore& Core, TChunkSource& In, TChunkSink& Out);

} // namespace tarquel::detail
