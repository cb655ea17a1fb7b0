// What the tool asks of the operating system, in one place: files by UTF-8
// path and C runtime descriptors, the terminal, the command line and the
// environment, the start of the process. SystemPosix.cpp answers on Linux
// and other POSIX systems, SystemWin32.cpp on Windows; the rest of the tool
// is the same on both. Failures return false or -1 with the reason in errno,
// as POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarquel::cli::sys {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

/// What the tool needs to know of a file.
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

/// Opens `Path` for reading, in binary mode, not inherited by children.
int OpenRead(const std::string& Path) noexcept;
/// Opens an existing `Path` that is not a regular file (a device, a pipe)
/// for writing.
int OpenWrite(const std::string& Path) noexcept;
/// Closes a descriptor the tool opened; false when the system reports a
/// failure of a write still pending.
bool Close(int Fd) noexcept;

/// One read of at most `Len` bytes: the count, 0 at the end, -1 on a
/// failure. Interrupted calls are retried.
std::int64_t ReadSome(int Fd, void* Buf, std::size_t Len) noexcept;
/// One write of at most `Len` bytes: the count taken, -1 on a failure.
std::int64_t WriteSome(int Fd, const void* Buf, std::size_t Len) noexcept;
/// Writes all `Len` bytes, one WriteSome after another; false when the
/// system refuses part of them. (The same on every system: System.cpp.)
bool WriteAll(int Fd, const void* Data, std::size_t Len) noexcept;
/// Where `Fd` stands in its file; -1 when it has no position (a pipe).
std::int64_t Position(int Fd) noexcept;

/// True when `Fd` is a terminal (a console on Windows).
bool IsTerminal(int Fd) noexcept;
/// True when `Path` names a terminal (a console on Windows).
bool IsTerminalPath(const std::string& Path) noexcept;
/// Writes a message to standard error as the terminal shows text best (on
/// a Windows console, as wide characters); false when the system refuses.
bool WriteError(std::string_view Text) noexcept;

/// The folder part of `Path` ("." when it has none) and its last name.
std::string FolderOf(const std::string& Path);
std::string NameOf(const std::string& Path);
/// `Path` with its links resolved, where the system can say; else `Path`.
std::string ResolveLinks(const std::string& Path);
/// The path a symbolic link leads to when the file at its end does not
/// exist yet (the links along the way followed); nothing for anything else.
std::optional<std::string> DanglingLinkTarget(const std::string& Path);
/// The descriptor `Path` names when it is one the process already holds
/// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N); else -1.
int DescriptorNamed(const std::string& Path) noexcept;

/// Creates a new file from `Template` (ending in "XXXXXX", replaced by
/// random characters) that no other run can have opened, for writing, with
/// `Old`'s permissions and, where allowed, owner, or the defaults for a new
/// file when `Old` is null. It can be renamed and removed while open.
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

/// The value of the environment variable `Name` as UTF-8, if it is set.
std::optional<std::string> Environment(const std::string& Name);

/// The command line as UTF-8 words, whatever the system's code page.
std::vector<std::string> Arguments(int Argc, char** Argv);

/// Done first in main: descriptors 0, 1 and 2 made safe to use (a closed one
/// opened on the null device; binary mode where text mode exists), and the
/// process's memory kept out of core dumps and other processes' reach
/// where the system allows.
void PrepareProcess() noexcept;

} // namespace tarquel::cli::sys
