// The tool's system calls on Linux and other POSIX systems.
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

namespace {

void Fill(const struct stat& St, FileInfo& Info) noexcept {
    Info = {};
    if (S_ISREG(St.st_mode)) {
        Info.Kind = FileInfo::TKind::Regular;
        Info.Size = static_cast<std::uint64_t>(St.st_size);
    } else if (S_ISDIR(St.st_mode)) {
        Info.Kind = FileInfo::TKind::Directory;
    } else if (S_ISCHR(St.st_mode)) {
        Info.Kind = FileInfo::TKind::Device;
    }
    Info.HasId = true;
    Info.Volume = static_cast<std::uint64_t>(St.st_dev);
    Info.Index = static_cast<std::uint64_t>(St.st_ino);
    Info.Mode = static_cast<std::uint32_t>(St.st_mode & 07777);
    Info.Owner = static_cast<std::uint32_t>(St.st_uid);
    Info.Group = static_cast<std::uint32_t>(St.st_gid);
}

} // namespace

bool Stat(const std::string& Path, FileInfo& Info) noexcept {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return false;
    Fill(St, Info);
    return true;
}

bool Stat(int Fd, FileInfo& Info) noexcept {
    struct stat St {};
    if (::fstat(Fd, &St) != 0) return false;
    Fill(St, Info);
    return true;
}

int OpenRead(const std::string& Path) noexcept {
    return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenWrite(const std::string& Path) noexcept {
    FileInfo Info;
    // A directory is refused by open itself (EISDIR); anything else is
    // emptied where that means something.
    const bool Directory = Stat(Path, Info) && Info.Directory();
    return ::open(Path.c_str(), O_WRONLY | O_CLOEXEC | (Directory ? 0 : O_TRUNC));
}

bool Close(int Fd) noexcept {
    // After EINTR the descriptor is gone on Linux: not a failure to report.
    return ::close(Fd) == 0 || errno == EINTR;
}

std::int64_t ReadSome(int Fd, void* Buf, std::size_t Len) noexcept {
    for (;;) {
        const ssize_t N = ::read(Fd, Buf, Len);
        if (N >= 0 || errno != EINTR) return N;
    }
}

std::int64_t WriteSome(int Fd, const void* Buf, std::size_t Len) noexcept {
    for (;;) {
        const ssize_t N = ::write(Fd, Buf, Len);
        if (N >= 0 || errno != EINTR) return N;
    }
}

std::int64_t Position(int Fd) noexcept {
    return ::lseek(Fd, 0, SEEK_CUR);
}

bool IsTerminal(int Fd) noexcept {
    return ::isatty(Fd) != 0;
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
    return WriteAll(kStderr, Text.data(), Text.size());
}

std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::optional<std::string> DanglingLinkTarget(const std::string& Path) {
    std::string At = Path;
    // As many links as the system itself follows.
    for (int Hops = 0; Hops < 40; ++Hops) {
        struct stat St {};
        if (::lstat(At.c_str(), &St) != 0) return Hops > 0 && errno == ENOENT ? std::optional(At) : std::nullopt;
        if (!S_ISLNK(St.st_mode)) return std::nullopt;
        std::string To(PATH_MAX, '\0');
        const ssize_t N = ::readlink(At.c_str(), To.data(), To.size());
        if (N <= 0 || static_cast<std::size_t>(N) >= To.size()) return std::nullopt;
        To.resize(static_cast<std::size_t>(N));
        At = To.front() == '/' ? To : FolderOf(At) + "/" + To;
    }
    return std::nullopt;
}

int DescriptorNamed(const std::string& Path) noexcept {
    if (Path == "/dev/stdout") return kStdout;
    if (Path == "/dev/stderr") return kStderr;
    for (const char* Prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t Len = std::strlen(Prefix);
        if (Path.compare(0, Len, Prefix) != 0 || Path.size() == Len || Path.size() > Len + 6) continue;
        int Fd = 0;
        for (std::size_t I = Len; I < Path.size(); ++I) {
            if (Path[I] < '0' || Path[I] > '9') return -1;
            Fd = Fd * 10 + (Path[I] - '0');
        }
        return ::fcntl(Fd, F_GETFD) >= 0 ? Fd : -1;
    }
    return -1;
}

std::string ResolveLinks(const std::string& Path) {
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (!Real) return Path;
    std::string Out = Real;
    std::free(Real);
    return Out;
}

int CreateTemporary(std::string& Template, const FileInfo* Old) noexcept {
    if (Template.size() > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    mode_t Mode = 0;
    if (Old) {
        Mode = Old->Mode;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }
    const int Fd = ::mkostemp(Template.data(), O_CLOEXEC);
    if (Fd < 0) return -1;
    if (Old) {
        if (::fchown(Fd, Old->Owner, Old->Group) != 0) {
            // Only the owner's rights matter to the writer: keep going.
        }
    }
    if (::fchmod(Fd, Mode) != 0) {
        const int Code = errno;
        ::close(Fd);
        ::unlink(Template.c_str());
        errno = Code;
        return -1;
    }
    return Fd;
}

bool Sync(int Fd) noexcept {
    return ::fsync(Fd) == 0;
}

bool Replace(const std::string& From, const std::string& To) noexcept {
    return ::rename(From.c_str(), To.c_str()) == 0;
}

void SyncFolder(const std::string& Folder) noexcept {
    const int Dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir < 0) return;
    ::fsync(Dir);
    ::close(Dir);
}

bool Remove(const std::string& Path) noexcept {
    return ::unlink(Path.c_str()) == 0;
}

std::string ErrorText(int Code) {
    return std::strerror(Code);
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
