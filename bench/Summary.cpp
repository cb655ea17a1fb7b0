/*
 * Collects the best rate of every benchmark row as Google Benchmark reports runs, then writes
 * Markdown tables that compare Tarquel's cost with its peers, the bare block chain and fixed
 * goals. TCollector::ReportRuns splits each run name into operation, size and implementation. It
 * keeps the highest rate per triple in FRates and gathers every paired_ratio counter in FPaired.
 * WriteSummary builds a TTables holding references to those two maps and calls its table writers
 * in a fixed order. Each table looks rows up through Get, which turns a rate into a cost, and
 * through BestPeer, which picks the lowest peer cost.
 */
#include "Summary.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Machine.h"
#include "Peers.h"
#include "Rows.h"

namespace bench {

namespace {

// Bytes per second wins over items per second when a run has both counters. A run with neither
// gives 0, which Get later treats as an absent row.
double RateOf(const benchmark::BenchmarkReporter::Run& R) {
    for (const char* Key : {"bytes_per_second", "items_per_second"}) {
        const auto It = R.counters.find(Key);
        if (It != R.counters.end()) return It->second.value;
    }
    return 0;
}

// Formats with a fixed number of decimals, e.g. Fixed(2.345, 2) gives "2.35" or "2.34" depending
// on the double's exact value.
std::string Fixed(double V, int Digits) {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%.*f", Digits, V);
    return Buf;
}

// Time-stamp-counter cycles per byte (or per item); nanoseconds where the
// machine has no such counter.
double Cost(double Rate) {
    // Example: with a 3e9 Hz counter and a rate of 1.5e9 bytes per second, the cost is 2 cycles
    // per byte; with no counter, the 1e9 divisor yields nanoseconds.
    return (TscHz() > 0 ? TscHz() : 1e9) / Rate;
}

// Writes one Markdown table per method into FOut, reading the collector's maps through references,
// so it must not outlive the stream or the collector.
class TTables {
public:
    TTables(std::ostream& Out, const TCollector& Results)
        : FOut(Out), FRates(Results.Rates()), FPaired(Results.Paired()) {}

    // The median of the paired runs' chain-to-operation ratios.
    std::optional<double> PairedRatio(const std::string& Op, const std::string& Size) const {
        const auto A = FPaired.find(Op);
        if (A == FPaired.end()) return std::nullopt;
        const auto B = A->second.find(Size);
        if (B == A->second.end() || B->second.empty()) return std::nullopt;
        std::vector<double> V = B->second;
        std::sort(V.begin(), V.end());
        const std::size_t N = V.size();
        // The median after sorting a copy: {0.9, 1.1, 1.0} gives 1.0, and {0.9, 1.0, 1.1, 1.2}
        // gives the mean of the middle two, 1.05.
        return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
    }

    std::optional<double> Get(const std::string& Op, const std::string& Size, const std::string& Impl) const {
        const auto A = FRates.find(Op);
        if (A == FRates.end()) return std::nullopt;
        const auto B = A->second.find(Size);
        if (B == A->second.end()) return std::nullopt;
        const auto C = B->second.find(Impl);
        // A missing operation, size or implementation, or a rate of zero or below, counts as no
        // data; otherwise the rate becomes a cost through Cost.
        if (C == B->second.end() || C->second <= 0) return std::nullopt;
        return Cost(C->second);
    }

    // The cheapest peer of a row: its name and cost.
    std::optional<std::pair<std::string, double>> BestPeer(const std::string& Op, const std::string& Size) const {
        std::optional<std::pair<std::string, double>> Best;
        for (const std::string& Peer : PeerNames()) {
            const auto C = Get(Op, Size, Peer);
            // Keeps the first peer with the strictly lowest cost, so on a tie the peer listed
            // earlier in PeerNames stays. Peers without a row are skipped, and if none has one the
            // result is empty.
            if (C && (!Best || *C < Best->second)) Best = {{Peer, *C}};
        }
        return Best;
    }

    // AtLeast selects whether the ratio must reach the goal or stay under it. Example: Ratio 1.04
    // against goal 1.05 with AtLeast false prints "≤ 1.05 yes".
    static std::string Verdict(double Ratio, double Goal, bool AtLeast) {
        const bool Met = AtLeast ? Ratio >= Goal : Ratio <= Goal;
        return (AtLeast ? "≥ " : "≤ ") + Fixed(Goal, 2) + (Met ? " yes" : " **no**");
    }

