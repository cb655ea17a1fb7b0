// The initial tables, the key schedule and the transform.
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;

// InitArray fills P and the four S tables with fixed constants. The checks cover both ends of P
// and S4 and the first entry of each S table.
TEST(InitArray, LoadsTheDigitsOfPi) {
    TTarquel T;
    testutil::Access::InitArray(T);
    const TTarquelCore& C = testutil::Access::Core(T);
    EXPECT_EQ(C.P[0], 0x243F6A88u);
    EXPECT_EQ(C.P[1], 0x85A308D3u);
    EXPECT_EQ(C.P[17], 0x8979FB1Bu);
    EXPECT_EQ(C.S1[0], 0xD1310BA6u);
    EXPECT_EQ(C.S2[0], 0x4B7A70E9u);
    EXPECT_EQ(C.S3[0], 0xE93D5A68u);
    EXPECT_EQ(C.S4[0], 0x3A39CE37u);
    EXPECT_EQ(C.S4[255], 0x3AC372E6u);
}

// A bare core is zero-filled, and both word pointers are null until a caller points them at the
// two halves of a block.
TEST(Core, NewCoreIsBlank) {
    TTarquelCore C;
    EXPECT_EQ(C.P[0] | C.S1[7] | C.S4[255], 0u);
    EXPECT_EQ(C.PLeft, nullptr);
    EXPECT_EQ(C.PRight, nullptr);
}

// The P-array mixing takes the key as one cyclic byte stream: for K0 K1 K2,
// P[0] ^= K0K1K2K0 and P[1] ^= K1K2K0K1. Undo the rest of the schedule by
// checking against a key with the same cyclic stream.
TEST(KeySetup, RepeatsShortKeysAsOneByteStream) {
    TTarquel A, B;
    const Bytes K3 = {0xA1, 0xB2, 0xC3};
    // 12 bytes are the same stream as 3 bytes repeated (12 = 4 words).
    const Bytes K12 = {0xA1, 0xB2, 0xC3, 0xA1, 0xB2, 0xC3, 0xA1, 0xB2, 0xC3, 0xA1, 0xB2, 0xC3};
    // P holds 18 words, so the mixing reads 72 key bytes. Since 72 is a multiple of both 3 and 12,
    // both keys give the same stream, and every later table matches.
    A.InitialiseByte(K3);
    B.InitialiseByte(K12);
    EXPECT_EQ(testutil::Access::Core(A).P, testutil::Access::Core(B).P);
    EXPECT_EQ(testutil::Access::Core(A).S4, testutil::Access::Core(B).S4);
}

// Each key load starts again from the initial tables, so nothing of the first key remains in P or
// any S table.
TEST(KeySetup, SecondKeyGivesTheTablesOfThatKeyAlone) {
    TTarquel A, B;
    A.InitialiseString("first key");
    A.InitialiseString("second");
    B.InitialiseString("second");
    EXPECT_EQ(testutil::Access::Core(A).P, testutil::Access::Core(B).P);
    EXPECT_EQ(testutil::Access::Core(A).S1, testutil::Access::Core(B).S1);
    EXPECT_EQ(testutil::Access::Core(A).S2, testutil::Access::Core(B).S2);
    EXPECT_EQ(testutil::Access::Core(A).S3, testutil::Access::Core(B).S3);
    EXPECT_EQ(testutil::Access::Core(A).S4, testutil::Access::Core(B).S4);
}

// KeySetup gets a 256-byte buffer but a length of 2. Buffers that differ past byte 1 must give the
// same tables, and the schedule must leave the core's Block at zero.
TEST(KeySetup, ReadsOnlyTheFirstLenBytesAndLeavesBlockAlone) {
    TTarquel A, B;
    std::array<std::uint8_t, 256> Buf1{}, Buf2{};
    Buf1.fill(0x11);
    Buf2.fill(0xEE);
    Buf1[0] = Buf2[0] = 0x80;
    Buf1[1] = Buf2[1] = 0xFF;
    testutil::Access::KeySetup(A, Buf1, 2);
    testutil::Access::KeySetup(B, Buf2, 2);
    EXPECT_EQ(testutil::Access::Core(A).P, testutil::Access::Core(B).P);
    EXPECT_EQ(testutil::Access::Core(A).S3, testutil::Access::Core(B).S3);
    EXPECT_EQ(testutil::Access::Core(A).Block, TBlock{});
}

// The keyed tables are copied into a standalone core, which transforms two random words in place
// through PLeft and PRight. Decrypting must return both words exactly.
TEST(Core, DecryptInvertsEncryptForRandomKeysAndWords) {
    for (int I = 0; I < 50; ++I) {
        TTarquel T;
        T.InitialiseByte(testutil::RandomBytes(testutil::RandomSize(1, 56)));
        TTarquelCore C;
        C.P = testutil::Access::Core(T).P, C.S1 = testutil::Access::Core(T).S1, C.S2 = testutil::Access::Core(T).S2,
        C.S3 = testutil::Access::Core(T).S3, C.S4 = testutil::Access::Core(T).S4;
        DoublWord L = static_cast<DoublWord>(testutil::Rng()()), R = static_cast<DoublWord>(testutil::Rng()());
        const DoublWord L0 = L, R0 = R;
        C.PLeft = &L, C.PRight = &R;
        C.Tarquel_Core_Block_Encrypt();
        // This rules out a transform that leaves both words unchanged.
        EXPECT_FALSE(L == L0 && R == R0);
        C.Tarquel_Core_Block_Decrypt();
        EXPECT_EQ(L, L0);
        EXPECT_EQ(R, R0);
    }
}

// A block b0..b7 enters the transform as words b0b1b2b3 and b4b5b6b7.
TEST(Modes, BlockBytesMapToWordsMostSignificantFirst) {
    TTarquel T;
    T.InitialiseString("byteorder");
    TTarquelCore C;
    C.P = testutil::Access::Core(T).P, C.S1 = testutil::Access::Core(T).S1, C.S2 = testutil::Access::Core(T).S2,
    C.S3 = testutil::Access::Core(T).S3, C.S4 = testutil::Access::Core(T).S4;
    // These words are the two big-endian halves of the byte block encrypted below. The ECB result
    // must equal them written back high byte first.
    DoublWord L = 0x01234567, R = 0x89ABCDEF;
    C.PLeft = &L, C.PRight = &R;
    C.Tarquel_Core_Block_Encrypt();
    TBlock Out;
    T.EncryptBlock(TBlock{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, Out);
    EXPECT_EQ(testutil::ToHex(Out),
              testutil::ToHex(testutil::Bytes{static_cast<std::uint8_t>(L >> 24), static_cast<std::uint8_t>(L >> 16),
                                              static_cast<std::uint8_t>(L >> 8), static_cast<std::uint8_t>(L),
                                              static_cast<std::uint8_t>(R >> 24), static_cast<std::uint8_t>(R >> 16),
                                              static_cast<std::uint8_t>(R >> 8), static_cast<std::uint8_t>(R)}));
}
