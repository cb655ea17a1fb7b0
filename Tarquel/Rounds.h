// The Blowfish round function and the 16-round transform on a word pair.
#pragma once

#include <cstddef>

#include "TarquelCore.h"

namespace tarquel::detail {

// A chain of dependent blocks runs at the speed of one round's critical
// path: byte extract, table load, add, xor, add, xor. Two helpers keep the
// compilers from lengthening it.

/// Bits 16 to 23 of X. On x86-64 the byte is moved into a fresh register:
/// zero-extending it in place, as the compilers would, adds a cycle.
inline std::size_t byte2(DoublWord X) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    std::uint64_t B;
    __asm__("movzbl %b1, %k0" : "=&r"(B) : "r"(X >> 16));
    return B;
#else
    return (X >> 16) & 0xFF;
#endif
}

/// X, hidden from the optimiser: R ^ P[k] is then formed while F(L) is
/// still being computed, rather than F(L) ^ P[k] after it.
inline DoublWord settled(DoublWord X) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(X));
#endif
    return X;
}

/// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a..d the bytes of x from the top.
inline DoublWord F(const TTarquelCore& C, DoublWord X) noexcept {
    return ((C.S1[X >> 24] + C.S2[byte2(X)]) ^ C.S3[(X >> 8) & 0xFF]) + C.S4[X & 0xFF];
}

/// One round: R ^= F(L) ^ K.
inline void feistel_round(const TTarquelCore& C, DoublWord L, DoublWord& R, DoublWord K) noexcept {
    R = settled(R ^ K) ^ F(C, L);
}

/// Encrypts (L, R) in place; on return L holds the left output word.
inline void encrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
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
inline void decrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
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
