// Collects the best of the repeated runs of every row and prints the ratio
// tables: Tarquel against the fastest peer, the bare chain, and its goals.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

/// Prints the repetitions of each row and remembers the best.
class TCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override;
    /// Best bytes (or items) per second by operation, size and
    /// implementation; absent rows are missing.
    using TRates = std::map<std::string, std::map<std::string, std::map<std::string, double>>>;
    const TRates& Rates() const { return FRates; }
    /// Every repetition's "paired_ratio" counter by row operation and size.
    using TPaired = std::map<std::string, std::map<std::string, std::vector<double>>>;
    const TPaired& Paired() const { return FPaired; }

private:
    TRates FRates;
    TPaired FPaired;
};

/// Writes the summary tables in Markdown.
void WriteSummary(std::ostream& Out, const TCollector& Results);

} // namespace bench
