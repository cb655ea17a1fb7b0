/*
 * Runs one task at a time on a worker thread. Start stores the task and raises FBusy; Run takes
 * the task out under the lock, runs it unlocked and records any exception; Wait blocks until FBusy
 * clears and rethrows that exception. One mutex and one condition variable guard all of this state
 * and signal every change.
 */
#include "Background.h"

#include <utility>

namespace tarquel::detail {

// FThread is declared last, so the mutex, the flags and the condition variable already exist when
// Run starts.
TBackground::TBackground() : FThread([this] { Run(); }) {}

TBackground::~TBackground() {
    {
        std::unique_lock<std::mutex> Lock(FLock);
        // A task in hand runs to its end before FStop is raised.
        FChanged.wait(Lock, [this] { return !FBusy; });
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TBackground::Start(std::function<void()> Task) {
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FTask = std::move(Task);
        FError = nullptr;
        FBusy = true;
    }
    FChanged.notify_all();
}

void TBackground::Wait() {
    std::exception_ptr Error;
    {
        std::unique_lock<std::mutex> Lock(FLock);
        FChanged.wait(Lock, [this] { return !FBusy; });
        Error = std::exchange(FError, nullptr);
    }
    if (Error) std::rethrow_exception(Error);
}

void TBackground::Run() {
    std::unique_lock<std::mutex> Lock(FLock);
    for (;;) {
        FChanged.wait(Lock, [this] { return FBusy || FStop; });
        if (FStop) return;
        std::function<void()> Task = std::move(FTask);
        Lock.unlock();
        std::exception_ptr Error;
        try {
            Task();
        } catch (...) {
            Error = std::current_exception();
        }
        Lock.lock();
        FError = Error;
        FBusy = false;
        FChanged.notify_all();
    }
}

} // namespace tarquel::detail
