// Secrets gone from memory: after Burn the key schedule is zero, and when
// the component is destroyed its core reaches the allocator wiped, along
// with the chaining register and the data buffer. The stores that do this
// are never read again by the program, so an optimiser would be free to drop
// plain ones; the memory is inspected as it is handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "TestUtil.h"

using namespace tarquel;

namespace {

// The block whose release is watched, and what was found in it.
std::atomic<const void*> Watched{nullptr};
std::size_t SecretsFrom = 0, SecretsTo = 0;
std::atomic<int> Released{0};
std::atomic<bool> WipedOnRelease{false};

bool AllZero(const void* P, std::size_t From, std::size_t To) {
    const auto* B = static_cast<const unsigned char*>(P);
    return std::all_of(B + From, B + To, [](unsigned char C) { return C == 0; });
}

void Inspect(void* P) noexcept {
    if (P != nullptr && P == Watched.load()) {
        WipedOnRelease = AllZero(P, SecretsFrom, SecretsTo);
        ++Released;
        Watched = nullptr;
    }
}

// The bytes of `Obj` from `First` to the end of `Last`, as offsets.
template <class O, class A, class B>
std::pair<std::size_t, std::size_t> Span(const O& Obj, const A& First, const B& Last) {
    const auto* Base = reinterpret_cast<const char*>(&Obj);
    return {static_cast<std::size_t>(reinterpret_cast<const char*>(&First) - Base),
            static_cast<std::size_t>(reinterpret_cast<const char*>(&Last) + sizeof(Last) - Base)};
}

void Keyed(TTarquel& T) {
    T.SetCipherMode(CBC);
    T.InitialiseString("a key that must not outlive its component");
    T.LoadIVString("secretIV");
    std::fill_n(T.Buffer().begin(), 4096, std::uint8_t{0x5A});
    T.EncryptBuffer(4096);
}

} // namespace

// Every allocation of this test program passes here, so that the release
// of the core can be inspected.
void* operator new(std::size_t N) {
    if (void* P = std::malloc(N != 0 ? N : 1)) return P;
    throw std::bad_alloc();
}
void operator delete(void* P) noexcept {
    Inspect(P);
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    Inspect(P);
    std::free(P);
}

TEST(Wipe, BurnZeroesTheKeySchedule) {
    TTarquel T;
    Keyed(T);
    const TTarquelCore& C = T.Core();
    const auto [From, To] = Span(C, C.P, C.Block);
    ASSERT_FALSE(AllZero(&C, From, To));
    T.Burn();
    EXPECT_TRUE(AllZero(&C, From, To));
}

TEST(Wipe, DestroyedComponentLeavesNoSecretBehind) {
    alignas(TTarquel) unsigned char Storage[sizeof(TTarquel)];
    auto* T = new (Storage) TTarquel;
    Keyed(*T);
    const TTarquelCore& C = T->Core();
    std::tie(SecretsFrom, SecretsTo) = Span(C, C.P, C.Block);
    ASSERT_FALSE(AllZero(&C, SecretsFrom, SecretsTo));
    // In the component itself: the chaining register, the scratch block and
    // the data buffer, which hold the IV's successors and the last data.
    const auto Register = Span(*T, T->ChainRegister(), T->ChainRegister());
    const auto Data = Span(*T, *T->Buffer().data(), *(T->Buffer().data() + kBufferSize - 1));
    ASSERT_FALSE(AllZero(Storage, Register.first, Register.second));

    Released = 0;
    Watched = &C;
    T->~TTarquel();
    EXPECT_EQ(Released, 1) << "the core was not released";
    EXPECT_TRUE(WipedOnRelease) << "the key schedule reached the allocator";
    EXPECT_TRUE(AllZero(Storage, Register.first, Register.second)) << "the chaining register survived";
    EXPECT_TRUE(AllZero(Storage, Data.first, Data.second)) << "the data buffer survived";
}
