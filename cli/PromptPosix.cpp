#include "Prompt.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Io.h"
#include "Options.h"
#include "System.h"

namespace tarquel::cli {

namespace {

// The terminal settings to restore, read by the signal handler.
struct termios GSaved;
volatile std::sig_atomic_t GEchoOff = 0;
volatile std::sig_atomic_t GTty = -1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreAndReraise(int Sig) {
    if (GEchoOff) ::tcsetattr(GTty, TCSANOW, &GSaved);
    std::signal(Sig, SIG_DFL);
    std::raise(Sig);
}

// Lines longer than this are cut; no key text comes near it.
constexpr std::size_t kMaxLine = 4096;

int OpenTerminal() noexcept {
    return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

/// Closes the terminal on every way out.
struct TtyGuard {
    int Fd;
    ~TtyGuard() {
        GTty = -1;
        ::close(Fd);
    }
};

} // namespace

bool HaveTerminal() noexcept {
    const int Fd = OpenTerminal();
    if (Fd < 0) return false;
    ::close(Fd);
    return true;
}

std::string ReadHiddenLine(const char* Prompt) {
    const int Tty = OpenTerminal();
    if (Tty < 0) throw ToolError(std::string("tarquel: cannot open the terminal: ") + std::strerror(errno));
    TtyGuard Guard{Tty};
    GTty = Tty;
    if (::tcgetattr(Tty, &GSaved) != 0)
        throw ToolError(std::string("tarquel: cannot prepare the terminal: ") + std::strerror(errno));
    struct sigaction Old[std::size(kSignals)];
    struct sigaction Act {};
    Act.sa_handler = RestoreAndReraise;
    sigemptyset(&Act.sa_mask);
    for (std::size_t I = 0; I < std::size(kSignals); ++I) ::sigaction(kSignals[I], &Act, &Old[I]);

    struct termios Quiet = GSaved;
    Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    Quiet.c_lflag |= ICANON;
    GEchoOff = 1;
    ::tcsetattr(Tty, TCSAFLUSH, &Quiet);
    // The prompt comes once echo is off, so nothing typed after it shows.
    sys::WriteError(Prompt);

    std::string Line;
    Line.reserve(kMaxLine);
    char C = 0;
    for (;;) {
        const ssize_t N = ::read(Tty, &C, 1);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0 || C == '\n') break;
        if (Line.size() < kMaxLine) Line.push_back(C);
    }
    C = 0;

    ::tcsetattr(Tty, TCSAFLUSH, &GSaved);
    GEchoOff = 0;
    for (std::size_t I = 0; I < std::size(kSignals); ++I) ::sigaction(kSignals[I], &Old[I], nullptr);
    sys::WriteError("\n");
    return Line;
}

} // namespace tarquel::cli
