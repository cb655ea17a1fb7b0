// Prints what the library gives for an operation, one request per line:
//
//   OP MODE STRING_MODE KEY IV DATA
//
// OP is eblock, dblock, estring, dstring, estream, dstream (over memory
// streams), mac (encrypt DATA as a string, then the CBC-MAC text), encode or
// decode; MODE ecb/cbc/cfb/ofb; STRING_MODE
// encode/normal; KEY, IV and DATA in hexadecimal, "-" for empty and, for the
// IV, "none" for no IV loaded. Answers one line: the result in hexadecimal,
// or "error CLASS MESSAGE".
#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <Tarquel/Tarquel.h>
#include <framework/Streams.h>

using namespace tarquel;

namespace {

std::string from_hex(const std::string& Hex) {
    std::string Out;
    if (Hex == "-") return Out;
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
        Out += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
    return Out;
}

std::string to_hex(const std::string& Data) {
    static const char* Digits = "0123456789abcdef";
    std::string Out;
    for (unsigned char C : Data) {
        Out += Digits[C >> 4];
        Out += Digits[C & 15];
    }
    return Out;
}

std::string blocks(TTarquel& T, const std::string& Data, bool Encrypt) {
    std::string Out;
    for (std::size_t I = 0; I + 8 <= Data.size(); I += 8) {
        TBlock B;
        std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(I), 8, B.begin());
        if (Encrypt)
            T.EncryptBlock(B, B);
        else
            T.DecryptBlock(B, B);
        Out.append(B.begin(), B.end());
    }
    return Out;
}

std::string run(const std::string& Op, const std::string& Mode, const std::string& StringMode, const std::string& Key,
                const std::string& IV, const std::string& Data) {
    static const std::map<std::string, TCipherMode> Modes = {{"ecb", ECB}, {"cbc", CBC}, {"cfb", CFB}, {"ofb", OFB}};
    TTarquel T;
    T.SetCipherMode(Modes.at(Mode));
    T.SetStringMode(StringMode == "normal" ? smNormal : smEncode);
    if (!Key.empty()) T.InitialiseString(Key);
    if (IV != "none") T.LoadIVString(from_hex(IV));
    if (Op == "eblock") return blocks(T, Data, true);
    if (Op == "dblock") return blocks(T, Data, false);
    if (Op == "estring") return T.EncryptString(Data);
    if (Op == "dstring") return T.DecryptString(Data);
    if (Op == "encode") return T.EncodeString(Data);
    if (Op == "decode") return T.DecodeString(Data);
    if (Op == "estream" || Op == "dstream") {
        framework::TMemoryStream In({reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size()}), Out;
        if (Op == "estream")
            T.EncryptStream(In, Out);
        else
            T.DecryptStream(In, Out);
        return {Out.Memory().begin(), Out.Memory().end()};
    }
    if (Op == "mac") {
        T.EncryptString(Data);
        std::string MAC;
        T.CBCMACString(MAC);
        return MAC;
    }
    throw std::invalid_argument("unknown operation " + Op);
}

const char* class_name(const std::exception& E) {
    if (dynamic_cast<const EKeyError*>(&E)) return "TarquelKeyError";
    if (dynamic_cast<const EInputError*>(&E)) return "InputError";
    if (dynamic_cast<const EConvertError*>(&E)) return "ConvertError";
    if (dynamic_cast<const EFileError*>(&E)) return "FileError";
    return "Error";
}

} // namespace

int main() {
    std::string Line;
    while (std::getline(std::cin, Line)) {
        std::istringstream In(Line);
        std::string Op, Mode, StringMode, Key, IV, Data;
        In >> Op >> Mode >> StringMode >> Key >> IV >> Data;
        try {
            std::cout << to_hex(run(Op, Mode, StringMode, from_hex(Key), IV, from_hex(Data))) << '\n';
        } catch (const std::exception& E) {
            std::cout << "error " << class_name(E) << ' ' << E.what() << '\n';
        }
    }
}
