// Data in pieces through the C interface: a TEncryptor or TDecryptor behind
// an opaque pointer.
#include "Handle.h"

#include <memory>
#include <optional>
#include <span>
#include <variant>

// Holds either direction's stream. Msg is this stream's own message: Guard writes it in OnStream,
// and tarquel_stream_errmsg reads it.
struct tarquel_stream {
    std::variant<tarquel::TEncryptor, tarquel::TDecryptor> S;
    tarquel::capi::TMessage Msg;
};

namespace {

using namespace tarquel;
using namespace tarquel::capi;

// Both alternatives bind to TCipherStream&, so update and final work the same way without checking
// the direction.
TCipherStream& Of(tarquel_stream* S) {
    return std::visit([](auto& X) -> TCipherStream& { return X; }, S->S);
}

// A zero length gives an empty span without using Data, so a NULL pointer with length 0 never
// becomes a span.
std::span<const std::uint8_t> Bytes(const void* Data, std::size_t Len) {
    return Len == 0 ? std::span<const std::uint8_t>() : std::span(static_cast<const std::uint8_t*>(Data), Len);
}

// Any other value, such as 2, throws TARQUEL_E_ARGUMENT before a stream is built.
bool Decrypting(int Direction) {
    if (Direction != TARQUEL_ENCRYPT && Direction != TARQUEL_DECRYPT)
        throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadDirection};
    return Direction == TARQUEL_DECRYPT;
}

// A null stream has no Msg to write to, so it returns straight away. Otherwise Guard turns
// anything thrown into a status and a message in S->Msg.
template <class F> tarquel_status OnStream(tarquel_stream* S, F&& Fn) noexcept {
    if (S == nullptr) return TARQUEL_E_ARGUMENT;
    return Guard(S->Msg, [&] { Fn(Of(S)); });
}

} // namespace

extern "C" {

// The message lives in ctx->Msg, so a null ctx must return before Guard. *out is nulled first, so
// it stays NULL if the call fails.
tarquel_status tarquel_stream_new(tarquel_ctx* ctx, int direction, tarquel_stream** out) {
    if (ctx == nullptr) return TARQUEL_E_ARGUMENT;
    return Guard(ctx->Msg, [&] {
        CheckPointer(out);
        *out = nullptr;
        const TTarquel& T = ctx->T;
        *out = Decrypting(direction) ? new tarquel_stream{TDecryptor(T), {}} : new tarquel_stream{TEncryptor(T), {}};
    });
}

// No handle exists yet, so failures are recorded in the thread's LastError.
tarquel_status tarquel_stream_new_value(int direction, const void* key, size_t key_len, const void* iv, size_t iv_len,
                                        int mode, unsigned flags, tarquel_stream** out) {
    return Guard(LastError(), [&] {
        CheckPointer(out);
        *out = nullptr;
        CheckData(key, key_len);
        CheckData(iv, iv_len);
        // Only the lax-padding bit is allowed; TARQUEL_TEXT, for example, gives
        // TARQUEL_E_ARGUMENT.
        if ((flags & ~static_cast<unsigned>(TARQUEL_LAX_PADDING)) != 0)
            throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadFlags};
        const TCipherMode Mode = ToMode(mode);
        std::optional<std::span<const std::uint8_t>> IV;
        // A NULL iv leaves IV empty, which means no IV. A non-NULL iv of length 0 gives an empty
        // span instead.
        if (iv != nullptr) IV = Bytes(iv, iv_len);
        const bool Strict = (flags & TARQUEL_LAX_PADDING) == 0;
        *out = Decrypting(direction) ? new tarquel_stream{TDecryptor(Bytes(key, key_len), Mode, IV, Strict), {}}
                                     : new tarquel_stream{TEncryptor(Bytes(key, key_len), Mode, IV), {}};
    });
}

tarquel_status tarquel_stream_update(tarquel_stream* s, const void* in, size_t in_len, void* out, size_t* out_len) {
    return OnStream(s, [&](TCipherStream& S) {
        CheckData(in, in_len);
        // The capacity is checked before Update, so a buffer that is too small fails before any
        // input is taken.
        CheckCapacity(out, out_len, S.UpdateSize(in_len));
        *out_len = S.Update(Bytes(in, in_len), {static_cast<std::uint8_t*>(out), *out_len});
    });
}

tarquel_status tarquel_stream_final(tarquel_stream* s, void* out, size_t* out_len) {
    return OnStream(s, [&](TCipherStream& S) {
        CheckCapacity(out, out_len, S.FinishSize());
        *out_len = S.Finish({static_cast<std::uint8_t*>(out), *out_len});
    });
}

const char* tarquel_stream_errmsg(const tarquel_stream* s) {
    if (s == nullptr) return kNullHandle;
    return s->Msg.Text;
}

void tarquel_stream_free(tarquel_stream* s) {
    // Deleting NULL does nothing.
    delete s; // the stream wipes its key schedule, register and held data
}

} // extern "C"
