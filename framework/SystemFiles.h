// Internal interface of the framework's file layer to the operating system:
// the few calls that differ between POSIX and Windows, on descriptors (file
// descriptors on POSIX, C runtime descriptors over handles on Windows).
// Failures are reported as errno values, the same on both systems, so that
// the code above them (OSError.cpp, FileIO.cpp, FileStreams.cpp) is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Streams.h"

namespace framework::sys {

/// How a file is opened: an existing one, an existing one or a new one, or
/// a new or emptied one.
enum class TCreate { OpenExisting, OpenAlways, CreateAlways };

/// Opens `Path` for reading, writing or both, shared with other readers,
/// writers and deleters, not inherited by child processes. -1 when that
/// fails, with the reason in `Error` (an errno value).
int OpenFile(const std::string& Path, bool Read, bool Write, TCreate How, int& Error);
/// Closes `Fd`; 0, or the errno value of a failure (the descriptor is
/// released either way).
int CloseFile(int Fd);
/// True when the open `Fd` is a directory.
bool IsDirectory(int Fd);

/// Largest transfer handed to one read or write call (it fits a DWORD).
inline constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

/// One read of up to `Count` bytes (at most kMaxTransfer): the count read,
/// 0 at the end of the input, -1 on a failure with its errno value in
/// `Error`. Interruptions are carried on.
std::int64_t ReadSome(int Fd, std::uint8_t* Buffer, std::int64_t Count, int& Error);
/// One write of up to `Count` bytes (at most kMaxTransfer): the count
/// written, -1 on a failure with its errno value in `Error`. Interruptions
/// are carried on.
std::int64_t WriteSome(int Fd, const std::uint8_t* Buffer, std::int64_t Count, int& Error);

/// Moves the position of `Fd` and returns the new one; EInOutError when the
/// file has no position (ESPIPE) or the move fails.
std::int64_t Seek(int Fd, std::int64_t Offset, TSeekOrigin Origin);
/// Cuts a regular file off at its current position; other kinds of file are
/// left alone. EInOutError on a failure.
void TruncateHere(int Fd);
/// The size in bytes of a regular file; nothing for a pipe or device.
/// EInOutError on a failure.
std::optional<std::int64_t> RegularFileSize(int Fd);
/// True when `Path` names the file open as `Fd` and that file stores data
/// (a regular file or block device). False on any failure.
bool SameFile(int Fd, const std::string& Path);

} // namespace framework::sys
