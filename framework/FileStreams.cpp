// THandleStream and TFileStream on POSIX file descriptors.
#include "Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OSError.h"

namespace framework {

// --- THandleStream -----------------------------------------------------------

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
    return ReadFully(FHandle, static_cast<std::uint8_t*>(Buffer), Count);
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
    return WriteFully(FHandle, static_cast<const std::uint8_t*>(Buffer), Count);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    int Whence = SEEK_SET;
    switch (Origin) {
    case soBeginning: Whence = SEEK_SET; break;
    case soCurrent: Whence = SEEK_CUR; break;
    case soEnd: Whence = SEEK_END; break;
    }
    const off_t Pos = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    if (Pos < 0) RaiseLastOSError();
    return static_cast<std::int64_t>(Pos);
}

// --- TFileStream -------------------------------------------------------------

namespace {

int OpenFlags(std::uint16_t Mode) {
    if (Mode == fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
    switch (Mode & 3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
    }
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
    do FHandle = ::open(FileName.c_str(), OpenFlags(Mode) | O_CLOEXEC, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) {
        const std::string Why = std::strerror(errno);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\": " + Why);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " + Why);
    }
}

TFileStream::~TFileStream() {
    ::close(FHandle);
}

} // namespace framework
