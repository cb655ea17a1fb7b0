// THandleStream and TFileStream on the operating system's calls of
// SystemFiles.h.
#include "Streams.h"

#include <cstring>

#include "OSError.h"
#include "SystemFiles.h"

namespace framework {

// --- THandleStream -----------------------------------------------------------

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
    // Returns the byte count from sys::ReadFull unchanged. Write likewise passes on
    // sys::WriteAll's count, leaving short counts to the caller.
    return sys::ReadFull(FHandle, static_cast<std::uint8_t*>(Buffer), Count);
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
    return sys::WriteAll(FHandle, static_cast<const std::uint8_t*>(Buffer), Count);
}

// The result is the new absolute position that sys::Seek reports.
std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    return sys::Seek(FHandle, Offset, Origin);
}

// --- TFileStream -------------------------------------------------------------

namespace {

// fmCreate is compared whole, before masking, and creates or empties the file for reading and
// writing. Otherwise the low two bits pick the access, and any value other than fmOpenWrite or
// fmOpenReadWrite opens read only.
int Open(const std::string& FileName, std::uint16_t Mode, int& Error) {
    if (Mode == fmCreate) return sys::OpenFile(FileName, true, true, sys::TCreate::CreateAlways, Error);
    switch (Mode & 3) {
    case fmOpenWrite: return sys::OpenFile(FileName, false, true, sys::TCreate::OpenExisting, Error);
    case fmOpenReadWrite: return sys::OpenFile(FileName, true, true, sys::TCreate::OpenExisting, Error);
    default: return sys::OpenFile(FileName, true, false, sys::TCreate::OpenExisting, Error);
    }
}

} // namespace

// On failure the strerror text of the errno is appended. A failed fmCreate raises EFCreateError
// and any other mode raises EFOpenError, so no stream exists without an open file.
TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
    int Error = 0;
    FHandle = Open(FileName, Mode, Error);
    if (FHandle < 0) {
        const std::string Why = std::strerror(Error);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\": " + Why);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " + Why);
    }
}

// The close result is ignored, since a destructor cannot raise.
TFileStream::~TFileStream() {
    if (FHandle >= 0) sys::CloseFile(FHandle);
}

} // namespace framework
