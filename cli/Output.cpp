#include "Output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <Tarquel/Tarquel.h>

namespace tarquel::cli {

namespace {

// The temporary file a signal must remove; one output per run.
char gTempPath[PATH_MAX + 1];
volatile std::sig_atomic_t gHaveTemp = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempAndDie(int Sig) {
    if (gHaveTemp) ::unlink(gTempPath);
    // The handler was reset on entry: the signal, delivered again once the
    // handler returns, ends the process with its usual status.
    ::raise(Sig);
}

/// Holds SIGINT, SIGTERM and SIGHUP back while the temporary file is
/// created or put in place, so that none can leave it behind unnoticed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t Set;
        sigemptyset(&Set);
        for (int Sig : kCleanupSignals) sigaddset(&Set, Sig);
        ::pthread_sigmask(SIG_BLOCK, &Set, &FOld);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }

private:
    sigset_t FOld;
};

std::string DirName(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string BaseName(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

[[noreturn]] void RaiseOpen(int Code) {
    throw EFileError("Tarquel: Could not open output file", Code);
}

[[noreturn]] void RaiseWrite(int Code) {
    throw EFileError("Tarquel: Error writing output file", Code);
}

} // namespace

void InstallCleanupHandlers() {
    struct sigaction Act {};
    Act.sa_handler = RemoveTempAndDie;
    Act.sa_flags = SA_RESETHAND;
    sigemptyset(&Act.sa_mask);
    for (int Sig : kCleanupSignals) {
        // A signal ignored by whoever started the tool stays ignored.
        struct sigaction Old {};
        if (::sigaction(Sig, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN) continue;
        ::sigaction(Sig, &Act, nullptr);
    }
}

OutputFile::OutputFile(const std::string& Path) : FTarget(Path) {
    if (Path == "-") {
        FFd = STDOUT_FILENO;
        FTarget.clear();
        return;
    }
    if (Path.empty() || Path.find('\0') != std::string::npos) RaiseOpen(ENOENT);
    struct stat St {};
    const bool Exists = ::stat(Path.c_str(), &St) == 0;
    if (Exists && !S_ISREG(St.st_mode)) {
        // A terminal, a pipe or a device: nothing to replace.
        FFd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC | (S_ISDIR(St.st_mode) ? 0 : O_TRUNC));
        if (FFd < 0) RaiseOpen(errno);
        FOwned = true;
        return;
    }
    // A link to a regular file: the file it leads to is replaced, the link stays.
    if (Exists) {
        if (char* Real = ::realpath(Path.c_str(), nullptr)) {
            FTarget = Real;
            std::free(Real);
        }
    }
    std::string Base = BaseName(FTarget);
    if (Base.size() > 200) Base.resize(200);
    std::string Temp = DirName(FTarget) + "/." + Base + ".tarquel-XXXXXX";
    if (Temp.size() > PATH_MAX) RaiseOpen(ENAMETOOLONG);

    mode_t Mode = 0;
    if (Exists) {
        Mode = St.st_mode & 07777;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }

    const SignalsHeld Held;
    FFd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (FFd < 0) RaiseOpen(errno);
    FOwned = true;
    FTemp = Temp;
    std::memcpy(gTempPath, FTemp.c_str(), FTemp.size() + 1);
    gHaveTemp = 1;
    // The replacement keeps the old file's permission bits (and, where
    // allowed, its owner).
    if (Exists) {
        if (::fchown(FFd, St.st_uid, St.st_gid) != 0) {
            // Only the owner's rights matter to the writer: keep going.
        }
    }
    if (::fchmod(FFd, Mode) != 0) {
        const int Code = errno;
        Discard();
        RaiseOpen(Code);
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    const SignalsHeld Held;
    if (FOwned && FFd >= 0) ::close(FFd);
    FFd = -1;
    FOwned = false;
    if (!FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
        gHaveTemp = 0;
    }
}

void OutputFile::Commit() {
    if (!FOwned) return;
    if (FTemp.empty()) {
        const int Fd = FFd;
        FFd = -1;
        FOwned = false;
        if (::close(Fd) != 0 && errno != EINTR) RaiseWrite(errno);
        return;
    }
    // On disk before it takes the old file's place: a crash leaves one or
    // the other, never a file cut short.
    if (::fsync(FFd) != 0) RaiseWrite(errno);
    const int Fd = FFd;
    FFd = -1;
    FOwned = false;
    if (::close(Fd) != 0 && errno != EINTR) RaiseWrite(errno);
    {
        const SignalsHeld Held;
        if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) RaiseWrite(errno);
        FTemp.clear();
        gHaveTemp = 0;
    }
    // The rename itself on disk.
    const int Dir = ::open(DirName(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
}

} // namespace tarquel::cli
