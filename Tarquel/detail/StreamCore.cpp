#include <Tarquel/detail/StreamCore.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/Wipe.h>

namespace tarquel::detail {

namespace {

// The bytes copied and transformed at a time when the output lies apart
// from the input.
constexpr std::size_t kStep = 8192;

} // namespace

std::size_t TStreamCore::UpdateSize(std::size_t Len) const noexcept {
    // No storage holds that much: the room asked for can never be given.
    if (Len > SIZE_MAX - kLaxHold - 8) return SIZE_MAX;
    const std::size_t Whole = (FPartLen + Len) / 8 * 8;
    return FEncrypt ? Whole : FHeldLen + Whole;
}

std::size_t TStreamCore::Update(const std::uint8_t* In, std::size_t Len, std::uint8_t* Out) noexcept {
    FTaken += Len;
    const std::size_t Whole = (FPartLen + Len) / 8 * 8;
    if (Whole == 0) {
        std::copy_n(In, Len, FPart.begin() + static_cast<std::ptrdiff_t>(FPartLen));
        FPartLen += Len;
        return 0;
    }
    // The blocks to transform go to Out after the plaintext kept back: the
    // part block first, then the input; the input's own short tail becomes
    // the next part block. Out may be In, so the tail is saved first and
    // the input moved before anything is written in front of it.
    const std::size_t FromIn = Whole - FPartLen;
    std::array<std::uint8_t, 8> Tail{};
    const std::size_t TailLen = Len - FromIn;
    std::copy_n(In + FromIn, TailLen, Tail.begin());
    const std::size_t Kept = FEncrypt ? 0 : FHeldLen;
    std::uint8_t* const Dst = Out + Kept + FPartLen;
    const auto At = [](const std::uint8_t* P) { return reinterpret_cast<std::uintptr_t>(P); };
    // The whole output against the whole input: the kept bytes in front
    // may fall on input not yet moved.
    const bool Apart = At(Out) + Kept + Whole <= At(In) || At(In) + Len <= At(Out);
    if (!Apart) std::memmove(Dst, In, FromIn);
    std::copy_n(FPart.begin(), FPartLen, Out + Kept);
    std::copy_n(FHeld.begin(), Kept, Out);
    // Storage apart from the input is filled a step at a time, each step
    // transformed while it is still in the cache.
    std::size_t Copied = Apart ? 0 : FromIn;
    for (std::size_t A = 0; A < Whole; A += kStep) {
        const std::size_t B = std::min(Whole, A + kStep);
        if (const std::size_t Need = B - FPartLen; Need > Copied) {
            std::memcpy(Dst + Copied, In + Copied, Need - Copied);
            Copied = Need;
        }
        std::span<std::uint8_t> Blocks(Out + Kept + A, B - A);
        FEncrypt ? encrypt_blocks(FCore, FMode, FChain, Blocks) : decrypt_blocks(FCore, FMode, FChain, Blocks);
    }
    std::copy_n(Tail.begin(), TailLen, FPart.begin());
    FPartLen = TailLen;
    secure_wipe_object(Tail);
    if (FEncrypt) return Whole;

    // The last plaintext stays until the end shows where the padding is;
    // its copy in Out is wiped, so nothing past the count given is exposed.
    const std::size_t Total = Kept + Whole;
    FHeldLen = std::min(Total, Hold());
    const std::size_t Given = Total - FHeldLen;
    std::copy_n(Out + Given, FHeldLen, FHeld.begin());
    secure_wipe(Out + Given, FHeldLen);
    return Given;
}

std::size_t TStreamCore::FinishSize() const noexcept {
    return FEncrypt ? 8 : FHeldLen;
}

std::size_t TStreamCore::Finish(std::uint8_t* Out) {
    if (FEncrypt) {
        // The padding goes once, onto the end of the data.
        const std::size_t N = AppendPadding(FPart.data(), FPartLen);
        encrypt_blocks(FCore, FMode, FChain, {FPart.data(), N});
        std::copy_n(FPart.begin(), N, Out);
        Wipe();
        return N;
    }
    if (FPartLen != 0) {
        Wipe();
        throw EInputError(msg::NotMultipleOf8);
    }
    if (FTaken == 0) return 0; // an empty input: nothing to decrypt or give
    // The last decrypted byte counts the padding bytes to drop; the
    // component's own rule lets it reach back over the final chunk.
    const auto FinalChunk = static_cast<std::size_t>((FTaken - 1) % kChunkBytes + 1);
    std::size_t P = 0;
    try {
        P = PaddingToDrop(FHeld.data() + FHeldLen, FinalChunk, FStrict);
    } catch (...) {
        Wipe();
        throw;
    }
    const std::size_t N = FHeldLen - P;
    std::copy_n(FHeld.begin(), N, Out);
    Wipe();
    return N;
}

void TStreamCore::Wipe() noexcept {
    secure_wipe_object(FPart);
    secure_wipe_object(FHeld);
    FPartLen = 0;
    FHeldLen = 0;
}

} // namespace tarquel::detail
