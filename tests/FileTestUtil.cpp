#include "FileTestUtil.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testutil {

TempDir::TempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "tarquel-test-XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
}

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
    return std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored));
}

std::size_t OpenFdCount() {
    std::size_t N = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) ++N;
    return N;
}

} // namespace testutil
