// Where encrypt and decrypt write: a regular file (or a path that does not
// exist yet) is written under a temporary name in the same folder, flushed
// to disk and renamed over the target only once the run has succeeded, so
// that a failed or interrupted run leaves the old file as it was. Anything
// else (standard output, a terminal, a pipe, a device) is written directly.
#pragma once

#include <string>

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
    int Fd() const noexcept { return FFd; }
    /// The path the data is written under: the temporary file, or the
    /// target itself when it is written directly; empty for standard output.
    const std::string& WritePath() const noexcept { return FTemp.empty() ? FTarget : FTemp; }
    /// The file the result is put in place of (links resolved).
    const std::string& Target() const noexcept { return FTarget; }
    /// True when the data goes to a temporary file.
    bool Replaces() const noexcept { return !FTemp.empty(); }

    /// Flushes the data to disk and puts it in place of the target. Raises
    /// EFileError "Tarquel: Error writing output file" with the system's
    /// error code.
    void Commit();

private:
    void Discard() noexcept;

    std::string FTarget;
    std::string FTemp;
    int FFd = -1;
    bool FOwned = false;
};

} // namespace tarquel::cli
