// The benchmark program: every row, then the summary tables.
//   tarquel_bench [--tarquel_file_mb=N[,N...]] [--tarquel_summary=FILE] [benchmark flags]
// --tarquel_file_mb sets the sizes of the file rows (default 16,256; 0
// leaves them out); --tarquel_summary also writes the tables to FILE.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Rows.h"
#include "Summary.h"

namespace {

// Removes "--Name=value" from the arguments and returns the value.
std::string TakeFlag(int& Argc, char** Argv, const std::string& Name, const std::string& Default) {
    const std::string Prefix = "--" + Name + "=";
    std::string Value = Default;
    int Kept = 1;
    for (int I = 1; I < Argc; ++I) {
        if (std::strncmp(Argv[I], Prefix.c_str(), Prefix.size()) == 0)
            Value = Argv[I] + Prefix.size();
        else
            Argv[Kept++] = Argv[I];
    }
    Argc = Kept;
    return Value;
}

} // namespace

int main(int Argc, char** Argv) {
    const std::string FileMiB = TakeFlag(Argc, Argv, "tarquel_file_mb", "16,256");
    const std::string SummaryFile = TakeFlag(Argc, Argv, "tarquel_summary", "");
    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;

    bench::RegisterModeRows();
    bench::RegisterBlockRows();
    bench::RegisterKeyRows();
    bench::RegisterStringRows();
    bench::RegisterColumnRows();
    bench::RegisterFormRows();
    bench::RegisterPieceRows();
    bench::RegisterIdentifyRows();
    for (std::size_t Pos = 0; Pos < FileMiB.size();) {
        const std::size_t Comma = std::min(FileMiB.find(',', Pos), FileMiB.size());
        const std::size_t MiB = std::stoul(FileMiB.substr(Pos, Comma - Pos));
        if (MiB > 0) bench::RegisterFileRows(MiB << 20);
        Pos = Comma + 1;
    }

    bench::TCollector Collector;
    benchmark::RunSpecifiedBenchmarks(&Collector);
    benchmark::Shutdown();

    std::cout << "\n";
    bench::WriteSummary(std::cout, Collector);
    if (!SummaryFile.empty()) {
        std::ofstream Out(SummaryFile);
        bench::WriteSummary(Out, Collector);
    }
    return 0;
}
