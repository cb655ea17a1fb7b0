// TUntypedFile on the Windows API: UTF-8 paths opened with CreateFileW,
// shared for reading, writing and deleting; same-file detection by volume
// serial number and file index; 64-bit sizes and positions.
#include "FileIO.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <limits>

#include "OSError.h"
#include "Win32Files.h"

namespace framework {

// Starts at 2, read and write. Reset loads it once per call.
std::atomic<int> FileMode{2};

namespace {

// Fills the volume serial number and file index that SameFileAs compares. False when Windows
// cannot give them.
bool Identify(HANDLE H, BY_HANDLE_FILE_INFORMATION& Info) {
    return ::GetFileInformationByHandle(H, &Info) != 0;
}

} // namespace

// Closing the C runtime descriptor releases its handle too. The result is ignored, since a
// destructor cannot raise.
TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0) ::_close(FHandle);
}

void TUntypedFile::Assign(const std::string& FileName) {
    Close();
    FFileName = FileName;
}

// Shared by Reset and Rewrite. RecSize below 1 is refused with EINVAL before anything is opened,
// because later calls divide by FRecSize. On failure FHandle is negative and FErrorCode is set by
// win32::OpenFile.
bool TUntypedFile::Open(int Flags, std::int32_t RecSize) {
    Close();
    FErrorCode = 0;
    FHavePeek = false;
    if (RecSize < 1) {
        FErrorCode = EINVAL;
        return false;
    }
    FRecSize = RecSize;
    // Flags: bit 0 read, bit 1 write, bits 2-3 the creation rule.
    const auto How = static_cast<win32::TCreate>((Flags >> 2) & 3);
    FHandle = win32::OpenFile(FFileName, (Flags & 1) != 0, (Flags & 2) != 0, How, FErrorCode);
    return FHandle >= 0;
}

// Access 3 is read and write. FileMode 0 narrows it to 1 (read) and 1 narrows it to 2 (write). Any
// other value keeps 3.
bool TUntypedFile::Reset(std::int32_t RecSize) {
    int Access = 3;
    switch (FileMode.load()) {
    case 0: Access = 1; break;
    case 1: Access = 2; break;
    default: break;
    }
    return Open(Access | (static_cast<int>(win32::TCreate::OpenExisting) << 2), RecSize);
}

// Access 2 is write only. Empty selects CreateAlways, which drops existing contents; otherwise
// OpenAlways keeps them and creates a missing file.
bool TUntypedFile::Rewrite(std::int32_t RecSize, bool Empty) {
    const auto How = Empty ? win32::TCreate::CreateAlways : win32::TCreate::OpenAlways;
    return Open(2 | (static_cast<int>(How) << 2), RecSize);
}

// Pipes and consoles have nothing to cut, so they return quietly. SetEndOfFile cuts at the
// handle's current position. Its Windows error is turned into an errno, so EInOutError carries the
// same kind of code as on other systems.
void TUntypedFile::Truncate() {
    CheckOpen();
    if (!win32::IsDiskFile(FHandle)) return;
    if (!::SetEndOfFile(static_cast<HANDLE>(win32::OsHandle(FHandle))))
        RaiseOSError(win32::ErrnoFromWin32(::GetLastError()));
}

void TUntypedFile::CheckOpen() const {
    if (FHandle < 0) RaiseOSError(EBADF);
}

// Count * FRecSize must fit in 64 bits. A byte peeked by Eof is delivered first, and only whole
// records are counted: 10 bytes with FRecSize 4 return 2.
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
    // A short write means a full device; keep the reason for it.
    FLastWriteError = Done < Bytes ? errno : 0;
    return Done / FRecSize;
}

// Reads one byte ahead, because a pipe cannot say where it ends. The byte waits in FPeek for the
// next BlockRead.
bool TUntypedFile::Eof() {
    CheckOpen();
    if (FHavePeek) return false;
    FHavePeek = ReadFully(FHandle, &FPeek, 1) == 1;
    return !FHavePeek;
}

// Only disk files have a size; others give nothing. Bytes are turned into whole records, so 10
// bytes with FRecSize 4 give 2.
std::optional<std::int64_t> TUntypedFile::FileSize() {
    CheckOpen();
    if (!win32::IsDiskFile(FHandle)) return std::nullopt;
    LARGE_INTEGER Size{};
    if (!::GetFileSizeEx(static_cast<HANDLE>(win32::OsHandle(FHandle)), &Size))
        RaiseOSError(win32::ErrnoFromWin32(::GetLastError()));
    return static_cast<std::int64_t>(Size.QuadPart) / FRecSize;
}

// Two names are the same file when the volume serial number and both halves of the file index
// match. A path that cannot be made wide answers false instead of raising.
// FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory as well. The share flags let the
// check proceed even while this or another handle has the file open.
bool TUntypedFile::SameFileAs(const std::string& FileName) const {
    if (FHandle < 0 || !win32::IsDiskFile(FHandle)) return false;
    BY_HANDLE_FILE_INFORMATION Mine{};
    if (!Identify(static_cast<HANDLE>(win32::OsHandle(FHandle)), Mine)) return false;
    std::wstring Wide;
    try {
        Wide = win32::WidePath(FileName);
    } catch (const Exception&) {
        return false;
    }
    // Opened for no access at all: only its identity is read.
    const HANDLE Other = ::CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION Theirs{};
    const bool Known = Identify(Other, Theirs);
    ::CloseHandle(Other);
    return Known && Mine.dwVolumeSerialNumber == Theirs.dwVolumeSerialNumber &&
           Mine.nFileIndexHigh == Theirs.nFileIndexHigh && Mine.nFileIndexLow == Theirs.nFileIndexLow;
}

// FHandle is cleared first, so a close that fails and raises still leaves the object closed.
void TUntypedFile::Close() {
    if (FHandle < 0) return;
    const int Fd = FHandle;
    FHandle = -1;
    FHavePeek = false;
    if (::_close(Fd) != 0) RaiseLastOSError();
}

} // namespace framework
