// One task at a time on a thread of its own: the file operations read the
// next piece of a large file and write the previous one while the current
// one is being encrypted.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tarquel::detail {

class TBackground {
public:
    TBackground();
    /// Waits for the task in hand, dropping its failure, and ends the thread.
    ~TBackground();
    TBackground(const TBackground&) = delete;
    TBackground& operator=(const TBackground&) = delete;

    /// Hands `Task` to the thread; the previous task must have been waited
    /// for.
    void Start(std::function<void()> Task);
    /// Waits until the task in hand is done and raises what it raised.
    void Wait();

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<void()> FTask;
    bool FBusy = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread;
};

} // namespace tarquel::detail
