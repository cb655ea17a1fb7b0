// The incremental core: data in pieces of any size, encrypted or decrypted
// into the file and stream format as it arrives, with the padding added or
// removed at the end. The split of the input leaves no trace: the bytes and
// the chaining state afterwards are those of the whole-data operations.
// It works on a core and a chain that belong to someone else (a stream
// object of its own, or a component running a sequence).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>
#include <Tarquel/detail/Engine.h>

namespace tarquel::detail {

/// Plaintext a decryptor keeps back until the end is known. The strict rule
/// needs the last block; the component's own rule drops a count of up to
/// 255 bytes, so it keeps that many.
inline constexpr std::size_t kStrictHold = 8;
inline constexpr std::size_t kLaxHold = 256;

class TStreamCore {
public:
    TStreamCore(TTarquelCore& Core, TCipherMode Mode, TChain Chain, bool Encrypt, bool Strict) noexcept
        : FCore(Core), FMode(Mode), FChain(Chain), FEncrypt(Encrypt), FStrict(Strict) {}
    TStreamCore(const TStreamCore&) = delete;
    TStreamCore& operator=(const TStreamCore&) = delete;
    ~TStreamCore() { Wipe(); }

    /// Room `Update` needs at `Out` for `Len` more input bytes (SIZE_MAX
    /// when that would not fit a size_t).
    std::size_t UpdateSize(std::size_t Len) const noexcept;
    /// Takes `Len` bytes at `In` and writes what can be given out so far to
    /// `Out` (UpdateSize(Len) bytes of room; `Out` may be `In`); returns
    /// the count written. Never raises. `Len` must leave UpdateSize below
    /// SIZE_MAX.
    std::size_t Update(const std::uint8_t* In, std::size_t Len, std::uint8_t* Out) noexcept;
    /// Room `Finish` needs.
    std::size_t FinishSize() const noexcept;
    /// Ends the data: the padded last block on encryption; on decryption
    /// what was kept back, less the padding. EInputError for a length that
    /// is not a multiple of 8 or bad padding; nothing is written then.
    std::size_t Finish(std::uint8_t* Out);

    /// Everything taken so far (input bytes).
    std::uint64_t Taken() const noexcept { return FTaken; }

private:
    void Wipe() noexcept;
    std::size_t Hold() const noexcept { return FStrict ? kStrictHold : kLaxHold; }

    TTarquelCore& FCore;
    TCipherMode FMode;
    TChain FChain;
    bool FEncrypt;
    bool FStrict;
    std::uint64_t FTaken = 0;
    // Input bytes short of a whole block.
    std::array<std::uint8_t, 8> FPart{};
    std::size_t FPartLen = 0;
    // Decryption: plaintext kept back, the newest last.
    std::array<std::uint8_t, kLaxHold> FHeld{};
    std::size_t FHeldLen = 0;
};

} // namespace tarquel::detail
