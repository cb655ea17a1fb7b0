#include "Fixtures.h"

#include <random>

namespace bench {

std::vector<std::uint8_t> RandomData(std::size_t Len) {
    static std::mt19937_64 Gen(20240601);
    std::vector<std::uint8_t> Out(Len);
    for (auto& B : Out) B = static_cast<std::uint8_t>(Gen());
    return Out;
}

void Prepare(tarquel::TTarquel& T, tarquel::TCipherMode M) {
    T.SetCipherMode(M);
    T.InitialiseByte(kKey);
    T.LoadIVByte(kIV);
}

} // namespace bench
