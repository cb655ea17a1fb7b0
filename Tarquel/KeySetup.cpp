// InitArray and the Blowfish key schedule.
#include "PiTables.h"
#include "Rounds.h"
#include "Tarquel.h"

namespace tarquel {

void TTarquel::InitArray() noexcept {
    FCore->P = detail::kInitP;
    FCore->S1 = detail::kInitS1;
    FCore->S2 = detail::kInitS2;
    FCore->S3 = detail::kInitS3;
    FCore->S4 = detail::kInitS4;
}

namespace {

// Encrypts the running pair and stores it into consecutive table words.
template <std::size_t N>
void fill_table(TTarquelCore& C, std::array<DoublWord, N>& Table, DoublWord& L, DoublWord& R) noexcept {
    for (std::size_t I = 0; I < N; I += 2) {
        detail::encrypt_pair(C, L, R);
        Table[I] = L;
        Table[I + 1] = R;
    }
}

} // namespace

void TTarquel::Tarquel_Core_Key_Setup(std::span<const std::uint8_t> Key, std::int32_t Len) noexcept {
    InitArray();
    TTarquelCore& C = *FCore;
    const auto N = static_cast<std::size_t>(Len);

    // The key repeats as one cyclic byte stream across the 18 words.
    std::size_t J = 0;
    for (DoublWord& Word : C.P) {
        DoublWord W = 0;
        for (int K = 0; K < 4; ++K) {
            W = (W << 8) | Key[J];
            J = (J + 1 == N) ? 0 : J + 1;
        }
        Word ^= W;
    }

    DoublWord L = 0;
    DoublWord R = 0;
    C.PLeft = &L;
    C.PRight = &R;
    fill_table(C, C.P, L, R);
    fill_table(C, C.S1, L, R);
    fill_table(C, C.S2, L, R);
    fill_table(C, C.S3, L, R);
    fill_table(C, C.S4, L, R);
    // The working pair dies with this call: leave no dangling pointers.
    C.PLeft = nullptr;
    C.PRight = nullptr;
}

} // namespace tarquel
