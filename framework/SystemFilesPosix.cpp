// The file layer's system calls on POSIX file descriptors.
#include "SystemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "OSError.h"

namespace framework {

std::string SysErrorMessage(int Code) {
    return std::system_category().message(Code);
}

namespace sys {

int OpenFile(const std::string& Path, bool Read, bool Write, TCreate How, int& Error) {
    int Flags = Read && Write ? O_RDWR : Write ? O_WRONLY : O_RDONLY;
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
    if (Pos < 0) RaiseLastOSError();
    return static_cast<std::int64_t>(Pos);
}

void TruncateHere(int Fd) {
    struct stat St {};
    if (::fstat(Fd, &St) != 0) RaiseLastOSError();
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
    const bool Stores = S_ISREG(Mine.st_mode) || S_ISBLK(Mine.st_mode);
    return Stores && Mine.st_dev == Other.st_dev && Mine.st_ino == Other.st_ino;
}

} // namespace sys

} // namespace framework
