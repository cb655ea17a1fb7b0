/*
 * Helpers for file-based tests: scratch directories that remove themselves, whole-file reads and
 * writes, existence and descriptor checks, a patterned input stream, a checking output sink, a
 * named pipe fed by a background thread, and a chunk loop for the cipher. TPatternStream repeats
 * FBlock and ends with FLast, while TCheckingSink compares what it receives against FBlock.
 * ChunkLoop copies each chunk into TTarquel's own buffer, transforms it there, then hands it to
 * the sink.
 */
#include "FileTestUtil.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testutil {

#ifdef _WIN32
// No mkdtemp on Windows: a random name, created only if it is new.
TempDir::TempDir() {
    const auto Base = std::filesystem::temp_directory_path();
    std::random_device Seed;
    // The directory is created only if it is new, so a name clash simply tries another random
    // name; after 100 clashes construction fails.
    for (int Try = 0; Try < 100; ++Try) {
        auto Candidate = Base / ("tarquel-test-" + std::to_string(Seed()));
        if (std::filesystem::create_directory(Candidate)) {
            FPath = Candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}
#else
TempDir::TempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "tarquel-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string.
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
}

void WriteFile(const std::string& Path, const Bytes& Data) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    if (!Out) throw std::runtime_error("cannot write " + Path);
}

Bytes ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& Path) {
    std::error_code Ignored;
    // Checking symlink_status rather than status makes a dangling symlink count as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored));
}

#ifndef _WIN32
// Descriptors and named pipes as POSIX has them; the Windows build has
// neither /proc nor mkfifo, and its tests use neither.
std::size_t OpenFdCount() {
    std::size_t N = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) ++N;
    return N;
}
#endif

std::int64_t TPatternStream::Read(void* Buffer, std::int64_t Count) {
    // With FStopAfter set to 3, the first three reads succeed and the fourth throws; zero disables
    // the limit.
    if (FStopAfter > 0 && FReads == FStopAfter) throw StopReading{};
    ++FReads;
    auto* Out = static_cast<std::uint8_t*>(Buffer);
    // Reads at or past FSize return 0 rather than a negative count.
    const std::int64_t N = std::max<std::int64_t>(0, std::min(Count, FSize - FPos));
    // For FSize 20, LastStart is 16, so bytes 16 to 19 come from FLast.
    const std::int64_t LastStart = (FSize - 1) / 8 * 8;
    for (std::int64_t I = 0; I < N; ++I, ++FPos) Out[I] = (FPos >= LastStart ? FLast : FBlock)[FPos % 8];
    return N;
}

std::int64_t TPatternStream::Seek(std::int64_t Offset, framework::TSeekOrigin Origin) {
    FPos = Offset + (Origin == framework::soEnd ? FSize : Origin == framework::soCurrent ? FPos : 0);
    return FPos;
}

std::int64_t TCheckingSink::Write(const void* Buffer, std::int64_t Len) {
    const auto* In = static_cast<const std::uint8_t*>(Buffer);
    for (std::int64_t I = 0; I < Len; ++I, ++Count) {
        LastBlock[Count % 8] = In[I];
        // FirstOther records only the first mismatch, rounded down to its 8-byte block start.
        if (In[I] != FBlock[Count % 8] && FirstOther < 0) FirstOther = Count / 8 * 8;
    }
    return Len;
}

std::int64_t TCheckingSink::Seek(std::int64_t Offset, framework::TSeekOrigin) {
    // Accepts only offset 0 and reports the byte count written so far.
    if (Offset != 0) throw std::logic_error("the sink only rewinds");
    return Count;
}

#ifndef _WIN32
TFifoFeeder::TFifoFeeder(const std::string& Path, Bytes Data) : FPath(Path) {
    if (::mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Ignoring SIGPIPE applies to the whole process.
    std::signal(SIGPIPE, SIG_IGN); // a reader that stops early gives EPIPE instead
    FThread = std::thread([Path, Data = std::move(Data)] {
        // Opening for writing blocks until some reader opens the pipe.
        const int Fd = ::open(Path.c_str(), O_WRONLY);
        if (Fd < 0) return;
        for (std::size_t I = 0; I < Data.size();) {
            const ssize_t N = ::write(Fd, Data.data() + I, std::min<std::size_t>(1001, Data.size() - I));
            if (N <= 0) break;
            I += static_cast<std::size_t>(N);
            std::this_thread::yield();
        }
        ::close(Fd);
    });
}

TFifoFeeder::~TFifoFeeder() {
    // Opening the pipe once more lets the writer's open return.
    const int Fd = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (Fd >= 0) ::close(Fd);
    FThread.join();
}
#endif

void ChunkLoop(tarquel::TTarquel& T, const Bytes& In, bool Encrypt,
               const std::function<bool(const std::uint8_t*, std::size_t)>& Sink) {
    std::size_t Pos = 0;
    for (;;) {
        std::size_t N = std::min(kFileChunk, In.size() - Pos);
        // Empty input produces nothing when decrypting, but one full padding block when
        // encrypting.
        if (!Encrypt && N == 0) return;
        std::copy_n(In.begin() + static_cast<std::ptrdiff_t>(Pos), N, T.Buffer().begin());
        Pos += N;
        const bool AtEnd = Pos == In.size();
        if (Encrypt) {
            if (AtEnd) {
                // Padding is 1 to 8 bytes, each holding the count: 13 bytes get 3 bytes of 3,
                // while 16 bytes get a whole block of 8s.
                const std::size_t P = 8 - N % 8;
                std::fill_n(T.Buffer().begin() + static_cast<std::ptrdiff_t>(N), P, static_cast<std::uint8_t>(P));
                N += P;
            }
            T.EncryptBuffer(static_cast<std::int32_t>(N));
        } else {
            T.DecryptBuffer(static_cast<std::int32_t>(N));
            // The last decrypted byte gives the padding length to drop.
            if (AtEnd) N -= T.Buffer()[N - 1];
        }
        // A sink returning false stops the loop early.
        if (!Sink(T.Buffer().data(), N) || AtEnd) return;
    }
}

} // namespace testutil
