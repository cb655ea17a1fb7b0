// The C++ component's answers for the SQL functions' cases, one line each.
//
//   reference < cases
//
// Each input line: OP MODE FORM PADDING KEY IV DATA, tab-separated, where OP
// is encrypt, decrypt or mac, MODE ecb/cbc/cfb/ofb, FORM text or raw,
// PADDING strict or lax, and KEY, IV and DATA are hexadecimal, or "-" for
// NULL (no key, no IV). Each output line: "OK <hex>" or "ERR <message>".
// Every value starts from a freshly loaded IV, as the SQL functions do.
#include <Tarquel/Tarquel.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarquel;

std::string FromHex(const std::string& H) {
    std::string Out;
    for (std::size_t I = 0; I + 1 < H.size(); I += 2) Out += static_cast<char>(std::stoi(H.substr(I, 2), nullptr, 16));
    return Out;
}

std::string ToHex(const std::string& S) {
    static const char D[] = "0123456789ABCDEF";
    std::string Out;
    for (unsigned char C : S) {
        Out += D[C >> 4];
        Out += D[C & 15];
    }
    return Out;
}

TCipherMode Mode(const std::string& M) {
    if (M == "ecb") return ECB;
    if (M == "cfb") return CFB;
    if (M == "ofb") return OFB;
    return CBC;
}

std::string Run(const std::vector<std::string>& F) {
    TTarquel T;
    T.SetCipherMode(F[0] == "mac" ? CBC : Mode(F[1]));
    T.SetStringMode(F[2] == "text" ? smEncode : smNormal);
    T.SetStrictPadding(F[3] != "lax");
    if (F[4] != "-") T.InitialiseString(FromHex(F[4]));
    if (F[5] != "-") T.LoadIVString(FromHex(F[5]));
    const std::string Data = FromHex(F[6]);
    if (F[0] == "encrypt") return ToHex(T.EncryptString(Data));
    if (F[0] == "decrypt") return ToHex(T.DecryptString(Data));
    T.SetStringMode(smNormal);
    T.EncryptString(Data);
    std::string Mac;
    T.CBCMACString(Mac);
    return ToHex(Mac);
}

} // namespace

int main() {
    std::string Line;
    while (std::getline(std::cin, Line)) {
        std::vector<std::string> F;
        std::istringstream In(Line);
        for (std::string Field; std::getline(In, Field, '\t');) F.push_back(Field);
        if (F.size() == 6) F.emplace_back(); // empty data
        if (F.size() != 7) {
            std::cerr << "bad case line\n";
            return 2;
        }
        try {
            const std::string Result = Run(F);
            std::cout << "OK " << Result << '\n';
        } catch (const std::exception& E) {
            std::cout << "ERR " << E.what() << '\n';
        }
    }
    return 0;
}
