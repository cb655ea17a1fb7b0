// Columns: many short values, each from the IV, in one process and one key.
// One benchmark per column times its contenders in turns, each over the
// whole column, and reports each contender's values per second of
// processor time (counters "<contender>_Mvps", millions) and the ratios the
// goals are stated in. Contenders:
//   batch    TBatch over the whole column, results in a reused arena
//   single   a loop of TTarquel::LoadIVByte + DecryptString/EncryptString
//   capi     a loop of the C one-shot calls tarquel_*_value
//   kernel   the cipher work alone: the column's blocks end to end through
//            one bulk run of the same operation (decryption) or one chain
//            (encryption), the floor of any per-value path
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <Tarquel/Batch.h>
#include <Tarquel/detail/ValueRuns.h>
#include <tarquel.h>

#include "Fixtures.h"
#include "Rows.h"

namespace bench {

namespace {

using tarquel::TCipherMode;
using tarquel::TStringMode;

constexpr std::size_t kColumn = 100'000;

double ThreadSeconds() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + 1e-9 * static_cast<double>(T.tv_nsec);
}

struct TColumn {
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets;
    std::vector<std::string> Values;
    tarquel::TBatchInput Input() const { return {Data, Offsets}; }
};

TColumn MakeColumn(std::vector<std::string> Values) {
    TColumn C;
    tarquel::BatchInputFromViews(Values, C.Data, C.Offsets);
    C.Values = std::move(Values);
    return C;
}

struct TContender {
    const char* Name;
    std::function<void()> Run;
    double Seconds = 0;
};

// `Only` names one contender to run alone (for profiles), or is empty.
void Columns(benchmark::State& S, TCipherMode M, TStringMode SM, bool Encrypt, std::size_t Size, std::string Only) {
    const bool Text = SM == tarquel::smEncode;
    tarquel::TTarquel T;
    Prepare(T, M);
    T.SetStringMode(SM);
    T.SetStrictPadding(true);
    std::vector<std::string> Plain, Cipher;
    for (std::size_t I = 0; I < kColumn; ++I) {
        const auto D = RandomData(Size);
        Plain.emplace_back(D.begin(), D.end());
        T.LoadIVByte(kIV);
        Cipher.push_back(T.EncryptString(Plain.back()));
    }
    const TColumn Column = MakeColumn(Encrypt ? Plain : Cipher);
    const tarquel::TBatch B(T);
    tarquel::TBatchResult R;
    const unsigned Flags = Text ? TARQUEL_TEXT : TARQUEL_RAW;
    const std::string Key(reinterpret_cast<const char*>(kKey), sizeof kKey);
    std::vector<std::uint8_t> OneOut(4 * Size + 64);

    // The column's ciphertext blocks end to end, for the kernel.
    std::vector<std::uint8_t> Blocks;
    for (const std::string& C : Cipher) {
        const std::string Raw = Text ? T.DecodeString(C) : C;
        Blocks.insert(Blocks.end(), Raw.begin(), Raw.end());
    }
    std::vector<std::uint8_t> Work(Blocks.size());
    tarquel::TBlock IV;
    std::copy(std::begin(kIV), std::end(kIV), IV.begin());

    std::vector<TContender> Contenders = {
        {"batch",
         [&] { benchmark::DoNotOptimize(Encrypt ? B.Encrypt(Column.Input(), R) : B.Decrypt(Column.Input(), R)); }},
        {"single",
         [&] {
             std::string Out;
             for (const std::string& V : Column.Values) {
                 T.LoadIVByte(kIV);
                 Encrypt ? T.EncryptString(V, Out) : T.DecryptString(V, Out);
                 benchmark::DoNotOptimize(Out.data());
             }
         }},
        {"capi",
         [&] {
             for (const std::string& V : Column.Values) {
                 std::size_t Len = OneOut.size();
                 const auto Fn = Encrypt ? tarquel_encrypt_value : tarquel_decrypt_value;
                 Fn(V.data(), V.size(), Key.data(), Key.size(), kIV, sizeof kIV, static_cast<int>(M), Flags,
                    OneOut.data(), &Len);
                 benchmark::DoNotOptimize(OneOut.data());
             }
         }},
        {"kernel",
         [&] {
             std::copy(Blocks.begin(), Blocks.end(), Work.begin());
             const auto& Core = tarquel::detail::TTarquelAccess::Core(T);
             Encrypt ? tarquel::detail::value_encrypt(Core, M, IV, Work.data(), Work.size() / 8)
                     : tarquel::detail::value_decrypt(Core, M, IV, Work.data(), Work.size() / 8);
             benchmark::DoNotOptimize(Work.data());
         }},
    };
    if (!Only.empty()) {
        std::erase_if(Contenders, [&](const TContender& C) { return Only != C.Name; });
        for (auto _ : S) Contenders[0].Run();
        S.SetItemsProcessed(static_cast<std::int64_t>(kColumn * S.iterations()));
        return;
    }
    for (auto _ : S) {
        for (TContender& C : Contenders) {
            const double Start = ThreadSeconds();
            C.Run();
            C.Seconds += ThreadSeconds() - Start;
        }
    }
    const double Values = static_cast<double>(kColumn) * static_cast<double>(S.iterations());
    for (const TContender& C : Contenders) S.counters[std::string(C.Name) + "_Mvps"] = Values / C.Seconds / 1e6;
    const double Batch = Contenders[0].Seconds;
    S.counters["single/batch"] = Contenders[1].Seconds / Batch;
    S.counters["batch/kernel"] = Batch / Contenders[3].Seconds;
    S.counters["batch_ns"] = Batch / Values * 1e9;
    S.counters["kernel_ns"] = Contenders[3].Seconds / Values * 1e9;
    S.SetItemsProcessed(static_cast<std::int64_t>(Values));
}

} // namespace

void RegisterColumnRows() {
    struct TRow {
        TCipherMode Mode;
        bool Encrypt;
        std::size_t Size;
    };
    for (TRow Row : {TRow{tarquel::CBC, false, 32}, TRow{tarquel::CBC, true, 32}, TRow{tarquel::CBC, true, 64},
                     TRow{tarquel::ECB, true, 64}, TRow{tarquel::CFB, false, 32}, TRow{tarquel::OFB, true, 32}}) {
        for (TStringMode SM : {tarquel::smEncode, tarquel::smNormal}) {
            const std::string Name = "column " + OpName(Row.Mode, Row.Encrypt) +
                                     (SM == tarquel::smEncode ? " text" : " raw") + "/" + SizeName(Row.Size) +
                                     "/paired";
            benchmark::RegisterBenchmark(Name.c_str(), Columns, Row.Mode, SM, Row.Encrypt, Row.Size, std::string())
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Each contender alone, for profiling: CBC decryption of 32-byte values.
    for (const char* Only : {"batch", "single", "capi", "kernel"})
        for (TStringMode SM : {tarquel::smEncode, tarquel::smNormal})
            benchmark::RegisterBenchmark(
                (std::string("column alone CBC dec") + (SM == tarquel::smEncode ? " text" : " raw") + "/32 B/" + Only)
                    .c_str(),
                Columns, tarquel::CBC, SM, false, 32, std::string(Only))
                ->Unit(benchmark::kMillisecond);
}

} // namespace bench