    void Modes() {
        FOut << "\n### Modes: Tarquel against the fastest peer\n\n"
             << "Cost in " << Unit() << "; ratio = fastest peer's cost / Tarquel's. Serial modes also against the "
             << "bare chain of dependent block encryptions (chain cost / Tarquel's): the median of runs that time "
             << "the two in turns, or else the two rows' best costs.\n\n"
             << "| operation | size | Tarquel | fastest peer | ratio | goal | vs chain | goal |\n"
             << "|---|---|---:|---|---:|---|---:|---|\n";
        for (tarquel::TCipherMode M : kModes) {
            for (bool Encrypt : {true, false}) {
                const std::string Op = OpName(M, Encrypt);
                for (std::size_t Bytes : kSizes) {
                    const std::string Size = SizeName(Bytes);
                    const auto T = Get(Op, Size, "tarquel");
                    const auto P = BestPeer(Op, Size);
                    // A row is printed only when both Tarquel and at least one peer have a cost
                    // for this operation and size.
                    if (!T || !P) continue;
                    // Above 1 means Tarquel is cheaper: a peer cost of 4.0 against Tarquel's 2.0
                    // gives 2.0. Independent-block operations must reach 2.5 and the others 1.1.
                    const double Ratio = P->second / *T;
                    FOut << "| " << Op << " | " << Size << " | " << Fixed(*T, 2) << " | " << P->first << " "
                         << Fixed(P->second, 2) << " | " << Fixed(Ratio, 2) << " | "
                         << Verdict(Ratio, IsParallel(M, Encrypt) ? 2.5 : 1.1, true) << " | ";
                    const auto Chain = Get("chain", Size, "tarquel");
                    // The paired runs' median is preferred; only without it does the ratio of the
                    // separately measured best chain cost to Tarquel's cost stand in.
                    std::optional<double> VsChain = PairedRatio("paired " + Op, Size);
                    if (!VsChain && Chain) VsChain = *Chain / *T;
                    // The chain comparison is printed only for serial operations; parallel ones
                    // get two empty cells.
                    if (!IsParallel(M, Encrypt) && VsChain)
                        FOut << Fixed(*VsChain, 3) << " | " << Verdict(*VsChain, 0.95, true) << " |\n";
                    else
                        FOut << " | |\n";
                }
            }
        }
    }

    void Paths() {
        FOut << "\n### Code paths of the independent-block operations\n\n"
             << "Cost in " << Unit() << " (ratio against the fastest peer).\n\n| operation | size |";
        std::vector<std::string> Impls;
        for (auto Path : tarquel::detail::kAllBulkPaths) {
            if (!tarquel::detail::bulk_path_supported(Path)) continue;
            Impls.push_back(PathImpl(Path));
            FOut << " " << tarquel::detail::bulk_path_name(Path) << " |";
        }
        FOut << " fastest peer |\n|---|---|";
        // Runs Impls.size() + 1 times, one right-aligned separator per supported path column plus
        // one for the fastest-peer column.
        for (std::size_t I = 0; I <= Impls.size(); ++I) FOut << "---:|";
        FOut << "\n";
        for (tarquel::TCipherMode M : kModes) {
            for (bool Encrypt : {true, false}) {
                if (!IsParallel(M, Encrypt)) continue;
                const std::string Op = OpName(M, Encrypt);
                for (std::size_t Bytes : kSizes) {
                    const std::string Size = SizeName(Bytes);
                    const auto P = BestPeer(Op, Size);
                    if (!P) continue;
                    FOut << "| " << Op << " | " << Size << " |";
                    for (const std::string& Impl : Impls) {
                        const auto T = Get(Op, Size, Impl);
                        // A path without a row for this operation and size leaves an empty cell,
                        // so the columns stay aligned.
                        FOut << " " << (T ? Fixed(*T, 2) + " (" + Fixed(P->second / *T, 2) + ")" : "") << " |";
                    }
                    FOut << " " << P->first << " " << Fixed(P->second, 2) << " |\n";
                }
            }
        }
    }

