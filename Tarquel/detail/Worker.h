// One thread that runs the jobs given to it in order, started with the
// first job: the file operations read, write and share cipher work on a
// few of these for the whole operation instead of a thread per piece.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tarquel::detail {

class TWorker {
public:
    TWorker() = default;
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;
    /// Runs the jobs still queued, then ends the thread.
    ~TWorker() {
        if (!FThread.joinable()) return;
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }

    /// Queues `Job`; its result, or the exception it raises, comes through
    /// the future. std::system_error when no thread can be started.
    std::future<std::int64_t> Run(std::function<std::int64_t()> Job) {
        std::packaged_task<std::int64_t()> P(std::move(Job));
        auto Result = P.get_future();
        if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FJobs.push_back(std::move(P));
        }
        FWake.notify_one();
        return Result;
    }

private:
    void Loop() {
        for (;;) {
            std::packaged_task<std::int64_t()> P;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FWake.wait(Lock, [this] { return FStop || !FJobs.empty(); });
                if (FJobs.empty()) return;
                P = std::move(FJobs.front());
                FJobs.pop_front();
            }
            P();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::packaged_task<std::int64_t()>> FJobs;
    bool FStop = false;
    std::thread FThread; // last: joined before the rest goes
};

} // namespace tarquel::detail
