// The per-thread key schedule of the one-shot calls.
#include "KeyCache.h"

#include <Tarquel/TarquelErrors.h>
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/Wipe.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tarquel::capi {

namespace {

constexpr std::size_t kMaxKeyLen = 56;

struct TKeySlot {
    // Core is allocated on the thread's first key and kept afterwards; only its contents are wiped
    // and rebuilt.
    std::unique_ptr<TTarquelCore> Core;
    std::array<std::uint8_t, kMaxKeyLen> Key{};
    std::size_t Len = 0;

    // Compares every byte whatever the first difference, so that the time
    // taken says nothing about the key held.
    bool Holds(const std::uint8_t* Other, std::size_t OtherLen) const noexcept {
        // A slot that never had a schedule holds no key, and a length mismatch is answered before
        // any byte comparison.
        if (!Core || OtherLen != Len) return false;
        unsigned Diff = 0;
        for (std::size_t I = 0; I < Len; ++I) Diff |= Key[I] ^ Other[I];
        return Diff == 0;
    }

    void Wipe() noexcept {
        if (Core) detail::wipe_schedule(*Core);
        detail::secure_wipe_object(Key);
        // Len 0 makes Holds refuse every key until a new schedule is complete.
        Len = 0;
    }

    ~TKeySlot() { Wipe(); }
};

TKeySlot& ThreadSlot() noexcept {
    thread_local TKeySlot S;
    return S;
}

} // namespace

void ForgetThreadKeySchedule() noexcept {
    ThreadSlot().Wipe();
}

const TTarquelCore& ThreadKeySchedule(const void* Key, std::size_t Len) {
    if (Len == 0 || Len > kMaxKeyLen) throw EKeyError(msg::KeyLength);
    TKeySlot& Slot = ThreadSlot();
    const auto* Bytes = static_cast<const std::uint8_t*>(Key);
    if (Slot.Holds(Bytes, Len)) return *Slot.Core;
    if (!Slot.Core) Slot.Core = std::make_unique<TTarquelCore>();
    // The old schedule and key are wiped before setup, and the new key is recorded only after
    // key_setup returns, so a setup that throws leaves a slot that matches nothing.
    Slot.Wipe();
    detail::init_array(*Slot.Core);
    detail::key_setup(*Slot.Core, std::span<const std::uint8_t>(Bytes, Len));
    std::memcpy(Slot.Key.data(), Bytes, Len);
    Slot.Len = Len;
    return *Slot.Core;
}

} // namespace tarquel::capi
