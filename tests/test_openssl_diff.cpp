// OpenSSL's libcrypto Blowfish as an independent oracle on random data.
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace tarquel;
using testutil::Bytes;

// Each round draws a fresh key of 1 to 56 bytes, an IV and a message of 1 to 40 blocks, and runs
// every mode in both directions.
TEST(OpenSslDifferential, BlocksInEveryModeAndDirection) {
    for (int Round = 0; Round < 40; ++Round) {
        for (TCipherMode M : testutil::kAllModes) {
            const Bytes Key = testutil::RandomBytes(testutil::RandomSize(1, 56));
            const Bytes IV = testutil::RandomBytes(8);
            const Bytes Msg = testutil::RandomBytes(8 * testutil::RandomSize(1, 40));
            for (bool Encrypt : {true, false}) {
                // OpenSslCrypt leaves RefIV at its final chaining value, which is compared with
                // ChainRegister below.
                Bytes RefIV = IV;
                const Bytes Expected = testutil::OpenSslCrypt(M, Key, RefIV, Msg, Encrypt);
                TTarquel T;
                T.SetCipherMode(M);
                T.InitialiseByte(Key, static_cast<std::int32_t>(Key.size()));
                T.LoadIVByte(IV, 8);
                Bytes Got(Msg.size());
                // Working one block per call shows that the state carried between calls matches
                // OpenSSL's single pass.
                for (std::size_t Off = 0; Off < Msg.size(); Off += 8) {
                    TBlock In, Out;
                    std::copy_n(Msg.begin() + static_cast<std::ptrdiff_t>(Off), 8, In.begin());
                    Encrypt ? T.EncryptBlock(In, Out) : T.DecryptBlock(In, Out);
                    std::copy(Out.begin(), Out.end(), Got.begin() + static_cast<std::ptrdiff_t>(Off));
                }
                // Hex strings make any mismatch readable in the failure output.
                ASSERT_EQ(testutil::ToHex(Got), testutil::ToHex(Expected))
                    << testutil::ModeName(M) << (Encrypt ? " encrypt" : " decrypt") << " key " << Key.size();
                ASSERT_EQ(testutil::ToHex(T.ChainRegister()), testutil::ToHex(RefIV)) << testutil::ModeName(M);
            }
        }
    }
}
