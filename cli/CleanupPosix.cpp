// Removing the temporary output on SIGINT, SIGTERM and SIGHUP.
#include "Cleanup.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace tarquel::cli {

namespace {

// The temporary file a signal must remove; one output per run.
char gTempPath[PATH_MAX + 1];
volatile std::sig_atomic_t gHaveTemp = 0;
sigset_t gHeldMask;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempAndDie(int Sig) {
    if (gHaveTemp) ::unlink(gTempPath);
    // The handler was reset on entry: the signal, delivered again once the
    // handler returns, ends the process with its usual status.
    ::raise(Sig);
}

} // namespace

void InstallCleanupHandlers() noexcept {
    struct sigaction Act {};
    Act.sa_handler = RemoveTempAndDie;
    Act.sa_flags = SA_RESETHAND;
    sigemptyset(&Act.sa_mask);
    for (int Sig : kCleanupSignals) {
        struct sigaction Old {};
        if (::sigaction(Sig, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN) continue;
        ::sigaction(Sig, &Act, nullptr);
    }
}

void RemoveOnInterrupt(const std::string& Path) noexcept {
    if (Path.empty() || Path.size() > PATH_MAX) {
        gHaveTemp = 0;
        return;
    }
    std::memcpy(gTempPath, Path.c_str(), Path.size() + 1);
    gHaveTemp = 1;
}

void HoldInterrupts() noexcept {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Sig : kCleanupSignals) sigaddset(&Set, Sig);
    ::pthread_sigmask(SIG_BLOCK, &Set, &gHeldMask);
}

void ReleaseInterrupts() noexcept {
    ::pthread_sigmask(SIG_SETMASK, &gHeldMask, nullptr);
}

} // namespace tarquel::cli
