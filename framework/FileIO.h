// Untyped files: a file read and written as blocks of fixed-size records.
//
//   framework::FileMode = 0;            // open existing files read-only
//   framework::TUntypedFile F;
//   F.Assign("data.bin");
//   if (!F.Reset(1)) { /* not found */ }
//   std::int64_t N = F.BlockRead(Buf, 4096);
//   bool AtEnd = F.Eof();
//   F.Close();
//
// Opening reports success as its result. Every block read, block write,
// end-of-file test and close is followed by the I/O check: a failure the
// operating system reports raises EInOutError with its message. A file
// still open is closed when its object is destroyed, also when an exception
// unwinds past it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "Exceptions.h"

namespace framework {

/// Access used by TUntypedFile::Reset, for the whole process: 0 read only,
/// 1 write only, 2 read and write (the initial value).
extern std::atomic<int> FileMode;

class TUntypedFile {
public:
    TUntypedFile() = default;
    ~TUntypedFile();
    TUntypedFile(const TUntypedFile&) = delete;
    TUntypedFile& operator=(const TUntypedFile&) = delete;

    /// Binds the file to a path; an open file is closed first.
    void Assign(const std::string& FileName);
    /// Opens the existing file for access by FileMode; counts are in records
    /// of `RecSize` bytes. False when it cannot be opened (ErrorCode() says
    /// why).
    bool Reset(std::int32_t RecSize);
    /// Creates the file, or empties an existing one, for writing. False when
    /// that fails. With `Empty` false an existing file is opened as it is,
    /// for a caller that empties it with Truncate before writing (emptying
    /// a large file takes a while, which such a caller can spend elsewhere).
    bool Rewrite(std::int32_t RecSize, bool Empty = true);
    /// Works on the open descriptor `Fd`, which stays its owner's: Close
    /// lets go of it without closing it. Counts are in bytes.
    void Attach(int Fd);
    /// Cuts a regular file off at the current position; other kinds of
    /// file hold nothing to cut.
    void Truncate();

    /// Reads up to `Count` records into `Buffer` and returns the number of
    /// whole records read. Partial reads of pipes and devices are carried on,
    /// so fewer than `Count` come back only at the end of the file.
    std::int64_t BlockRead(void* Buffer, std::int64_t Count);
    /// Writes `Count` records and returns the number written: fewer when the
    /// device is full.
    std::int64_t BlockWrite(const void* Buffer, std::int64_t Count);
    /// True when no byte is left to read.
    bool Eof();
    /// The size in records for a regular file; nothing for a pipe or device,
    /// whose size is unknown until it has been read.
    std::optional<std::int64_t> FileSize();
    /// Closes the file; closing a closed file does nothing.
    void Close();
    /// True when `FileName` names this open file under any spelling or
    /// through a link. Only files that store data count (regular files and
    /// block devices): a terminal or pipe may well serve as both ends.
    bool SameFileAs(const std::string& FileName) const;

    bool IsOpen() const noexcept { return FHandle >= 0; }
    int Handle() const noexcept { return FHandle; }
    const std::string& FileName() const noexcept { return FFileName; }
    /// The errno value of the last failed opening.
    int ErrorCode() const noexcept { return FErrorCode; }
    /// The errno value behind the last block write that came back short
    /// (no space, a quota, a file-size limit), 0 after a whole one.
    int LastWriteError() const noexcept { return FLastWriteError; }

private:
    bool Open(int Flags, std::int32_t RecSize);
    void CheckOpen() const;

    std::string FFileName;
    int FHandle = -1;
    std::int64_t FRecSize = 1;
    int FErrorCode = 0;
    int FLastWriteError = 0;
    bool FBorrowed = false;
    // Eof reads one byte ahead to learn whether the input goes on; the next
    // read starts with it.
    bool FHavePeek = false;
    std::uint8_t FPeek = 0;
};

} // namespace framework
