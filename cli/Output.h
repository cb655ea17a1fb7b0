// Where encrypt and decrypt write: a regular file (or a path that does not
// exist yet) is written under a temporary name in the same folder, flushed
// to disk and renamed over the target only once the run has succeeded, so
// that a failed or interrupted run leaves the old file as it was. Anything
// else (standard output, a terminal, a pipe, a device, /dev/stdout) is
// written directly. The library's TOutputTarget does the work.
#pragma once

#include <optional>
#include <string>

#include <Tarquel/FileTargets.h>

namespace tarquel::cli {

class OutputFile {
public:
    /// Prepares `Path` ("-": standard output). Raises EFileError "Tarquel:
    /// Could not open output file" with the system's error code.
    explicit OutputFile(const std::string& Path);
    /// Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// The descriptor to write to (that of the temporary file, if any).
    int Fd() const noexcept { return FTarget->Fd(); }
    /// The path the data is written under: the temporary file, or the
    /// target itself when it is written directly; empty for standard output.
    const std::string& WritePath() const noexcept { return FTarget->WritePath(); }
    /// True when the data goes to a temporary file.
    bool Replaces() const noexcept { return FTarget->Replaces(); }

    /// Flushes the data to disk and puts it in place of the target. Raises
    /// EFileError "Tarquel: Error writing output file" with the system's
    /// error code.
    void Commit();

private:
    std::optional<TOutputTarget> FTarget;
};

} // namespace tarquel::cli
