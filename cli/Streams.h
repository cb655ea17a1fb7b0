// What a command reads and where it writes: -i IN and -o OUT, or standard
// input and standard output, handed to the command as objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <Tarquel/FileTargets.h>
#include <framework/Exceptions.h>

#include "Options.h"
#include "System.h"

namespace tarquel::cli {

/// -i IN ("-": standard input), the library's input file. A missing file
/// is the component's "Input file not found"; any other refusal, a folder
/// included, says the input cannot be read, and why (ToolError).
class InputStream {
public:
    explicit InputStream(const std::string& Path);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    int Fd() const noexcept { return FFile ? FFile->Fd() : -1; }
    /// As messages name it.
    const std::string& Name() const noexcept { return FName; }
    const TInputFile& File() const noexcept { return *FFile; }

    /// Reads until `Len` bytes are in or the input ends; a short count
    /// means the end. EInOutError for a refused read.
    std::size_t Read(std::uint8_t* Buf, std::size_t Len);
    /// All that is left.
    std::string ReadAll();
    /// Lets go of a file the stream opened (standard input stays).
    void Close() noexcept;

private:
    std::string FName;
    std::optional<TInputFile> FFile;
};

/// The component's exception `E` about the input named `Name` as the tool
/// reports it: one the system refused to open other than by its absence
/// says that it cannot be read, and why.
ToolError InputFailure(const std::string& Name, const framework::Exception& E);

/// -o OUT ("-": standard output), the library's output target: a regular
/// OUT, or a new path, is written under a temporary name and put in place
/// by Commit only; an interruption removes the temporary file.
class OutputStream {
public:
    /// `Rules`: what OUT must not be (the input, the key or IV file).
    explicit OutputStream(const std::string& Path, TOutputRules Rules = {});
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    int Fd() const noexcept { return FFile ? FFile->Fd() : sys::kStdout; }
    const std::string& Path() const noexcept { return FPath; }
    const std::string& Name() const noexcept { return FName; }
    /// True when the result goes to a temporary file that Commit puts in
    /// the place of OUT.
    bool Replaces() const noexcept { return FFile && FFile->Replaces(); }
    /// The temporary file, or OUT itself; empty for standard output.
    std::string WritePath() const { return FFile ? FFile->WritePath() : std::string(); }

    /// Writes all of `Data`. ToolError naming OUT when the system refuses.
    void Write(std::string_view Data);
    /// Puts the result in place of OUT.
    void Commit();
    /// A result that must not take the place of OUT (records failed): OUT
    /// stays as it was, and the result is kept beside it under a new name,
    /// which is returned. Only for an OUT that Replaces().
    std::string KeepBeside();

private:
    std::string FPath;
    std::string FName;
    std::optional<TOutputTarget> FFile;
};

} // namespace tarquel::cli
