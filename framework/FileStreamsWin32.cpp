// THandleStream and TFileStream on Windows: C runtime descriptors over
// handles opened with CreateFileW, read and written with ReadFile and
// WriteFile, positioned with 64-bit offsets.
#include "Streams.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstring>

#include "OSError.h"
#include "Win32Files.h"

namespace framework {

// --- THandleStream -----------------------------------------------------------

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
    // Read and Write return the byte counts of ReadFully and WriteFully on the descriptor
    // unchanged.
    return ReadFully(FHandle, static_cast<std::uint8_t*>(Buffer), Count);
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
    return WriteFully(FHandle, static_cast<const std::uint8_t*>(Buffer), Count);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    // FILE_BEGIN is the starting value, so an origin outside the three cases seeks from the
    // beginning.
    DWORD Method = FILE_BEGIN;
    switch (Origin) {
    case soBeginning: Method = FILE_BEGIN; break;
    case soCurrent: Method = FILE_CURRENT; break;
    case soEnd: Method = FILE_END; break;
    }
    // The Windows handle beneath the C runtime descriptor, which GetFileType and SetFilePointerEx
    // need.
    const HANDLE H = static_cast<HANDLE>(win32::OsHandle(FHandle));
    // A pipe or console has no position; POSIX says so with ESPIPE.
    if (::GetFileType(H) != FILE_TYPE_DISK) RaiseOSError(ESPIPE);
    LARGE_INTEGER Move{};
    Move.QuadPart = Offset;
    LARGE_INTEGER Pos{};
    // SetFilePointerEx takes a 64-bit offset and writes the new absolute position into Pos, which
    // becomes the result.
    if (!::SetFilePointerEx(H, Move, &Pos, Method)) RaiseOSError(win32::ErrnoFromWin32(::GetLastError()));
    return static_cast<std::int64_t>(Pos.QuadPart);
}

// --- TFileStream -------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
    int Error = 0;
    if (Mode == fmCreate) {
        FHandle = win32::OpenFile(FileName, true, true, win32::TCreate::CreateAlways, Error);
    } else {
        // The low two bits decide access. Read is wanted unless they equal fmOpenWrite, and write
        // unless they equal fmOpenRead, so fmOpenReadWrite gets both. For example, fmOpenWrite
        // opens with read false and write true.
        const int Access = Mode & 3;
        FHandle =
            win32::OpenFile(FileName, Access != fmOpenWrite, Access != fmOpenRead, win32::TCreate::OpenExisting, Error);
    }
    if (FHandle < 0) {
        // The errno from win32::OpenFile becomes strerror text. A failed fmCreate raises
        // EFCreateError and anything else raises EFOpenError.
        const std::string Why = std::strerror(Error);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\": " + Why);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " + Why);
    }
}

// Closing the descriptor also releases the handle beneath it. The result is ignored in a
// destructor.
TFileStream::~TFileStream() {
    if (FHandle >= 0) ::_close(FHandle);
}

} // namespace framework
