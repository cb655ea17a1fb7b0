// A main() for the fuzz targets when they are built without libFuzzer: runs
// the target once over every file named on the command line, or found in a
// folder named there, so a saved corpus replays under any compiler.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

namespace fs = std::filesystem;

void RunFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", Path.c_str());
        std::exit(2);
    }
    const std::vector<char> Data{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size());
}

} // namespace

int main(int Argc, char** Argv) {
    std::size_t Count = 0;
    for (int I = 1; I < Argc; ++I) {
        const fs::path Arg(Argv[I]);
        std::vector<fs::path> Files;
        if (fs::is_directory(Arg)) {
            for (const auto& E : fs::directory_iterator(Arg))
                if (E.is_regular_file()) Files.push_back(E.path());
            std::sort(Files.begin(), Files.end());
        } else {
            Files.push_back(Arg);
        }
        for (const auto& F : Files) {
            RunFile(F);
            ++Count;
        }
    }
    std::printf("replayed %zu inputs\n", Count);
    return Count > 0 ? 0 : 1;
}
