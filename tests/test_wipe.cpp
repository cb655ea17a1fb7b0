// Secrets gone from memory: Burn zeroes the key schedule, and destruction
// (which burns too) zeroes the chaining register and the data buffer. A
// component is built in storage of the test's own, so its bytes can be read
// once it is gone. Stores that nothing reads again are exactly the ones an
// optimiser may drop; the wipe's compiler barrier forbids that.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "TestUtil.h"

using namespace tarquel;

namespace {

bool AllZero(const void* P, std::size_t From, std::size_t To) {
    const auto* B = static_cast<const unsigned char*>(P);
    return std::all_of(B + From, B + To, [](unsigned char C) { return C == 0; });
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

TEST(Wipe, BurnZeroesTheKeySchedule) {
    TTarquel T;
    Keyed(T);
    const TTarquelCore& C = testutil::Access::Core(T);
    const auto [From, To] = Span(C, C.P, C.Block);
    ASSERT_FALSE(AllZero(&C, From, To));
    T.Burn();
    EXPECT_TRUE(AllZero(&C, From, To));
}

TEST(Wipe, DestroyedComponentLeavesNoSecretBehind) {
    alignas(TTarquel) unsigned char Storage[sizeof(TTarquel)];
    auto* T = new (Storage) TTarquel;
    Keyed(*T);
    // The chaining register follows from the IV; the buffer holds the last
    // data that passed through.
    const auto Register = Span(*T, T->ChainRegister(), T->ChainRegister());
    const auto Data = Span(*T, T->Buffer()[0], T->Buffer()[kBufferSize - 1]);
    ASSERT_FALSE(AllZero(Storage, Register.first, Register.second));
    ASSERT_FALSE(AllZero(Storage, Data.first, Data.second));
    T->~TTarquel();
    EXPECT_TRUE(AllZero(Storage, Register.first, Register.second)) << "the chaining register survived";
    EXPECT_TRUE(AllZero(Storage, Data.first, Data.second)) << "the data buffer survived";
}
