// Ctrl-C during long calls. The work runs without the interpreter lock, so
// Python's own handler only notes the signal; the loops below ask for it
// between pieces and leave with KeyboardInterrupt (or whatever the handler
// raises).
#pragma once

#include <chrono>
#include <functional>

namespace tarquel::python {

/// Runs the interpreter's pending signal handlers now; throws
/// pybind11::error_already_set when one raised. Takes the interpreter lock
/// for the check, so call it without holding it.
void check_signals_unlocked();

/// Checks for signals at most every few hundredths of a second, so a loop
/// can ask at every piece of work without slowing down.
class TSignalCheck {
public:
    void Poll() {
        if (Due()) check_signals_unlocked();
    }
    /// True at most every few hundredths of a second.
    bool Due() {
        const auto Now = std::chrono::steady_clock::now();
        if (Now - FLast < kEvery) return false;
        FLast = Now;
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kEvery{20};
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};

/// Ctrl-C as a library job's cancel hook. The hook runs the pending signal
/// handlers and answers true when one raised; the exception it raised is
/// kept, not thrown through the library, and Raise() sets it again once the
/// job has stopped. Made and destroyed with the interpreter lock held; the
/// hook itself is called without it.
class TSignalCancel {
public:
    TSignalCancel() = default;
    ~TSignalCancel();
    TSignalCancel(const TSignalCancel&) = delete;
    TSignalCancel& operator=(const TSignalCancel&) = delete;

    /// The hook for the job; refers to this object, which must outlive it.
    std::function<bool()> Hook();
    /// Whether a handler raised.
    bool Raised() const noexcept { return FType != nullptr; }
    /// Throws the handler's exception as pybind11::error_already_set; call
    /// with the interpreter lock held and only when Raised().
    [[noreturn]] void Raise();

private:
    bool Check();

    TSignalCheck FCheck;
    void* FType = nullptr;
    void* FValue = nullptr;
    void* FTrace = nullptr;
};

} // namespace tarquel::python
