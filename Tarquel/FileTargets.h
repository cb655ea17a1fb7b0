// The two ends of a file operation, usable on their own.
//
// TInputFile opens what is read: a path or a descriptor the caller holds.
// It remembers how much a regular file holds, so that a file that changed
// size while it was read is noticed at the end.
//
// TOutputTarget is where a result goes so that a failure never costs the old
// output. A regular file, or a path that does not exist yet, is written to a
// temporary file beside it, which Commit puts in its place (flushed to disk,
// renamed, the folder flushed; permission bits and, where allowed, the owner
// of the old file kept). A symbolic link keeps its place: the file it leads
// to is replaced, or created when the link dangles. Terminals, pipes and
// devices, and the names of descriptors the process already holds
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N and the like), are written
// through the open descriptor, never renamed over. An output that is the
// input, or one of the files the caller guards (a key file, an IV file), is
// refused before anything is written. Destroyed without Commit, the target
// removes its temporary file and the old output stays byte for byte.
//
//   tarquel::TInputFile In("plain.txt");
//   tarquel::TOutputTarget Out("plain.txt.enc", {.Input = &In});
//   ... write to Out.Fd() or through Out.Write ...
//   Out.Commit();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <Tarquel/Export.h>

namespace tarquel {

/// An input opened for reading.
class TARQUEL_API TInputFile {
public:
    /// Opens `Path` read-only. EFileError "Tarquel: Input file not found"
    /// with the system's error code when it cannot be opened or is a folder
    /// (EISDIR).
    explicit TInputFile(const std::string& Path);
    /// Reads the open descriptor `Fd` from where it stands; the descriptor
    /// stays the caller's and is not closed. `Name` is only for the caller's
    /// own messages.
    TInputFile(int Fd, std::string Name);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    int Fd() const noexcept { return FFd; }
    const std::string& Name() const noexcept { return FName; }
    /// True for a regular file, whose size is known.
    bool Regular() const noexcept { return FRegular; }
    /// A regular file's bytes from where the descriptor stood when opened to
    /// its end; 0 for anything else.
    std::uint64_t BytesAhead() const noexcept { return FAhead; }
    /// True when `Path` names this input (any spelling, any link) and it
    /// stores data (a regular file or a block device).
    bool SameFileAs(const std::string& Path) const;
    /// True when the open descriptor `Fd` is this input's file.
    bool SameFileAs(int Fd) const;
    /// A regular input must end as long as it began, and the run must have
    /// read all of it: EFileError "Tarquel: Input changed size while it
    /// was read" otherwise. Nothing is checked for other inputs.
    void CheckUnchanged(std::uint64_t BytesRead) const;

private:
    int FFd = -1;
    bool FOwned = false;
    bool FRegular = false;
    std::uint64_t FSize = 0;
    std::uint64_t FAhead = 0;
    std::string FName;
};

/// What an output must not be, and who is told of the temporary file.
struct TOutputRules {
    /// The input: an output that is the same file is refused with
    /// EFileError "Tarquel: Input and output file are the same".
    const TInputFile* Input = nullptr;
    /// Files the output must not be (a key file, an IV file): EFileError
    /// "Tarquel: Output refused - it is a key or IV file".
    std::vector<std::string> Guarded;
    /// Told the temporary file's path once it exists, and "" once it is
    /// gone or in place (a program that removes it when a signal ends the
    /// process keeps it this way).
    std::function<void(const std::string& TemporaryPath)> TemporaryNamed;
};

/// The output of an operation, replaced only by a complete result.
class TARQUEL_API TOutputTarget {
public:
    /// Prepares `Path`. EFileError "Tarquel: Could not open output file"
    /// with the system's error code, or one of the refusals of TOutputRules.
    explicit TOutputTarget(const std::string& Path, TOutputRules Rules = {});
    /// Writes through the open descriptor `Fd`, which stays the caller's.
    /// The refusals of `Rules` apply to the file behind it.
    TOutputTarget(int Fd, TOutputRules Rules = {});
    /// Discards: the temporary file, if any, is removed.
    ~TOutputTarget();
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;

    /// The descriptor to write to: the temporary file's, or the one written
    /// through; -1 after Commit or Discard.
    int Fd() const noexcept { return FFd; }
    /// True when the result goes to a temporary file that Commit renames.
    bool Replaces() const noexcept { return !FTemp.empty(); }
    /// Where the data is being written: the temporary file, or the target
    /// itself when written through; empty for a descriptor given.
    const std::string& WritePath() const noexcept { return FTemp.empty() ? FTarget : FTemp; }
    /// The file that Commit replaces or writes (links resolved).
    const std::string& Target() const noexcept { return FTarget; }

    /// Writes all `Len` bytes. EFileError "Tarquel: Error writing output
    /// file" with the system's error code when the file takes fewer.
    void Write(const void* Data, std::size_t Len);
    /// Puts the result in place. EFileError "Tarquel: Error writing output
    /// file" when it cannot be flushed, closed or renamed; the old output is
    /// then still there.
    void Commit();
    /// Drops the result: the temporary file is removed. Idempotent.
    void Discard() noexcept;

private:
    void Refuse(int Fd);
    void Named(const std::string& Temp) const noexcept;

    TOutputRules FRules;
    std::string FTarget;
    std::string FTemp;
    int FFd = -1;
    bool FOwned = false;
};

} // namespace tarquel
