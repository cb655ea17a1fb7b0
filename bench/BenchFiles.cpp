// Whole files in the page cache: EncryptFile and DecryptFile in every mode,
// against the block work and, in the modes whose blocks are independent,
// against `dd bs=1M` copying the same file. The inputs are written once
// into a temporary folder, removed at exit: on
// /dev/shm where there is one, so that the files live in the page cache
// alone, otherwise in the system's temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Fixtures.h"
#include "Rows.h"

namespace bench {

namespace {

namespace fs = std::filesystem;
using tarquel::TCipherMode;

struct TFileSet {
    fs::path Dir;
    std::size_t Bytes = 0;

    fs::path Plain() const { return Dir / "plain"; }
    fs::path Cipher(TCipherMode M) const { return Dir / ("cipher-" + ModeName(M)); }
    fs::path Out() const { return Dir / "out"; }

    ~TFileSet() {
        std::error_code Ec;
        if (!Dir.empty()) fs::remove_all(Dir, Ec);
    }
};

// One set of files per size.
std::map<std::size_t, std::unique_ptr<TFileSet>>& Sets() {
    static std::map<std::size_t, std::unique_ptr<TFileSet>> S;
    return S;
}

fs::path BaseFolder() {
    std::error_code Ec;
    return fs::is_directory("/dev/shm", Ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                               : fs::temp_directory_path();
}

const TFileSet& Prepare(std::size_t Bytes) {
    auto& Slot = Sets()[Bytes];
    if (Slot) return *Slot;
    Slot = std::make_unique<TFileSet>();
    TFileSet& F = *Slot;
    F.Bytes = Bytes;
    F.Dir = BaseFolder() / ("tarquel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(Bytes));
    fs::create_directories(F.Dir);
    {
        std::ofstream Out(F.Plain(), std::ios::binary);
        const auto Chunk = RandomData(std::size_t{1} << 20);
        for (std::size_t Done = 0; Done < Bytes; Done += Chunk.size())
            Out.write(reinterpret_cast<const char*>(Chunk.data()),
                      static_cast<std::streamsize>(std::min(Chunk.size(), Bytes - Done)));
    }
    for (TCipherMode M : kModes) {
        tarquel::TTarquel T;
        bench::Prepare(T, M);
        T.EncryptFile(F.Plain().string(), F.Cipher(M).string());
    }
    return F;
}

// `dd bs=1M` copying `In` to `Out`, as a process of its own; false when it
// could not run or failed.
bool RunDd(const std::string& In, const std::string& Out) {
    std::string A[] = {"dd", "if=" + In, "of=" + Out, "bs=1M", "status=none"};
    char* Argv[] = {A[0].data(), A[1].data(), A[2].data(), A[3].data(), A[4].data(), nullptr};
    pid_t Pid = 0;
    if (::posix_spawnp(&Pid, "dd", nullptr, nullptr, Argv, environ) != 0) return false;
    int Status = 0;
    return ::waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Each iteration times the file operation (the row's time), then the same
// number of bytes of block work: 1 MiB in memory, over and over. The counter
// "paired_ratio" is the file time over the block work time, both summed over
// the iterations, so that both see the same state of the machine.
void TarquelFile(benchmark::State& S, const TFileSet* Set, TCipherMode M, bool Encrypt) {
    using Clock = std::chrono::steady_clock;
    const TFileSet& F = *Set;
    tarquel::TTarquel T;
    bench::Prepare(T, M);
    const std::string In = (Encrypt ? F.Plain() : F.Cipher(M)).string();
    const std::string Out = F.Out().string();
    auto Block = RandomData(std::size_t{1} << 20);
    Clock::duration FileTime{}, BlockTime{};
    for (auto _ : S) {
        T.LoadIVByte(kIV);
        const auto T0 = Clock::now();
        Encrypt ? T.EncryptFile(In, Out) : T.DecryptFile(In, Out);
        const auto T1 = Clock::now();
        for (std::size_t Done = 0; Done < F.Bytes; Done += Block.size()) {
            Encrypt ? tarquel::detail::TTarquelAccess::EncryptBlocks(T, Block.data(), Block.size() / 8)
                    : tarquel::detail::TTarquelAccess::DecryptBlocks(T, Block.data(), Block.size() / 8);
            benchmark::ClobberMemory();
        }
        const auto T2 = Clock::now();
        S.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
        FileTime += T1 - T0;
        BlockTime += T2 - T1;
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * F.Bytes));
    SetPairedRatio(S, FileTime, BlockTime);
}

// Each iteration times the file operation (the row's time), then `dd bs=1M`
// copying the same input to another file of the same folder. The counter
// "paired_ratio" is the file time over the copy time, both summed over the
// iterations.
void TarquelFileVsDd(benchmark::State& S, const TFileSet* Set, TCipherMode M, bool Encrypt) {
    using Clock = std::chrono::steady_clock;
    const TFileSet& F = *Set;
    tarquel::TTarquel T;
    bench::Prepare(T, M);
    const std::string In = (Encrypt ? F.Plain() : F.Cipher(M)).string();
    const std::string Out = F.Out().string();
    const std::string Copy = (F.Dir / "copy").string();
    Clock::duration FileTime{}, CopyTime{};
    for (auto _ : S) {
        T.LoadIVByte(kIV);
        const auto T0 = Clock::now();
        Encrypt ? T.EncryptFile(In, Out) : T.DecryptFile(In, Out);
        const auto T1 = Clock::now();
        if (!RunDd(In, Copy)) {
            S.SkipWithError("dd did not run");
            return;
        }
        const auto T2 = Clock::now();
        S.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
        FileTime += T1 - T0;
        CopyTime += T2 - T1;
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * F.Bytes));
    SetPairedRatio(S, FileTime, CopyTime);
}

} // namespace

std::string FileFolder() {
    return BaseFolder().string();
}

void RegisterFileRows(std::size_t FileBytes) {
    const TFileSet* F = &Prepare(FileBytes);
    for (TCipherMode M : kModes) {
        for (bool Encrypt : {true, false}) {
            const std::string Row = "file " + OpName(M, Encrypt) + "/" + SizeName(FileBytes) + "/tarquel";
            benchmark::RegisterBenchmark(Row.c_str(), TarquelFile, F, M, Encrypt)->UseManualTime();
            if (!IsParallel(M, Encrypt)) continue;
            const std::string DdRow = "dd file " + OpName(M, Encrypt) + "/" + SizeName(FileBytes) + "/tarquel";
            benchmark::RegisterBenchmark(DdRow.c_str(), TarquelFileVsDd, F, M, Encrypt)->UseManualTime();
        }
    }
}

} // namespace bench
