// The C handle: one TTarquel component behind an opaque pointer.
#include "Handle.h"

#include <Tarquel/FileJob.h>
#include <Tarquel/SecureWipe.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using namespace tarquel;
using namespace tarquel::capi;

/// Runs `Fn(component)` on a handle; a NULL handle is an argument error.
template <class F> tarquel_status OnHandle(tarquel_ctx* Ctx, F&& Fn) noexcept {
    // With no handle there is no message buffer to fill, so a NULL handle returns the status
    // alone; tarquel_errmsg(NULL) then gives the null-handle text.
    if (Ctx == nullptr) return TARQUEL_E_ARGUMENT;
    return Guard(Ctx->Msg, [&] { Fn(Ctx->T); });
}

std::string_view View(const void* Data, std::size_t Len) {
    // Zero length yields an empty view without touching Data, which CheckData allows to be NULL in
    // that case.
    return Len == 0 ? std::string_view() : std::string_view(static_cast<const char*>(Data), Len);
}

unsigned Form(const TTarquel& T) {
    return T.GetStringMode() == smEncode ? TARQUEL_TEXT : TARQUEL_RAW;
}

/// The caller's buffer through EncryptBuffer or DecryptBuffer, in the
/// component's own buffer, which is wiped afterwards.
template <class Op> void RunBuffer(TTarquel& T, void* Buf, std::size_t Len, Op Run) {
    CheckData(Buf, Len);
    // A length the component refuses is handed on so that it says so.
    const auto L = Len > static_cast<std::size_t>(kMaxBufferLen) ? 0 : static_cast<std::int32_t>(Len);
    // Run works on the component's buffer, not on Buf, so the caller's bytes change only after Run
    // returns; on any exception Buf keeps its old contents and the component's buffer is wiped.
    auto B = T.Buffer();
    if (L > 0) std::memcpy(B.data(), Buf, Len);
    try {
        Run(L);
    } catch (...) {
        SecureWipe(B.data(), B.size());
        throw;
    }
    std::memcpy(Buf, B.data(), Len);
    SecureWipe(B.data(), B.size());
}

} // namespace

extern "C" {

tarquel_ctx* tarquel_new(void) {
    try {
        // A new handle starts in ECB with text strings and strict padding. Any exception,
        // allocation failure included, gives NULL, and the unique_ptr frees whatever was built.
        auto Ctx = std::make_unique<tarquel_ctx>();
        Ctx->T.SetCipherMode(ECB);
        Ctx->T.SetStringMode(smEncode);
        Ctx->T.SetStrictPadding(true);
        return Ctx.release();
    } catch (...) {
        return nullptr;
    }
}

void tarquel_free(tarquel_ctx* ctx) {
    delete ctx; // ~TTarquel wipes the key schedule, register and buffer
}

const char* tarquel_errmsg(const tarquel_ctx* ctx) {
    // The returned text lives inside the handle and is replaced by the handle's next
    // status-returning call; it is empty after one that succeeded.
    if (ctx == nullptr) return kNullHandle;
    return ctx->Msg.Text;
}

tarquel_status tarquel_set_mode(tarquel_ctx* ctx, int mode) {
    return OnHandle(ctx, [&](TTarquel& T) { T.SetCipherMode(ToMode(mode)); });
}

int tarquel_get_mode(const tarquel_ctx* ctx) {
    // Getters return int rather than a status, so -1 marks a NULL handle.
    return ctx == nullptr ? -1 : static_cast<int>(ctx->T.GetCipherMode());
}

tarquel_status tarquel_set_string_mode(tarquel_ctx* ctx, int string_mode) {
    return OnHandle(ctx, [&](TTarquel& T) {
        // Only the two C constants are accepted; anything else fails before the component's string
        // mode changes.
        if (string_mode != TARQUEL_TEXT && string_mode != TARQUEL_RAW)
            throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadFlags};
        T.SetStringMode(string_mode == TARQUEL_TEXT ? smEncode : smNormal);
    });
}

int tarquel_get_string_mode(const tarquel_ctx* ctx) {
    return ctx == nullptr ? -1 : static_cast<int>(Form(ctx->T));
}

tarquel_status tarquel_set_strict_padding(tarquel_ctx* ctx, int strict) {
    // Any nonzero value turns strict padding on.
    return OnHandle(ctx, [&](TTarquel& T) { T.SetStrictPadding(strict != 0); });
}

int tarquel_get_strict_padding(const tarquel_ctx* ctx) {
    return ctx == nullptr ? -1 : (ctx->T.GetStrictPadding() ? 1 : 0);
}

tarquel_status tarquel_set_key(tarquel_ctx* ctx, const void* key, size_t key_len) {
    return OnHandle(ctx, [&](TTarquel& T) {
        // A NULL key with length 0 passes here and reaches InitialiseString as an empty view,
        // which leaves the length rule to the component.
        CheckData(key, key_len);
        T.InitialiseString(View(key, key_len));
    });
}

tarquel_status tarquel_set_iv(tarquel_ctx* ctx, const void* iv, size_t iv_len) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckData(iv, iv_len);
        T.LoadIVString(View(iv, iv_len));
    });
}

