/*
 * Builds the progress text and keeps it redrawn on standard error. The constructor starts a thread
 * that holds FMutex, waits on FWake for up to kInterval at a time and draws after each timeout
 * until FStop is set. Finish sets FStop only once, wakes and joins that thread, and only then
 * draws the final line from the calling thread, so two draws never overlap. The destructor calls
 * Finish(false), which ends the line without a last draw.
 */
#include "Progress.h"

#include <cstdio>

#include "Io.h"
#include "System.h"

namespace tarquel::cli {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

// Divides by 1024 until the value is below 1024 or the unit is TiB; 1536 gives "1.5 KiB", while
// plain bytes show no decimals, as in "900 B".
std::string Size(double Bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t U = 0;
    while (Bytes >= 1024 && U + 1 < std::size(kUnits)) {
        Bytes /= 1024;
        ++U;
    }
    char Text[32];
    std::snprintf(Text, sizeof(Text), U == 0 ? "%.0f %s" : "%.1f %s", Bytes, kUnits[U]);
    return Text;
}

std::string Duration(double Seconds) {
    // Rounds to the nearest second: 3725.4 gives 3725, shown as 1:02:05, and 65 is shown as 1:05.
    const auto S = static_cast<unsigned long long>(Seconds + 0.5);
    char Text[32];
    if (S >= 3600)
        std::snprintf(Text, sizeof(Text), "%llu:%02llu:%02llu", S / 3600, S / 60 % 60, S % 60);
    else
        std::snprintf(Text, sizeof(Text), "%llu:%02llu", S / 60, S % 60);
    return Text;
}

} // namespace

std::string FormatProgress(std::uint64_t Done, std::uint64_t Total, double Seconds) {
    const double Rate = Seconds > 0 ? static_cast<double>(Done) / Seconds : 0;
    std::string Line;
    if (Total > 0) {
        // Clamps Done so the percentage never goes above 100.
        if (Done > Total) Done = Total;
        char Pct[8];
        std::snprintf(Pct, sizeof(Pct), "%3u%%", static_cast<unsigned>(Done * 100 / Total));
        Line = std::string(Pct) + "  " + Size(static_cast<double>(Done)) + " of " + Size(static_cast<double>(Total));
    } else {
        Line = Size(static_cast<double>(Done));
    }
    Line += "  " + Size(Rate) + "/s";
    if (Total > 0) {
        Line += "  ";
        // The final draw passes FTotal as done, so a finished run shows the elapsed time; before
        // any rate is known, the time left is shown as unknown.
        if (Done == Total)
            Line += Duration(Seconds) + " total";
        else if (Rate > 0)
            Line += Duration(static_cast<double>(Total - Done) / Rate) + " left";
        else
            Line += "--:-- left";
    }
    return Line;
}

ProgressLine::ProgressLine(std::uint64_t Total, std::function<std::uint64_t()> Sample)
    : FTotal(Total), FSample(std::move(Sample)), FStart(std::chrono::steady_clock::now()) {
    FThread = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() {
    Finish(false);
}

void ProgressLine::Run() {
    std::unique_lock Lock(FMutex);
    while (!FWake.wait_for(Lock, kInterval, [this] { return FStop; })) Draw(false);
}

void ProgressLine::Draw(bool Final) {
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    // The final draw takes the whole total as done, so a completed run reads 100% whatever the
    // last sample was.
    const std::uint64_t Done = Final && FTotal > 0 ? FTotal : FSample();
    std::string Line = "\r" + FormatProgress(Done, FTotal, Seconds);
    // Blank out what is left of a longer line drawn before.
    const std::size_t Width = Line.size() - 1;
    // Width leaves out the leading carriage return; after a 40-column line, a 35-column one gets 5
    // trailing spaces.
    if (Width < FLastWidth) Line.append(FLastWidth - Width, ' ');
    FLastWidth = Width;
    sys::WriteError(Line);
}

void ProgressLine::Finish(bool Completed) {
    {
        std::lock_guard Lock(FMutex);
        if (FFinished) return;
        FFinished = true;
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
    if (Completed) Draw(true);
    if (Completed || FLastWidth > 0) sys::WriteError("\n");
}

} // namespace tarquel::cli
