// A batch a chunk at a time. Encryption stages the padded plaintexts end
// to end (in the result itself for raw values, in a buffer of its own for
// text) and runs them together: ECB as one kernel run, the serial modes as
// chains side by side (ValueLanes). Decryption stages the ciphertexts end
// to end in the result and decrypts them in one kernel run.
#include <Tarquel/detail/BatchRuns.h>
#include <Tarquel/detail/Bulk.h>
#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/TextCodec.h>
#include <Tarquel/detail/ValueCodec.h>
#include <Tarquel/detail/ValueLanes.h>
#include <Tarquel/detail/Wipe.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tarquel::detail {

namespace {

/// At most so many values, and (unless one value alone is longer) so many
/// staged bytes, per chunk: the chunk stays in the first-level cache.
constexpr std::size_t kChunkValues = 256;
constexpr std::size_t kBatchBytes = 16384;

std::size_t padded_length(std::size_t Len) noexcept {
    return Len == 0 ? 0 : (Len / 8 + 1) * 8;
}

} // namespace

std::size_t batch_encrypt(const TBatchSettings& S, const TBatchInput& In, const TBatchOutput& Out) noexcept {
    alignas(64) std::uint8_t Work[kBatchBytes];
    std::array<TLaneValue, kChunkValues> Values;
    const std::size_t Count = In.Count();
    std::size_t Cursor = 0;
    std::size_t Dirty = 0; // the bytes of Work that held plaintext
    for (std::size_t I = 0; I < Count;) {
        // The chunk: values I to J, the n of them with blocks staged from Base.
        std::uint8_t* Base = S.Text ? Work : Out.Bytes.data() + Cursor;
        std::size_t Used = 0, N = 0, J = I;
        for (; J < Count && N < kChunkValues; ++J) {
            const std::size_t Len = In.Size(J);
            const std::size_t Raw = padded_length(Len);
            if (Used + Raw > kBatchBytes && Used != 0) break;
            if (Raw == 0) continue;
            std::uint8_t* Dst = Base + Used;
            if (S.Text && Raw > kBatchBytes) {
                // A long value alone, staged at the end of its own result
                // (the text is then written over it from the start).
                Dst = Out.Bytes.data() + Cursor + (value_encrypted_length(Len, true) - Raw);
                Base = Dst;
            }
            std::memcpy(Dst, In.Data.data() + In.Offsets[J], Len);
            AppendPadding(Dst, Len);
            Values[N++] = {Dst, Raw / 8};
            Used += Raw;
            if (Raw > kBatchBytes) {
                ++J;
                break;
            }
        }
        if (S.Text && Base == Work) Dirty = std::max(Dirty, Used);
        if (S.Mode == ECB) {
            if (Used != 0) bulk_run(TBulkOp::EcbEncrypt, S.Core, Base, Used / 8, S.IV.data());
        } else {
            lanes_encrypt(S.Core, S.Mode, S.IV, {Values.data(), N});
        }
        std::size_t K = 0;
        for (; I < J; ++I) {
            const std::size_t Len = value_encrypted_length(In.Size(I), S.Text);
            if (S.Text && Len != 0) {
                encode_text(Values[K].Data, 8 * Values[K].Blocks, reinterpret_cast<char*>(Out.Bytes.data() + Cursor));
                ++K;
            }
            Out.Offsets[I] = Cursor;
            Out.Lengths[I] = Len;
            Out.Status[I] = TValueStatus::Ok;
            Cursor += Len;
        }
    }
    secure_wipe(Work, Dirty);
    return 0;
}

std::size_t batch_decrypt(const TBatchSettings& S, const TBatchInput& In, const TBatchOutput& Out) noexcept {
    std::array<std::size_t, kChunkValues> Blocks;
    std::array<std::size_t, kChunkValues> Index;
    std::array<TBlock, kChunkValues> Saved;
    const std::size_t Count = In.Count();
    std::size_t Cursor = 0, Failed = 0;
    for (std::size_t I = 0; I < Count;) {
        const std::size_t Start = Cursor;
        std::size_t N = 0;
        for (; I < Count && N < kChunkValues && Cursor - Start < kBatchBytes; ++I) {
            std::uint8_t* Dst = Out.Bytes.data() + Cursor;
            std::size_t Len = 0;
            const TValueStatus Status = stage_ciphertext(S.Text, In.Data.data() + In.Offsets[I], In.Size(I), Dst, Len);
            Out.Offsets[I] = Cursor;
            Out.Lengths[I] = 0;
            Out.Status[I] = Status;
            if (Status != TValueStatus::Ok) {
                if (Len != 0) secure_wipe(Dst, Len);
                ++Failed;
            } else if (Len != 0) {
                Blocks[N] = Len / 8;
                Index[N++] = I;
                Cursor += Len;
            }
        }
        values_decrypt(S.Core, S.Mode, S.IV, Out.Bytes.data() + Start, {Blocks.data(), N}, Saved);
        for (std::size_t K = 0; K < N; ++K) {
            const std::size_t V = Index[K];
            std::uint8_t* P = Out.Bytes.data() + Out.Offsets[V];
            const std::size_t Len = 8 * Blocks[K];
            const std::size_t Drop = padding_to_drop(P, Len, S.Strict);
            if (Drop == 0) {
                // What a wrong key gave is no one's plaintext; leave none of it.
                secure_wipe(P, Len);
                Out.Status[V] = TValueStatus::BadPadding;
                ++Failed;
            } else {
                Out.Lengths[V] = Len - Drop;
            }
        }
    }
    return Failed;
}

} // namespace tarquel::detail
