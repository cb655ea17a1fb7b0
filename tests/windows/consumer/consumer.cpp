// Encrypts Schneier's published ECB vector (key 0000000000000000, plaintext
// 0000000000000000, ciphertext 4EF997456198DD78) and a string round trip;
// exit status 0 only when both hold.
#include <Tarquel/Tarquel.h>

#include <cstdio>
#include <exception>
#include <string>

int main() {
    try {
        tarquel::TTarquel T;
        T.SetCipherMode(tarquel::ECB);
        const std::uint8_t Key[8] = {};
        T.InitialiseByte(Key);
        const tarquel::TBlock Zero{};
        tarquel::TBlock Block{};
        T.EncryptBlock(Zero, Block);
        const tarquel::TBlock Expected = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
        if (Block != Expected) {
            std::puts("consumer: wrong ciphertext");
            return 1;
        }
        T.SetCipherMode(tarquel::CBC);
        T.InitialiseString("consumer key");
        T.LoadIVString("12345678");
        const std::string Cipher = T.EncryptString("from the ZIP");
        T.LoadIVString("12345678");
        if (T.DecryptString(Cipher) != "from the ZIP") {
            std::puts("consumer: round trip failed");
            return 1;
        }
        std::puts("consumer: ok");
        return 0;
    } catch (const std::exception& E) {
        std::printf("consumer: %s\n", E.what());
        return 1;
    }
}
