// InitArray and the Blowfish key schedule.
#include <Tarquel/detail/Engine.h>
#include <Tarquel/detail/PiTables.h>
#include <Tarquel/detail/Rounds.h>

namespace tarquel::detail {

void init_array(TTarquelCore& C) noexcept {
    C.P = kInitP;
    C.S1 = kInitS1;
    C.S2 = kInitS2;
    C.S3 = kInitS3;
    C.S4 = kInitS4;
}

namespace {

// Encrypts the running pair and stores it into consecutive table words.
template <std::size_t N>
void fill_table(TTarquelCore& C, std::array<DoublWord, N>& Table, DoublWord& L, DoublWord& R) noexcept {
    for (std::size_t I = 0; I < N; I += 2) {
        encrypt_pair(C, L, R);
        Table[I] = L;
        Table[I + 1] = R;
    }
}

} // namespace

void key_setup(TTarquelCore& C, std::span<const std::uint8_t> Key) noexcept {
    init_array(C);
    const std::size_t N = Key.size();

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

} // namespace tarquel::detail
