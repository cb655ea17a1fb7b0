// String encryption and decryption, raw (smNormal) and as printable text
// (smEncode), in ECB and CBC at 64 B, 4 KiB and 1 MiB of plaintext.
#include <benchmark/benchmark.h>

#include "Fixtures.h"
#include "Rows.h"

namespace bench {

namespace {

using tarquel::TCipherMode;
using tarquel::TStringMode;

void TarquelStrings(benchmark::State& S, TCipherMode M, TStringMode SM, bool Encrypt, std::size_t Size) {
    tarquel::TTarquel T;
    Prepare(T, M);
    T.SetStringMode(SM);
    const auto Data = RandomData(Size);
    const std::string Plain(Data.begin(), Data.end());
    const std::string Cipher = T.EncryptString(Plain);
    std::string Out;
    for (auto _ : S) {
        // The IV is loaded again so that every decryption ends in valid padding.
        T.LoadIVByte(kIV);
        Encrypt ? T.EncryptString(Plain, Out) : T.DecryptString(Cipher, Out);
        benchmark::DoNotOptimize(Out.data());
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * Size));
}

} // namespace

void RegisterStringRows() {
    for (std::size_t Size : kSizes) {
        for (TCipherMode M : {tarquel::ECB, tarquel::CBC}) {
            for (bool Encrypt : {true, false}) {
                for (TStringMode SM : {tarquel::smNormal, tarquel::smEncode}) {
                    const std::string Row = std::string("string ") + OpName(M, Encrypt) +
                                            (SM == tarquel::smEncode ? " text" : " raw") + "/" + SizeName(Size) +
                                            "/tarquel";
                    benchmark::RegisterBenchmark(Row.c_str(), TarquelStrings, M, SM, Encrypt, Size);
                }
            }
        }
    }
}

} // namespace bench
