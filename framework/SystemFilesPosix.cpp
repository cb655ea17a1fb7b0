// The file layer's system calls on POSIX file descriptors.
#include "SystemFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "OSError.h"

namespace framework {

namespace sys {

namespace {

// Resets Info first, so Kind keeps its default and Size stays zero for anything but a regular
// file, directory or character device. Block devices and FIFOs are flagged apart rather than given
// a Kind. Size is taken only for regular files.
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
    Info.BlockDevice = S_ISBLK(St.st_mode);
    Info.Pipe = S_ISFIFO(St.st_mode);
    Info.HasId = true;
    Info.Volume = static_cast<std::uint64_t>(St.st_dev);
    Info.Index = static_cast<std::uint64_t>(St.st_ino);
    // The mask drops the file-type bits and keeps permissions with set-id and sticky bits, so
    // 0100644 becomes 0644, a value CreateTemporary can hand straight to fchmod.
    Info.Mode = static_cast<std::uint32_t>(St.st_mode & 07777);
    Info.Owner = static_cast<std::uint32_t>(St.st_uid);
    Info.Group = static_cast<std::uint32_t>(St.st_gid);
}

// The target of the symbolic link `Path`, relative to the link's folder
// when it is not absolute; nothing when `Path` is no link.
std::optional<std::string> LinkTarget(const std::string& Path) {
    // readlink writes no terminating NUL, and a result that fills the whole buffer may be cut
    // short, so that case counts as no target.
    std::string Buf(PATH_MAX, '\0');
    const ssize_t N = ::readlink(Path.c_str(), Buf.data(), Buf.size());
    if (N < 0 || static_cast<std::size_t>(N) >= Buf.size()) return std::nullopt;
    Buf.resize(static_cast<std::size_t>(N));
    // A relative target is joined to the link's folder: link "a/b/l" pointing at "x" gives
    // "a/b/x". An empty target is returned as it is.
    if (Buf.empty() || Buf[0] == '/') return Buf;
    return FolderOf(Path) + "/" + Buf;
}

} // namespace

// Follows symbolic links; on failure Info is left untouched and errno is whatever stat set.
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

// lstat looks at the link itself rather than what it points to.
bool IsLink(const std::string& Path) noexcept {
    struct stat St {};
    return ::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

int OpenRead(const std::string& Path) noexcept {
    int Fd;
    do Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

int OpenWrite(const std::string& Path) noexcept {
    FileInfo Info;
    // A directory is refused by open itself (EISDIR); anything else is
    // emptied where that means something.
    const bool Directory = Stat(Path, Info) && Info.Directory();
    int Fd;
    do Fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC | (Directory ? 0 : O_TRUNC));
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

// O_NONBLOCK keeps opening a FIFO from waiting for the other end; SetBlocking can clear it
// afterwards for ordinary reads and writes.
int OpenPipeNow(const std::string& Path, bool Write) noexcept {
    int Fd;
    do Fd = ::open(Path.c_str(), (Write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

bool SetBlocking(int Fd) noexcept {
    const int Flags = ::fcntl(Fd, F_GETFL);
    // Only O_NONBLOCK is cleared; the other status flags are written back unchanged.
    return Flags >= 0 && ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) == 0;
}

// Returns 1 when ready, 0 on timeout or interruption, and -1 on any other poll failure with errno
// set. A negative Milliseconds waits without limit.
int WaitReady(int Fd, bool Write, int Milliseconds) noexcept {
    struct pollfd P {};
    P.fd = Fd;
    P.events = Write ? POLLOUT : POLLIN;
    const int N = ::poll(&P, 1, Milliseconds);
    if (N < 0) return errno == EINTR ? 0 : -1;
    // A hang-up or an error is for the read or write that follows to meet.
    return N > 0 ? 1 : 0;
}

void Pause(int Milliseconds) noexcept {
    ::poll(nullptr, 0, Milliseconds);
}

// The copy takes the lowest free descriptor at or above 3, so it never lands on standard input,
// output or error, and it is close-on-exec.
int Duplicate(int Fd) noexcept {
    return ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
}

bool Close(int Fd) noexcept {
    // After EINTR the descriptor is gone on Linux: not a failure to report.
    return ::close(Fd) == 0 || errno == EINTR;
}

// Gives -1 with errno set for descriptors that cannot seek, such as pipes.
std::int64_t Position(int Fd) noexcept {
    return ::lseek(Fd, 0, SEEK_CUR);
}

bool IsTerminal(int Fd) noexcept {
    return ::isatty(Fd) != 0;
}

std::optional<int> DescriptorName(const std::string& Path) {
    static constexpr std::pair<const char*, int> kStd[] = {
        {"/dev/stdin", kStdin}, {"/dev/stdout", kStdout}, {"/dev/stderr", kStderr}};
    for (const auto& [Name, Fd] : kStd)
        if (Path == Name) return Fd;
    for (const char* Prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t Len = std::strlen(Prefix);
        // At most nine digits keeps Fd below 10^9, so the int cannot overflow; "/dev/fd/12" gives
        // 12. An empty number is skipped, and a non-digit ends the search without trying the other
        // prefix.
        if (Path.compare(0, Len, Prefix) != 0 || Path.size() == Len || Path.size() > Len + 9) continue;
        int Fd = 0;
        for (std::size_t I = Len; I < Path.size(); ++I) {
            if (Path[I] < '0' || Path[I] > '9') return std::nullopt;
            Fd = Fd * 10 + (Path[I] - '0');
        }
        return Fd;
    }
    return std::nullopt;
}

// "a/b" gives "a", "/b" gives "/", "b" gives ".", and "a/" gives "a".
std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ResolveLinks(const std::string& Path) {
    // With a null buffer realpath allocates the result with malloc, hence the free; on any failure
    // the path comes back unchanged.
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (!Real) return Path;
    std::string Out = Real;
    std::free(Real);
    return Out;
}

std::optional<std::string> DanglingTarget(const std::string& Path) {
    struct stat St {};
    // Only a path that stat finds missing (ENOENT) is examined; the links are then walked to the
    // last name in the chain, the one a write would create.
    if (::stat(Path.c_str(), &St) == 0 || errno != ENOENT) return std::nullopt;
    std::string At = Path;
    // As many steps as the system itself follows.
    for (int Step = 0; Step < 40; ++Step) {
        const std::optional<std::string> Next = LinkTarget(At);
        // A path that is no link at step 0 is simply missing. Example: "out" links to
        // "data/o.txt", which is absent; step 0 gives "./data/o.txt", whose readlink fails at step
        // 1, so "./data/o.txt" is returned.
        if (!Next) return Step == 0 ? std::nullopt : std::optional<std::string>(At);
        At = *Next;
    }
    return std::nullopt;
}

namespace {

// The process's file creation mask. Linux shows it in /proc/self/status, so
// it is read without changing it; setting it to 0 and back, the only other
// way, races with other threads creating files meanwhile.
mode_t CurrentUmask() noexcept {
    if (std::FILE* Status = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Mask = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, Status)) Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
        std::fclose(Status);
        if (Found) return static_cast<mode_t>(Mask & 0777);
    }
    // Reached when the status file cannot be opened or has no Umask line.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    return Mask;
}

} // namespace

// Template must end in the six X characters mkostemp replaces; it comes back holding the created
// name. Without Old, the mode is what a plain create would give, since mkostemp itself creates
// with 0600.
int CreateTemporary(std::string& Template, const FileInfo* Old) noexcept {
    if (Template.size() > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    mode_t Mode = 0;
    if (Old) {
        Mode = Old->Mode;
    } else {
        Mode = 0666 & ~CurrentUmask();
    }
    const int Fd = ::mkostemp(Template.data(), O_CLOEXEC);
    if (Fd < 0) return -1;
    if (Old) {
        if (::fchown(Fd, Old->Owner, Old->Group) != 0) {
            // Only the owner's rights matter to the writer: keep going.
        }
    }
    // chmod comes after chown, which may clear set-id bits.
    if (::fchmod(Fd, Mode) != 0) {
        const int Code = errno;
        ::close(Fd);
        ::unlink(Template.c_str());
        // errno is restored because close and unlink may overwrite the fchmod error.
        errno = Code;
        return -1;
    }
    return Fd;
}

bool Sync(int Fd) noexcept {
    return ::fsync(Fd) == 0;
}

bool Replace(const std::string& From, const std::string& To) noexcept {
    // On one file system rename replaces To in a single step; a reader sees the old file or the
    // new one.
    return ::rename(From.c_str(), To.c_str()) == 0;
}

// fsync on the folder puts a rename made by Replace on disk; every failure here is ignored.
void SyncFolder(const std::string& Folder) noexcept {
    const int Dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir < 0) return;
    ::fsync(Dir);
    ::close(Dir);
}

bool Remove(const std::string& Path) noexcept {
    return ::unlink(Path.c_str()) == 0;
}

int OpenFile(const std::string& Path, bool Read, bool Write, TCreate How, int& Error) {
    // Asking for neither reading nor writing still opens for reading.
    int Flags = Read && Write ? O_RDWR : Write ? O_WRONLY : O_RDONLY;
    // OpenExisting adds no O_CREAT, OpenAlways adds O_CREAT, and CreateAlways adds O_CREAT with
    // O_TRUNC. The 0666 applies only to a new file and is reduced by the umask.
    if (How != TCreate::OpenExisting) Flags |= O_CREAT;
    if (How == TCreate::CreateAlways) Flags |= O_TRUNC;
    int Fd;
    do Fd = ::open(Path.c_str(), Flags | O_CLOEXEC, 0666);
    while (Fd < 0 && errno == EINTR);
    Error = Fd < 0 ? errno : 0;
    return Fd;
}

int CloseFile(int Fd) {
    // The descriptor is released even when close reports an error; an
    // interrupted close has done its work on Linux.
    if (::close(Fd) != 0 && errno != EINTR) return errno;
    return 0;
}

bool IsDirectory(int Fd) {
    struct stat St {};
    return ::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode);
}

// Returns 0 at end of input and -1 with Error set on failure; Count must be non-negative.
std::int64_t ReadSome(int Fd, std::uint8_t* Buffer, std::int64_t Count, int& Error) {
    ssize_t N;
    do N = ::read(Fd, Buffer, static_cast<std::size_t>(Count));
    while (N < 0 && errno == EINTR);
    Error = N < 0 ? errno : 0;
    return N;
}

std::int64_t WriteSome(int Fd, const std::uint8_t* Buffer, std::int64_t Count, int& Error) {
    ssize_t N;
    do N = ::write(Fd, Buffer, static_cast<std::size_t>(Count));
    while (N < 0 && errno == EINTR);
    Error = N < 0 ? errno : 0;
    return N;
}

std::int64_t Seek(int Fd, std::int64_t Offset, TSeekOrigin Origin) {
    int Whence = SEEK_SET;
    switch (Origin) {
    case soBeginning: Whence = SEEK_SET; break;
    case soCurrent: Whence = SEEK_CUR; break;
    case soEnd: Whence = SEEK_END; break;
    }
    const off_t Pos = ::lseek(Fd, static_cast<off_t>(Offset), Whence);
    // Unlike Position, a failure raises instead of returning -1.
    if (Pos < 0) RaiseLastOSError();
    return static_cast<std::int64_t>(Pos);
}

void TruncateHere(int Fd) {
    struct stat St {};
    if (::fstat(Fd, &St) != 0) RaiseLastOSError();
    // Pipes, devices and other non-regular files are left as they are, without an error.
    if (!S_ISREG(St.st_mode)) return;
    const off_t At = ::lseek(Fd, 0, SEEK_CUR);
    if (At < 0) RaiseLastOSError();
    int Result;
    do Result = ::ftruncate(Fd, At);
    while (Result != 0 && errno == EINTR);
    if (Result != 0) RaiseLastOSError();
}

std::optional<std::int64_t> RegularFileSize(int Fd) {
    struct stat St {};
    if (::fstat(Fd, &St) != 0) RaiseLastOSError();
    if (!S_ISREG(St.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(St.st_size);
}

bool SameFile(int Fd, const std::string& Path) {
    struct stat Mine {};
    struct stat Other {};
    if (::fstat(Fd, &Mine) != 0 || ::stat(Path.c_str(), &Other) != 0) return false;
    // Only regular files and block devices count; two handles on one pipe or terminal never
    // compare equal. stat follows links, so a link to the open file matches it.
    const bool Stores = S_ISREG(Mine.st_mode) || S_ISBLK(Mine.st_mode);
    return Stores && Mine.st_dev == Other.st_dev && Mine.st_ino == Other.st_ino;
}

} // namespace sys

} // namespace framework