tarquel_status tarquel_burn(tarquel_ctx* ctx) {
    return OnHandle(ctx, [&](TTarquel& T) { T.Burn(); });
}

tarquel_status tarquel_encrypt_block(tarquel_ctx* ctx, const uint8_t in[8], uint8_t out[8]) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckPointer(in);
        CheckPointer(out);
        TBlock B;
        // Working on a local copy lets in and out be the same array; the copy is wiped once out is
        // written.
        std::memcpy(B.data(), in, 8);
        T.EncryptBlock(B, B);
        std::memcpy(out, B.data(), 8);
        SecureWipeObject(B);
    });
}

tarquel_status tarquel_decrypt_block(tarquel_ctx* ctx, const uint8_t in[8], uint8_t out[8]) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckPointer(in);
        CheckPointer(out);
        TBlock B;
        std::memcpy(B.data(), in, 8);
        T.DecryptBlock(B, B);
        std::memcpy(out, B.data(), 8);
        SecureWipeObject(B);
    });
}

tarquel_status tarquel_encrypt_buffer(tarquel_ctx* ctx, void* buf, size_t len) {
    return OnHandle(ctx, [&](TTarquel& T) { RunBuffer(T, buf, len, [&](std::int32_t L) { T.EncryptBuffer(L); }); });
}

tarquel_status tarquel_decrypt_buffer(tarquel_ctx* ctx, void* buf, size_t len) {
    return OnHandle(ctx, [&](TTarquel& T) { RunBuffer(T, buf, len, [&](std::int32_t L) { T.DecryptBuffer(L); }); });
}

tarquel_status tarquel_encrypt_string(tarquel_ctx* ctx, const void* in, size_t in_len, void* out, size_t* out_len) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckData(in, in_len);
        // Capacity is checked before any cipher work, against the encrypted size for the handle's
        // current string form; a short buffer gets the required size back in *out_len.
        CheckCapacity(out, out_len, tarquel_encrypted_size(in_len, Form(T)));
        std::string Result = EncryptCopy(T, in, in_len);
        Deliver(Result, out, out_len);
    });
}

tarquel_status tarquel_decrypt_string(tarquel_ctx* ctx, const void* in, size_t in_len, void* out, size_t* out_len) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckData(in, in_len);
        // The decrypted bound is a maximum: Deliver later sets *out_len to the real plaintext
        // size, which may be smaller.
        CheckCapacity(out, out_len, tarquel_decrypted_max_size(in_len, Form(T)));
        // The ciphertext goes through a buffer kept by the thread: one
        // allocation less per value, which a column of short values feels.
        thread_local std::string Input;
        Input.assign(static_cast<const char*>(in), in_len);
        std::string Result;
        T.DecryptString(Input, Result);
        // Releasing storage above 64 KiB bounds what the thread keeps: after a 1 MB value the
        // buffer is dropped, while 100-byte values keep reusing it.
        if (Input.capacity() > 65536) std::string().swap(Input); // keep no large value
        Deliver(Result, out, out_len);
    });
}

} // extern "C"

namespace {

// The file calls are the library's file job: the output is written beside
// its place and put there only once the whole result is in.
tarquel::TFileJob PathJob(const char* In, const char* Out, bool Encrypt) {
    tarquel::TFileJob Job;
    // Only the paths and the direction are set; every other field keeps TFileJob's default.
    Job.Input.Path = In;
    Job.Output.Path = Out;
    Job.Encrypt = Encrypt;
    return Job;
}

} // namespace

extern "C" {

tarquel_status tarquel_encrypt_file(tarquel_ctx* ctx, const char* in_path, const char* out_path) {
    return OnHandle(ctx, [&](TTarquel& T) {
        // Both paths are checked before RunFileJob, so a NULL path is an argument error.
        CheckPointer(in_path);
        CheckPointer(out_path);
        RunFileJob(T, PathJob(in_path, out_path, true));
    });
}

tarquel_status tarquel_decrypt_file(tarquel_ctx* ctx, const char* in_path, const char* out_path) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckPointer(in_path);
        CheckPointer(out_path);
        RunFileJob(T, PathJob(in_path, out_path, false));
    });
}

tarquel_status tarquel_mac(tarquel_ctx* ctx, uint8_t mac[8]) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckPointer(mac);
        // M starts zeroed, and on failure mac is zeroed before rethrowing, so the caller never
        // reads a partial or earlier MAC.
        TBlock M{};
        try {
            T.CBCMACBlock(M);
        } catch (...) {
            std::memset(mac, 0, 8);
            throw;
        }
        std::memcpy(mac, M.data(), 8);
    });
}

tarquel_status tarquel_mac_hex(tarquel_ctx* ctx, char hex[17]) {
    return OnHandle(ctx, [&](TTarquel& T) {
        CheckPointer(hex);
        // The empty text is written first so that hex holds a terminated empty string if computing
        // the MAC throws; on success it holds 16 characters and a NUL.
        hex[0] = '\0';
        std::string M;
        T.CBCMACString(M);
        std::memcpy(hex, M.data(), 16);
        hex[16] = '\0';
    });
}

} // extern "C"
