// Ctrl-C during long calls. The work runs without the interpreter lock, so
// Python's own handler only notes the signal; the loops below ask for it
// between pieces and leave with KeyboardInterrupt (or whatever the handler
// raises).
#pragma once

#include <chrono>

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
        const auto Now = std::chrono::steady_clock::now();
        if (Now - FLast < kEvery) return;
        FLast = Now;
        check_signals_unlocked();
    }

private:
    static constexpr std::chrono::milliseconds kEvery{20};
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};

} // namespace tarquel::python
