// Helpers for the tests of files and streams: a scratch directory and whole
// file reads and writes.
#pragma once

#include <filesystem>
#include <string>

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

} // namespace testutil
