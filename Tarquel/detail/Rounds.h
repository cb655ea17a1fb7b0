// The Blowfish round function and the 16-round transform on a word pair.
#pragma once

#include <cstddef>

#include <Tarquel/TarquelCore.h>

// Forced inline: each block operation and each serial loop gets its own
// copy of the rounds, with the words in registers throughout.
#if defined(__GNUC__)
#define TARQUEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TARQUEL_ALWAYS_INLINE inline
#endif

namespace tarquel::detail {

// A chain of dependent blocks runs at the speed of one round's critical
// path: byte extract, table load, add, xor, add, xor. Two small functions
// keep the compilers from lengthening it.

/// Bits Shift to Shift+7 of X as a table index. On x86-64 the byte is moved
/// into a fresh register: zero-extending it in place, as the compilers
/// would, adds a cycle.
template <int Shift> TARQUEL_ALWAYS_INLINE std::size_t byte_at(DoublWord X) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    std::uint64_t B;
    __asm__("movzbl %b1, %k0" : "=&r"(B) : "r"(X >> Shift));
    return B;
#else
    return (X >> Shift) & 0xFF;
#endif
}

/// X, hidden from the optimiser: R ^ P[k] is then formed while F(L) is
/// still being computed, rather than F(L) ^ P[k] after it.
TARQUEL_ALWAYS_INLINE DoublWord settled(DoublWord X) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(X));
#endif
    return X;
}

/// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a..d the bytes of x from the top.
TARQUEL_ALWAYS_INLINE DoublWord F(const TTarquelCore& C, DoublWord X) noexcept {
    return ((C.S1[X >> 24] + C.S2[byte_at<16>(X)]) ^ C.S3[byte_at<8>(X)]) + C.S4[byte_at<0>(X)];
}

/// One round: R ^= F(L) ^ K.
TARQUEL_ALWAYS_INLINE void feistel_round(const TTarquelCore& C, DoublWord L, DoublWord& R, DoublWord K) noexcept {
    R = settled(R ^ K) ^ F(C, L);
}

/// Encrypts (L, R) in place; on return L holds the left output word.
TARQUEL_ALWAYS_INLINE void encrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
    DoublWord l = L ^ C.P[0];
    DoublWord r = R;
    feistel_round(C, l, r, C.P[1]);
    feistel_round(C, r, l, C.P[2]);
    feistel_round(C, l, r, C.P[3]);
    feistel_round(C, r, l, C.P[4]);
    feistel_round(C, l, r, C.P[5]);
    feistel_round(C, r, l, C.P[6]);
    feistel_round(C, l, r, C.P[7]);
    feistel_round(C, r, l, C.P[8]);
    feistel_round(C, l, r, C.P[9]);
    feistel_round(C, r, l, C.P[10]);
    feistel_round(C, l, r, C.P[11]);
    feistel_round(C, r, l, C.P[12]);
    feistel_round(C, l, r, C.P[13]);
    feistel_round(C, r, l, C.P[14]);
    feistel_round(C, l, r, C.P[15]);
    feistel_round(C, r, l, C.P[16]);
    r ^= C.P[17];
    L = r;
    R = l;
}

/// Decrypts (L, R) in place: the P-array taken from the other end.
TARQUEL_ALWAYS_INLINE void decrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
    DoublWord l = L ^ C.P[17];
    DoublWord r = R;
    feistel_round(C, l, r, C.P[16]);
    feistel_round(C, r, l, C.P[15]);
    feistel_round(C, l, r, C.P[14]);
    feistel_round(C, r, l, C.P[13]);
    feistel_round(C, l, r, C.P[12]);
    feistel_round(C, r, l, C.P[11]);
    feistel_round(C, l, r, C.P[10]);
    feistel_round(C, r, l, C.P[9]);
    feistel_round(C, l, r, C.P[8]);
    feistel_round(C, r, l, C.P[7]);
    feistel_round(C, l, r, C.P[6]);
    feistel_round(C, r, l, C.P[5]);
    feistel_round(C, l, r, C.P[4]);
    feistel_round(C, r, l, C.P[3]);
    feistel_round(C, l, r, C.P[2]);
    feistel_round(C, r, l, C.P[1]);
    r ^= C.P[0];
    L = r;
    R = l;
}

} // namespace tarquel::detail
