// The tool's own system calls on Linux and other POSIX systems.
#include "System.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tarquel::cli::sys {

bool Redirect(int Fd, int Std) noexcept {
    return ::dup2(Fd, Std) >= 0;
}

void DetachStandardInput() noexcept {
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Null < 0) return;
    ::dup2(Null, kStdin);
    ::close(Null);
}

bool IsTerminalPath(const std::string& Path) noexcept {
    FileInfo Info;
    if (!Stat(Path, Info) || Info.Kind != FileInfo::TKind::Device) return false;
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0) return false;
    const bool Terminal = ::isatty(Fd) != 0;
    ::close(Fd);
    return Terminal;
}

bool WriteError(std::string_view Text) noexcept {
    return WriteText(kStderr, Text);
}

std::optional<std::string> Environment(const std::string& Name) {
    const char* Value = std::getenv(Name.c_str());
    if (!Value) return std::nullopt;
    return std::string(Value);
}

std::vector<std::string> Arguments(int Argc, char** Argv) {
    return std::vector<std::string>(Argv, Argv + Argc);
}

void PrepareProcess() noexcept {
    // A descriptor 0, 1 or 2 closed by whoever started the tool would be the
    // next file opened: an output file would receive the progress line, or
    // a key file be read as the input. /dev/null takes the place of each.
    for (int Fd = kStdin; Fd <= kStderr; ++Fd) {
        if (::fcntl(Fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", Fd == kStdin ? O_RDONLY : O_WRONLY) != Fd) ::_exit(1);
    }
    // The key and IV pass through this process's memory: no core dump may
    // carry them to disk, and no other process of the same user may read
    // them through ptrace or /proc/PID/mem.
#if defined(__linux__)
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
}

} // namespace tarquel::cli::sys