    void Blocks() {
        FOut << "\n### Single blocks: 4 KiB as 512 one-block calls\n\nCost in " << Unit()
             << "; vs chain = chain cost / Tarquel's, the median of runs that time the two in turns.\n\n"
             << "| operation | Tarquel | bare chain | vs chain | goal | fastest peer | ratio | goal |\n"
             << "|---|---:|---:|---:|---|---|---:|---|\n";
        const std::string Size = SizeName(4096);
        for (tarquel::TCipherMode M : kModes) {
            for (bool Encrypt : {true, false}) {
                const std::string Op = "block " + OpName(M, Encrypt);
                const auto T = Get(Op, Size, "tarquel");
                const auto Chain = Get("chain", Size, "tarquel");
                const auto P = BestPeer(Op, Size);
                if (!T || !Chain || !P) continue;
                // Falls back to the best chain cost over Tarquel's cost when no paired runs exist;
                // Chain has already been checked, so the dereference holds.
                const double VsChain = PairedRatio("paired " + Op, Size).value_or(*Chain / *T);
                FOut << "| " << OpName(M, Encrypt) << " | " << Fixed(*T, 2) << " | " << Fixed(*Chain, 2) << " | "
                     << Fixed(VsChain, 3) << " | " << Verdict(VsChain, 0.95, true) << " | " << P->first << " "
                     << Fixed(P->second, 2) << " | " << Fixed(P->second / *T, 2) << " | "
                     << Verdict(P->second / *T, 1.1, true) << " |\n";
            }
        }
    }

    void Keys() {
        // SizeName(16) is "16 B", the size under which the key setup rows are stored.
        const std::string Size = SizeName(16);
        const auto T = Get("key setup", Size, "tarquel");
        const auto P = BestPeer("key setup", Size);
        if (!T || !P) return;
        FOut << "\n### Key setup (16-byte key)\n\n| implementation | cost per key (" << (TscHz() > 0 ? "cycles" : "ns")
             << ") |\n|---|---:|\n| tarquel | " << Fixed(*T, 0) << " |\n";
        for (const std::string& Peer : PeerNames())
            if (const auto C = Get("key setup", Size, Peer)) FOut << "| " << Peer << " | " << Fixed(*C, 0) << " |\n";
        FOut << "\nKeys per second against the fastest peer (" << P->first << "): " << Fixed(P->second / *T, 2)
             << ", goal " << Verdict(P->second / *T, 1.1, true) << "\n";
    }

    void Strings() {
        FOut << "\n### Strings\n\nCost in " << Unit()
             << " of plaintext; in brackets, against the same operation on the buffer or block runs.\n\n"
             << "| operation | 64 B | 4 KiB | 1 MiB |\n|---|---:|---:|---:|\n";
        for (tarquel::TCipherMode M : {tarquel::ECB, tarquel::CBC}) {
            for (bool Encrypt : {true, false}) {
                for (const char* Form : {" raw", " text"}) {
                    const std::string Op = "string " + OpName(M, Encrypt) + Form;
                    FOut << "| " << Op << " |";
                    for (std::size_t Bytes : kSizes) {
                        const auto S = Get(Op, SizeName(Bytes), "tarquel");
                        const auto B = Get(OpName(M, Encrypt), SizeName(Bytes), "tarquel");
                        // The bracketed figure is the string operation's cost over the plain
                        // buffer operation's cost at the same size, e.g. 2.2 against 2.0 gives
                        // 1.10.
                        FOut << " " << (S && B ? Fixed(*S, 2) + " (" + Fixed(*S / *B, 2) + ")" : "") << " |";
                    }
                    FOut << "\n";
                }
            }
        }
    }

    void Files() {
        bool Header = false;
        for (const auto& [Op, Sizes] : FRates) {
            // rfind at position 0 is a prefix test, so only operations named "file ..." pass; the
            // "dd file ..." rows are left to FilesVsDd.
            if (Op.rfind("file ", 0) != 0) continue;
            for (const auto& [Size, Impls] : Sizes) {
                const auto F = Get(Op, Size, "tarquel");
                // Strips "file " to name the in-memory operation, e.g. "file CBC enc" becomes "CBC
                // enc", and always compares against its 1 MiB row, whatever the file size.
                const auto B = Get(Op.substr(5), SizeName(std::size_t{1} << 20), "tarquel");
                if (!F || !B) continue;
                if (!Header) {
                    FOut << "\n### Whole files in the page cache\n\nCost in " << Unit() << " of wall time, files in "
                         << FileFolder()
                         << "; block work = the same operation on 1 MiB in memory. Ratio = file time / block work "
                         << "time, the median of runs that time the two in turns (the costs beside it are the best "
                         << "of separate rows).\n\n"
                         << "| operation | size | file | block work | ratio | goal |\n|---|---|---:|---:|---:|---|\n";
                    Header = true;
                }
                // The paired median counts when present; otherwise the ratio of the two best
                // separate costs stands in.
                const double Ratio = PairedRatio(Op, Size).value_or(*F / *B);
                // The serial modes' goal; the others are held against a copy.
                const bool Serial = Op.find("ECB") == std::string::npos && Op != "file CBC dec" && Op != "file CFB dec";
                FOut << "| " << Op.substr(5) << " | " << Size << " | " << Fixed(*F, 2) << " | " << Fixed(*B, 2) << " | "
                     << Fixed(Ratio, 2) << " | " << (Serial ? Verdict(Ratio, 1.05, false) : std::string("(see dd)"))
                     << " |\n";
            }
        }
    }

