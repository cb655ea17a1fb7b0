// The one system layer of the library and its programs: files by UTF-8 path
// and descriptors (file descriptors on POSIX, C runtime descriptors over
// handles on Windows). SystemFilesPosix.cpp answers on Linux and other POSIX
// systems, SystemFilesWin32.cpp on Windows. Failures are reported as errno
// values, the same on both systems: through an `Error` argument, or as a
// false or -1 result with the reason in errno, as POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Streams.h"

namespace framework::sys {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

/// What is known of a file.
struct FileInfo {
    enum class TKind { Regular, Directory, Device, Other };
    TKind Kind = TKind::Other; // Device: a character device (terminal, console, null device)
    std::uint64_t Size = 0;    // regular files only
    // The file's identity: device and inode on POSIX, volume serial number
    // and file index on Windows. Pipes and devices may have none.
    bool HasId = false;
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    // POSIX permission bits and owner, carried to a replacement.
    std::uint32_t Mode = 0;
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    // Block devices store data as regular files do.
    bool BlockDevice = false;
    // A pipe or a named pipe (FIFO): waits for its other end.
    bool Pipe = false;

    bool Regular() const noexcept { return Kind == TKind::Regular; }
    bool Directory() const noexcept { return Kind == TKind::Directory; }
    bool SameFile(const FileInfo& Other) const noexcept {
        return HasId && Other.HasId && Volume == Other.Volume && Index == Other.Index;
    }
};

/// The file at `Path` (links followed).
bool Stat(const std::string& Path, FileInfo& Info) noexcept;
/// The file behind the descriptor `Fd`.
bool Stat(int Fd, FileInfo& Info) noexcept;
/// True when `Path` itself is a symbolic link (not followed).
bool IsLink(const std::string& Path) noexcept;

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
/// Opens `Path` for reading, in binary mode, not inherited by children;
/// -1 with errno set when that fails.
int OpenRead(const std::string& Path) noexcept;
/// Opens an existing `Path` that is not a regular file (a device, a pipe)
/// for writing; -1 with errno set when that fails.
int OpenWrite(const std::string& Path) noexcept;
/// Opens the named pipe `Path` for reading or writing without waiting for
/// its other end; -1 with errno set when that fails (ENXIO: opened for
/// writing while nobody reads yet). The descriptor is non-blocking until
/// SetBlocking. Windows has no named pipes in its file system: ENOSYS.
int OpenPipeNow(const std::string& Path, bool Write) noexcept;
/// Makes reads and writes on `Fd` wait again; false with errno set.
bool SetBlocking(int Fd) noexcept;
/// Waits at most `Milliseconds` until `Fd` can be read (`Write` false) or
/// written without waiting: 1 when it can (or its other end has gone, or
/// the system cannot tell), 0 when the time ran out or a signal came, -1
/// with errno set on a failure. Windows answers 1 at once.
int WaitReady(int Fd, bool Write, int Milliseconds) noexcept;
/// Sleeps `Milliseconds`; a signal ends it early.
void Pause(int Milliseconds) noexcept;
/// A second descriptor for the file of `Fd`, not inherited by children;
/// -1 with errno set when that fails.
int Duplicate(int Fd) noexcept;
/// Closes a descriptor; false when the system reports a failure of a write
/// still pending (the descriptor is released either way).
bool Close(int Fd) noexcept;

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

/// Reads until `Count` bytes are in `Buffer` or the input ends, carrying on
/// after partial reads and interruptions; returns the count read. Any other
/// failure raises EInOutError.
std::int64_t ReadFull(int Fd, std::uint8_t* Buffer, std::int64_t Count);
/// Writes `Count` bytes, carrying on after partial writes and interruptions;
/// returns the count written. A device without room (ENOSPC, EDQUOT, EFBIG)
/// ends the transfer early with the count written so far and the reason in
/// errno; any other failure raises EInOutError.
std::int64_t WriteAll(int Fd, const std::uint8_t* Buffer, std::int64_t Count);
/// Where `Fd` stands in its file; -1 when it has no position (a pipe).
std::int64_t Position(int Fd) noexcept;
/// True when `Fd` is a terminal (a console on Windows).
bool IsTerminal(int Fd) noexcept;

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

/// The descriptor `Path` stands for when it names one the process holds:
/// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N. Such a
/// name is written through that descriptor: opening it again would start
/// at the beginning of a file the descriptor may be appending to.
std::optional<int> DescriptorName(const std::string& Path);

/// The folder part of `Path` ("." when it has none) and its last name.
std::string FolderOf(const std::string& Path);
std::string NameOf(const std::string& Path);
/// `Path` with its links resolved, where the system can say; else `Path`.
std::string ResolveLinks(const std::string& Path);
/// Where a chain of symbolic links starting at `Path` ends, when it ends at
/// a name that does not exist (a dangling link): the path a file created
/// through it would have. Nothing when `Path` is not a dangling link.
std::optional<std::string> DanglingTarget(const std::string& Path);

/// Creates a new file from `Template` (ending in "XXXXXX", replaced by
/// random characters) that no other run can have opened, for writing, with
/// `Old`'s permissions and, where allowed, owner, or the defaults for a new
/// file when `Old` is null. It can be renamed and removed while open. -1
/// with errno set when that fails.
int CreateTemporary(std::string& Template, const FileInfo* Old) noexcept;
/// Puts what was written to `Fd` on the disk.
bool Sync(int Fd) noexcept;
/// Renames `From` over `To` in one step.
bool Replace(const std::string& From, const std::string& To) noexcept;
/// Puts the folder's entries (a rename in it) on the disk, where needed.
void SyncFolder(const std::string& Folder) noexcept;
/// Removes the file `Path`.
bool Remove(const std::string& Path) noexcept;

/// The system's text for the errno value `Code`.
std::string ErrorText(int Code);

} // namespace framework::sys
