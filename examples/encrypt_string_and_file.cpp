// TTarquel in code: encrypt and decrypt a string, then a file.
//
//   encrypt_string_and_file [work-directory]
//
// The key and IV here are fixed for the example; a real program takes them
// from its user and never prints them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <Tarquel/Tarquel.h>

namespace fs = std::filesystem;

static std::string ReadAll(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

int main(int argc, char** argv) try {
    tarquel::TTarquel Cipher;
    Cipher.SetCipherMode(tarquel::CBC);
    Cipher.InitialiseString("correct horse battery staple");

    // A string, as printable text (smEncode, the default).
    const std::string Message = "Meet me at the usual place at nine.";
    Cipher.LoadIVString("8 bytes!");
    const std::string Encrypted = Cipher.EncryptString(Message);
    Cipher.LoadIVString("8 bytes!"); // the chain runs on until the IV is reloaded
    const std::string Decrypted = Cipher.DecryptString(Encrypted);
    std::printf("String:    %s\nEncrypted: %s\nDecrypted: %s\n", Message.c_str(), Encrypted.c_str(), Decrypted.c_str());

    // A file, in 4096-byte chunks.
    const fs::path Dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path Plain = Dir / "tarquel-example.txt";
    const fs::path Sealed = Dir / "tarquel-example.enc";
    const fs::path Opened = Dir / "tarquel-example.out";
    std::string Contents;
    for (int I = 1; I <= 500; ++I) Contents += "Line " + std::to_string(I) + " of the example file.\n";
    std::ofstream(Plain, std::ios::binary) << Contents;

    Cipher.LoadIVString("8 bytes!");
    Cipher.EncryptFile(Plain.string(), Sealed.string());
    Cipher.LoadIVString("8 bytes!");
    Cipher.DecryptFile(Sealed.string(), Opened.string());
    const bool FileBack = ReadAll(Opened) == Contents;
    std::printf("File:      %zu bytes, encrypted to %ju bytes, decrypted %s\n", Contents.size(),
                static_cast<std::uintmax_t>(fs::file_size(Sealed)), FileBack ? "unchanged" : "DIFFERENT");
    for (const fs::path& P : {Plain, Sealed, Opened}) fs::remove(P);

    // Each failure raises an exception of its own class, to be caught by it.
    bool Caught = false;
    try {
        tarquel::TTarquel NoKey;
        NoKey.EncryptString(Message);
    } catch (const tarquel::EKeyError& E) {
        std::printf("No key:    %s\n", E.what());
        Caught = true;
    }
    try {
        Cipher.EncryptFile((Dir / "no-such-file").string(), Sealed.string());
        Caught = false;
    } catch (const tarquel::EFileError& E) {
        std::printf("No input:  %s\n", E.what());
    }

    return Decrypted == Message && FileBack && Caught ? 0 : 1;
} catch (const std::exception& E) {
    std::fprintf(stderr, "error: %s\n", E.what());
    return 1;
}
