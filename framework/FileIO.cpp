// TUntypedFile: records read and written as blocks, on the operating
// system's calls of SystemFiles.h.
#include "FileIO.h"

#include <cerrno>
#include <limits>

#include "OSError.h"
#include "SystemFiles.h"

namespace framework {

// Starts at 2, read and write. Reset loads it once per call, so a change made on another thread
// applies from the next Reset on.
std::atomic<int> FileMode{2};

namespace {

// Open's flags: bit 0 read, bit 1 write, bits 2-3 the creation rule.
constexpr int kRead = 1;
constexpr int kWrite = 2;

// Packs access and creation rule into one int. With Access kRead | kWrite (3), the result is 3 |
// (rule << 2). Open takes it apart again with (Flags >> 2) & 3, so a creation rule must fit in two
// bits.
constexpr int OpenFlags(int Access, sys::TCreate How) {
    return Access | (static_cast<int>(How) << 2);
}

} // namespace

// Closes only a descriptor this object opened, and ignores the result, since a destructor cannot
// raise. Close is the path that reports a failed close.
TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0 && !FBorrowed) sys::CloseFile(FHandle);
}

// Closing first means a file this object opened is not left open. FRecSize 1 makes every count a
// byte count. FBorrowed keeps Close and the destructor from closing `Fd`. Clearing FHavePeek stops
// a byte peeked from the previous file from reaching the next read.
void TUntypedFile::Attach(int Fd) {
    Close();
    FHandle = Fd;
    FBorrowed = true;
    FRecSize = 1;
    FErrorCode = 0;
    FHavePeek = false;
}

// Closing first keeps an open handle from belonging to any path other than FFileName.
void TUntypedFile::Assign(const std::string& FileName) {
    Close();
    FFileName = FileName;
}

// Shared by Reset and Rewrite. RecSize is rejected before anything is opened because later calls
// divide by FRecSize. On failure FHandle stays negative and FErrorCode holds the errno from
// sys::OpenFile or EINVAL.
bool TUntypedFile::Open(int Flags, std::int32_t RecSize) {
    Close();
    FErrorCode = 0;
    FHavePeek = false;
    if (RecSize < 1) {
        FErrorCode = EINVAL;
        return false;
    }
    FRecSize = RecSize;
    const auto How = static_cast<sys::TCreate>((Flags >> 2) & 3);
    FHandle = sys::OpenFile(FFileName, (Flags & kRead) != 0, (Flags & kWrite) != 0, How, FErrorCode);
    if (FHandle < 0) return false;
    // A directory may open like a file but holds no data.
    if (sys::IsDirectory(FHandle)) {
        sys::CloseFile(FHandle);
        FHandle = -1;
        FErrorCode = EISDIR;
        return false;
    }
    return true;
}

// FileMode 0 gives read only and 1 gives write only. Any other value, 2 included, keeps read and
// write.
bool TUntypedFile::Reset(std::int32_t RecSize) {
    int Access = kRead | kWrite;
    switch (FileMode.load()) {
    case 0: Access = kRead; break;
    case 1: Access = kWrite; break;
    default: break;
    }
    return Open(OpenFlags(Access, sys::TCreate::OpenExisting), RecSize);
}

// Write only. With Empty, CreateAlways drops existing contents; otherwise OpenAlways keeps them
// and creates a missing file.
bool TUntypedFile::Rewrite(std::int32_t RecSize, bool Empty) {
    return Open(OpenFlags(kWrite, Empty ? sys::TCreate::CreateAlways : sys::TCreate::OpenAlways), RecSize);
}

void TUntypedFile::Truncate() {
    CheckOpen();
    sys::TruncateHere(FHandle);
}

// A closed file raises EBADF through RaiseOSError, as a failed system call would.
void TUntypedFile::CheckOpen() const {
    if (FHandle < 0) RaiseOSError(EBADF);
}

// Count * FRecSize must fit in 64 bits, hence the check before multiplying. A byte peeked by Eof
// is delivered first. Only whole records count: with FRecSize 4, Count 3 and 10 bytes left, 10
// bytes land in Buffer and the result is 2.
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
    Got += sys::ReadFull(FHandle, Out + Got, Bytes - Got);
    return Got / FRecSize;
}

std::int64_t TUntypedFile::BlockWrite(const void* Buffer, std::int64_t Count) {
    CheckOpen();
    if (Count <= 0) return 0;
    if (Count > std::numeric_limits<std::int64_t>::max() / FRecSize) RaiseOSError(EINVAL);
    const std::int64_t Bytes = Count * FRecSize;
    const std::int64_t Done = sys::WriteAll(FHandle, static_cast<const std::uint8_t*>(Buffer), Bytes);
    // A short write means a full device; keep the system's reason for it.
    FLastWriteError = Done < Bytes ? errno : 0;
    return Done / FRecSize;
}

// A pipe cannot tell where it ends, so one byte is read ahead and kept for the next BlockRead.
// While it is pending, further calls answer false without reading.
bool TUntypedFile::Eof() {
    CheckOpen();
    if (FHavePeek) return false;
    FHavePeek = sys::ReadFull(FHandle, &FPeek, 1) == 1;
    return !FHavePeek;
}

std::optional<std::int64_t> TUntypedFile::FileSize() {
    CheckOpen();
    const std::optional<std::int64_t> Bytes = sys::RegularFileSize(FHandle);
    if (!Bytes) return std::nullopt;
    // Whole records only: a 10-byte file with FRecSize 4 has size 2.
    return *Bytes / FRecSize;
}

bool TUntypedFile::SameFileAs(const std::string& FileName) const {
    return FHandle >= 0 && sys::SameFile(FHandle, FileName);
}

// FHandle is cleared before closing, so a failed close that raises still leaves the object closed
// and the destructor does not close again. A borrowed descriptor is only forgotten.
void TUntypedFile::Close() {
    if (FHandle < 0) return;
    const int Fd = FHandle;
    FHandle = -1;
    FHavePeek = false;
    if (FBorrowed) {
        FBorrowed = false;
        return;
    }
    if (const int Code = sys::CloseFile(Fd); Code != 0) RaiseOSError(Code);
}

} // namespace framework
