// The batch loop the tool's --lines and --csv are held against: the lines
// of a file, each a value from the IV, through TBatch a group of 4096 at a
// time, from memory into a reused arena; nothing is read or written while
// the clock runs.
//
//   tarquel_column_loop encrypt|decrypt FILE KEYHEX IVHEX [ROUNDS]
//
// Prints the best processor seconds of the rounds and the values per
// second. The key and IV are the benchmark's, given in hexadecimal.
#include <Tarquel/Batch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

std::vector<std::uint8_t> FromHex(const std::string& Hex) {
    std::vector<std::uint8_t> Out;
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
        Out.push_back(static_cast<std::uint8_t>(std::stoul(Hex.substr(I, 2), nullptr, 16)));
    return Out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s encrypt|decrypt FILE KEYHEX IVHEX [ROUNDS]\n", argv[0]);
        return 2;
    }
    const bool Encrypt = std::string(argv[1]) == "encrypt";
    std::ifstream In(argv[2], std::ios::binary);
    const std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets{0};
    for (std::size_t Pos = 0; Pos < All.size();) {
        std::size_t End = All.find('\n', Pos);
        if (End == std::string::npos) End = All.size();
        Data.insert(Data.end(), All.begin() + static_cast<std::ptrdiff_t>(Pos),
                    All.begin() + static_cast<std::ptrdiff_t>(End));
        Offsets.push_back(Data.size());
        Pos = End + 1;
    }
    const std::vector<std::uint8_t> Key = FromHex(argv[3]);
    const std::vector<std::uint8_t> IV = FromHex(argv[4]);
    const int Rounds = argc > 5 ? std::atoi(argv[5]) : 3;
    const tarquel::TBatch B(Key, IV, tarquel::CBC, tarquel::smEncode);
    const std::size_t N = Offsets.size() - 1;
    tarquel::TBatchResult R;
    double Best = 1e30;
    for (int Round = 0; Round < Rounds; ++Round) {
        std::size_t Total = 0;
        const double Start = CpuSeconds();
        for (std::size_t From = 0; From < N; From += 4096) {
            const std::size_t Count = std::min<std::size_t>(4096, N - From);
            const tarquel::TBatchInput Part{Data, {Offsets.data() + From, Count + 1}};
            if ((Encrypt ? B.Encrypt(Part, R) : B.Decrypt(Part, R)) != 0) {
                std::fprintf(stderr, "a value failed\n");
                return 1;
            }
            for (std::size_t I = 0; I < Count; ++I) Total += R.Lengths[I];
        }
        Best = std::min(Best, CpuSeconds() - Start);
        if (Total == 0 && N != 0) return 1;
    }
    std::printf("%.4f %.0f\n", Best, static_cast<double>(N) / Best);
    return 0;
}