    void FilesVsDd() {
        bool Header = false;
        for (const auto& [Op, Sizes] : FRates) {
            // Only rows that both have a Tarquel rate and paired ratios are shown. The header is
            // printed at most once, and only if such a row exists.
            if (Op.rfind("dd file ", 0) != 0) continue;
            for (const auto& [Size, Impls] : Sizes) {
                const auto F = Get(Op, Size, "tarquel");
                const auto R = PairedRatio(Op, Size);
                if (!F || !R) continue;
                if (!Header) {
                    FOut << "\n### Whole files against a copy\n\nEncryptFile/DecryptFile against `dd bs=1M` "
                         << "copying the same file in " << FileFolder() << ", timed in turns; ratio = file time / "
                         << "copy time, the median of the paired runs.\n\n"
                         << "| operation | size | file | ratio to dd | goal |\n|---|---|---:|---:|---|\n";
                    Header = true;
                }
                // substr(8) removes the "dd file " prefix; the ratio must stay at or under 1.5.
                FOut << "| " << Op.substr(8) << " | " << Size << " | " << Fixed(*F, 2) << " | " << Fixed(*R, 2) << " | "
                     << Verdict(*R, 1.5, false) << " |\n";
            }
        }
    }

private:
    // Chosen with the same test as Cost, so the unit in the text matches the numbers.
    static std::string Unit() { return TscHz() > 0 ? "time-stamp-counter cycles per byte" : "ns per byte"; }

    std::ostream& FOut;
    const TCollector::TRates& FRates;
    const TCollector::TPaired& FPaired;
};

} // namespace

// Drops aggregate and errored runs, so repetitions' statistics neither reach the console nor the
// rate table.
void TCollector::ReportRuns(const std::vector<Run>& Runs) {
    std::vector<Run> Shown;
    for (const Run& R : Runs) {
        if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
        Shown.push_back(R);
        // "operation/size/implementation", possibly followed by Google
        // Benchmark's own suffixes such as "/real_time".
        const std::string& Name = R.run_name.function_name;
        const auto A = Name.find('/');
        // B is the second slash. A name with fewer than two slashes has no size and is shown but
        // not recorded.
        const auto B = A == std::string::npos ? A : Name.find('/', A + 1);
        if (B == std::string::npos) continue;
        // E may be npos when no suffix follows. The substr length then exceeds the string and
        // takes the rest of the name as the implementation.
        const auto E = Name.find('/', B + 1);
        const std::string Op = Name.substr(0, A);
        // Any row carrying a paired_ratio counter contributes to FPaired under its own operation,
        // including the "file" and "dd file" rows.
        if (const auto It = R.counters.find("paired_ratio"); It != R.counters.end())
            FPaired[Op][Name.substr(A + 1, B - A - 1)].push_back(It->second.value);
        // Paired rows exist only for their ratios and stay out of the rate table.
        if (Op.rfind("paired ", 0) == 0) continue;
        // operator[] creates a missing entry at 0.0, so the first repetition's rate simply
        // replaces it, and later ones raise it only if higher.
        double& Best = FRates[Name.substr(0, A)][Name.substr(A + 1, B - A - 1)][Name.substr(B + 1, E - B - 1)];
        Best = std::max(Best, RateOf(R));
    }
    // The repetitions are shown, their statistics are not: the summary
    // takes the best repetition of each row.
    if (!Shown.empty()) ConsoleReporter::ReportRuns(Shown);
}

// Writes the machine and peer lines first, then the tables. Modes, Paths, Blocks and Strings
// always print their headers, while Keys and the two file tables print nothing without data.
void WriteSummary(std::ostream& Out, const TCollector& Results) {
    Out << "## Benchmark summary\n\nMachine: " << MachineLine() << "\n\nPeers: " << PeerVersions() << "\n";
    TTables T(Out, Results);
    T.Modes();
    T.Paths();
    T.Blocks();
    T.Keys();
    T.Strings();
    T.Files();
    T.FilesVsDd();
}

} // namespace bench
