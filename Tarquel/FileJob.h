// A whole file through a component, with everything that keeps the data
// safe done in one place: the input opened (a path or a descriptor), an
// output that is the input or a guarded file (key file, IV file) refused,
// a regular output written beside its place and put there only once the
// run has succeeded, terminals, pipes, devices and /dev/stdout-style names
// written through, a cancel hook polled between pieces, progress, and the
// check that a regular input did not change size while it was read.
//
//   tarquel::TTarquel T;
//   ... key, IV, mode, strict padding ...
//   tarquel::TFileJob Job{.Input = {"data.bin"}, .Output = {"data.bin.enc"}, .Encrypt = true};
//   tarquel::TFileJobResult R = tarquel::RunFileJob(T, Job);
//
// The key, the chaining register, the mode and the padding rule (strict or
// the component's own) are the component's; its chaining register moves on
// as with EncryptFile/DecryptFile. The bytes written are those of
// EncryptFile/DecryptFile for the same input. On any failure (a bad input,
// bad padding, a full disk, a cancel) the output is left as it was: a file
// that existed keeps its bytes and a new one is not created. Output written
// through a descriptor (a pipe, a terminal) cannot be taken back: what went
// out before the failure stays out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Tarquel/Export.h>
#include <Tarquel/FileTargets.h>

namespace tarquel {

class TTarquel;

/// One side of a job: a path, or an open descriptor that stays the
/// caller's (used when `Fd` >= 0; `Path` then only names it).
struct TFileEnd {
    std::string Path;
    int Fd = -1;
};

/// How the data moves.
enum class TFileEngine {
    /// A regular input in large pieces, read ahead and written behind on
    /// threads; anything else as a sequence. The fastest.
    Pipeline,
    /// Chunk by chunk through the incremental core, on this thread only.
    ChunkPump,
};

struct TFileJob {
    TFileEnd Input;
    TFileEnd Output;
    bool Encrypt = true;
    /// Files the output must not be (a key file, an IV file).
    std::vector<std::string> Guarded;
    /// Polled between pieces; returning true ends the job with ECancelled
    /// "Tarquel: Operation cancelled" (the hook may raise its own exception
    /// instead, which passes through). The output stays as it was.
    std::function<bool()> Cancel;
    /// Called between pieces with the input bytes read so far and, for a
    /// regular input, its size (0 when unknown).
    std::function<void(std::uint64_t Done, std::uint64_t Total)> Progress;
    /// Told the temporary output's path once it exists and "" once it is
    /// gone or in place (see TOutputRules::TemporaryNamed).
    std::function<void(const std::string& TemporaryPath)> TemporaryNamed;
    TFileEngine Engine = TFileEngine::Pipeline;
};

struct TFileJobResult {
    std::uint64_t BytesRead = 0;
    std::uint64_t BytesWritten = 0;
    /// True when a temporary file was renamed over (or into) the output's
    /// place; false when the output was written through a descriptor.
    bool Replaced = false;
};

/// Runs `Job` with the key, chain, mode and padding rule of `T`. Raises the
/// component's exceptions with its messages: EKeyError when no key or IV is
/// loaded, EFileError for the files (not found, could not open output,
/// same file, a guarded file, error writing, input changed size),
/// EInputError for a ciphertext that is not one, ECancelled.
TARQUEL_API TFileJobResult RunFileJob(TTarquel& T, const TFileJob& Job);

} // namespace tarquel
