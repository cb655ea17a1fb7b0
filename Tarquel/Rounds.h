// The Blowfish round function and the 16-round transform on a word pair.
#pragma once

#include "TarquelCore.h"

namespace tarquel::detail {

/// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a..d the bytes of x from the top.
inline DoublWord F(const TTarquelCore& C, DoublWord X) noexcept {
    return ((C.S1[X >> 24] + C.S2[(X >> 16) & 0xFF]) ^ C.S3[(X >> 8) & 0xFF]) + C.S4[X & 0xFF];
}

/// Encrypts (L, R) in place; on return L holds the left output word.
inline void encrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
    DoublWord l = L ^ C.P[0];
    DoublWord r = R;
    r ^= F(C, l) ^ C.P[1];
    l ^= F(C, r) ^ C.P[2];
    r ^= F(C, l) ^ C.P[3];
    l ^= F(C, r) ^ C.P[4];
    r ^= F(C, l) ^ C.P[5];
    l ^= F(C, r) ^ C.P[6];
    r ^= F(C, l) ^ C.P[7];
    l ^= F(C, r) ^ C.P[8];
    r ^= F(C, l) ^ C.P[9];
    l ^= F(C, r) ^ C.P[10];
    r ^= F(C, l) ^ C.P[11];
    l ^= F(C, r) ^ C.P[12];
    r ^= F(C, l) ^ C.P[13];
    l ^= F(C, r) ^ C.P[14];
    r ^= F(C, l) ^ C.P[15];
    l ^= F(C, r) ^ C.P[16];
    r ^= C.P[17];
    L = r;
    R = l;
}

/// Decrypts (L, R) in place: the P-array taken from the other end.
inline void decrypt_pair(const TTarquelCore& C, DoublWord& L, DoublWord& R) noexcept {
    DoublWord l = L ^ C.P[17];
    DoublWord r = R;
    r ^= F(C, l) ^ C.P[16];
    l ^= F(C, r) ^ C.P[15];
    r ^= F(C, l) ^ C.P[14];
    l ^= F(C, r) ^ C.P[13];
    r ^= F(C, l) ^ C.P[12];
    l ^= F(C, r) ^ C.P[11];
    r ^= F(C, l) ^ C.P[10];
    l ^= F(C, r) ^ C.P[9];
    r ^= F(C, l) ^ C.P[8];
    l ^= F(C, r) ^ C.P[7];
    r ^= F(C, l) ^ C.P[6];
    l ^= F(C, r) ^ C.P[5];
    r ^= F(C, l) ^ C.P[4];
    l ^= F(C, r) ^ C.P[3];
    r ^= F(C, l) ^ C.P[2];
    l ^= F(C, r) ^ C.P[1];
    r ^= C.P[0];
    L = r;
    R = l;
}

} // namespace tarquel::detail
