// Helpers for the tests of files and streams: a scratch directory and whole
// file reads and writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <framework/Streams.h>

#include "TestUtil.h"

namespace testutil {

/// A fresh directory removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /// The path of `Name` inside the directory.
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }
    const std::filesystem::path& Path() const noexcept { return FPath; }

private:
    std::filesystem::path FPath;
};

void WriteFile(const std::string& Path, const Bytes& Data);
Bytes ReadFile(const std::string& Path);
bool Exists(const std::string& Path);
/// The number of file descriptors the process holds open.
std::size_t OpenFdCount();

/// The chunk size of the component's file operations.
constexpr std::size_t kFileChunk = 4096;

/// The file operations' chunk loop written out by hand, the reference the
/// pieces and the write-failure tests compare with: kFileChunk bytes at a
/// time through T's data buffer, the block padding added to the last chunk
/// or taken from it. Each chunk's result goes to `Sink`, which returns false
/// to stop the loop (a write that failed).
void ChunkLoop(tarquel::TTarquel& T, const Bytes& In, bool Encrypt,
               const std::function<bool(const std::uint8_t*, std::size_t)>& Sink);

/// Creates the named pipe `Path` and feeds `Data` into it from a thread of
/// its own, in small pieces so that reads see short counts, then closes it:
/// to the reader, the input ends there. A reader that never came, or left
/// early, does not leave the thread blocked.
class TFifoFeeder {
public:
    TFifoFeeder(const std::string& Path, Bytes Data);
    ~TFifoFeeder();
    TFifoFeeder(const TFifoFeeder&) = delete;
    TFifoFeeder& operator=(const TFifoFeeder&) = delete;

private:
    std::string FPath;
    std::thread FThread;
};

/// A read-only stream of any size made up on the fly: every 8-byte block is
/// `Block` except the last, which is `Last`. With `StopAfter` above 0, the
/// read after that many raises StopReading.
class TPatternStream : public framework::TStream {
public:
    struct StopReading {};
    TPatternStream(std::int64_t Size, tarquel::TBlock Block, tarquel::TBlock Last, int StopAfter = 0)
        : FSize(Size), FBlock(Block), FLast(Last), FStopAfter(StopAfter) {}
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, framework::TSeekOrigin Origin) override;
    int Reads() const noexcept { return FReads; }

private:
    std::int64_t FSize, FPos = 0;
    tarquel::TBlock FBlock, FLast;
    int FStopAfter, FReads = 0;
};

/// A write-only stream that keeps no data: it counts the bytes, finds the
/// first 8-byte block that differs from `Block`, and keeps the last block.
class TCheckingSink : public framework::TStream {
public:
    explicit TCheckingSink(tarquel::TBlock Block) : FBlock(Block) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, framework::TSeekOrigin Origin) override;

    std::int64_t Count = 0;
    /// Offset of the first block unlike `Block`, or -1.
    std::int64_t FirstOther = -1;
    tarquel::TBlock LastBlock{};

private:
    tarquel::TBlock FBlock;
};

} // namespace testutil
