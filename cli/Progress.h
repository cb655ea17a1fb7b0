// The progress line of encrypt and decrypt, on standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarquel::cli {

/// One line: percentage, bytes done, throughput and time left, or only the
/// bytes and the throughput when the total is unknown (0).
std::string FormatProgress(std::uint64_t Done, std::uint64_t Total, double Seconds);

/// Redraws the progress line on standard error a few times a second from a
/// thread of its own, which only calls `Sample` (the bytes done so far).
class ProgressLine {
public:
    ProgressLine(std::uint64_t Total, std::function<std::uint64_t()> Sample);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Stops the updates; after a completed run the line shows the final
    /// count. The line is ended either way, so a message can follow.
    void Finish(bool Completed);

private:
    void Run();
    void Draw(bool Final);

    std::uint64_t FTotal;
    std::function<std::uint64_t()> FSample;
    std::chrono::steady_clock::time_point FStart;
    std::size_t FLastWidth = 0;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    bool FFinished = false;
    std::thread FThread;
};

} // namespace tarquel::cli
