#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "OSError.h"

namespace framework {

std::atomic<int> FileMode{2};

TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0) ::close(FHandle);
}

void TUntypedFile::Assign(const std::string& FileName) {
    Close();
    FFileName = FileName;
}

bool TUntypedFile::Open(int Flags, std::int32_t RecSize) {
    Close();
    FErrorCode = 0;
    FHavePeek = false;
    if (RecSize < 1) {
        FErrorCode = EINVAL;
        return false;
    }
    FRecSize = RecSize;
    do FHandle = ::open(FFileName.c_str(), Flags | O_CLOEXEC, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) {
        FErrorCode = errno;
        return false;
    }
    // A directory opens like a file on POSIX systems but holds no data.
    struct stat St {};
    if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        FErrorCode = EISDIR;
        return false;
    }
    return true;
}

bool TUntypedFile::Reset(std::int32_t RecSize) {
    int Access = O_RDWR;
    switch (FileMode.load()) {
    case 0: Access = O_RDONLY; break;
    case 1: Access = O_WRONLY; break;
    default: break;
    }
    return Open(Access, RecSize);
}

bool TUntypedFile::Rewrite(std::int32_t RecSize, bool Empty) {
    return Open(O_WRONLY | O_CREAT | (Empty ? O_TRUNC : 0), RecSize);
}

void TUntypedFile::Truncate() {
    CheckOpen();
    struct stat St {};
    if (::fstat(FHandle, &St) != 0) RaiseLastOSError();
    if (!S_ISREG(St.st_mode)) return;
    const off_t At = ::lseek(FHandle, 0, SEEK_CUR);
    if (At < 0) RaiseLastOSError();
    int Result;
    do Result = ::ftruncate(FHandle, At);
    while (Result != 0 && errno == EINTR);
    if (Result != 0) RaiseLastOSError();
}

void TUntypedFile::CheckOpen() const {
    if (FHandle < 0) RaiseOSError(EBADF);
}

std::int64_t TUntypedFile::BlockRead(void* Buffer, std::int64_t Count) {
    CheckOpen();
    if (Count <= 0) return 0;
    if (Count > std::numeric_limits<std::int64_t>::max() / FRecSize) RaiseOSError(EINVAL);
    auto* Out = static_cast<std::uint8_t*>(Buffer);
    const std::int64_t Bytes = Count * FRecSize;
    std::int64_t Got = 0;
    if (FHavePeek) {
        Out[0] = FPeek;
        FHavePeek = false;
        Got = 1;
    }
    Got += ReadFully(FHandle, Out + Got, Bytes - Got);
    return Got / FRecSize;
}

std::int64_t TUntypedFile::BlockWrite(const void* Buffer, std::int64_t Count) {
    CheckOpen();
    if (Count <= 0) return 0;
    if (Count > std::numeric_limits<std::int64_t>::max() / FRecSize) RaiseOSError(EINVAL);
    const std::int64_t Bytes = Count * FRecSize;
    const std::int64_t Done = WriteFully(FHandle, static_cast<const std::uint8_t*>(Buffer), Bytes);
    // A short write means a full device; keep the system's reason for it.
    FLastWriteError = Done < Bytes ? errno : 0;
    return Done / FRecSize;
}

bool TUntypedFile::Eof() {
    CheckOpen();
    if (FHavePeek) return false;
    FHavePeek = ReadFully(FHandle, &FPeek, 1) == 1;
    return !FHavePeek;
}

std::optional<std::int64_t> TUntypedFile::FileSize() {
    CheckOpen();
    struct stat St {};
    if (::fstat(FHandle, &St) != 0) RaiseLastOSError();
    if (!S_ISREG(St.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(St.st_size) / FRecSize;
}

bool TUntypedFile::SameFileAs(const std::string& FileName) const {
    struct stat Mine {};
    struct stat Other {};
    if (FHandle < 0 || ::fstat(FHandle, &Mine) != 0 || ::stat(FileName.c_str(), &Other) != 0) return false;
    const bool Stores = S_ISREG(Mine.st_mode) || S_ISBLK(Mine.st_mode);
    return Stores && Mine.st_dev == Other.st_dev && Mine.st_ino == Other.st_ino;
}

void TUntypedFile::Close() {
    if (FHandle < 0) return;
    const int Fd = FHandle;
    FHandle = -1;
    FHavePeek = false;
    // The descriptor is released even when close reports an error; an
    // interrupted close has done its work on Linux.
    if (::close(Fd) != 0 && errno != EINTR) RaiseLastOSError();
}

} // namespace framework
