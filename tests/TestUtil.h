// Helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/Access.h>

namespace testutil {

/// TTarquel's private steps and state.
using Access = tarquel::detail::TTarquelAccess;

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& Hex);
std::string ToHex(const std::uint8_t* Data, std::size_t Len);
inline std::string ToHex(const Bytes& B) {
    return ToHex(B.data(), B.size());
}
inline std::string ToHex(const tarquel::TBlock& B) {
    return ToHex(B.data(), B.size());
}
inline std::string ToHex(const std::string& S) {
    return ToHex(reinterpret_cast<const std::uint8_t*>(S.data()), S.size());
}
inline std::string AsString(const Bytes& B) {
    return {B.begin(), B.end()};
}
inline Bytes AsBytes(const std::string& S) {
    return {S.begin(), S.end()};
}

/// A deterministic generator, so a failing case can be replayed.
std::mt19937_64& Rng();
Bytes RandomBytes(std::size_t Len);
std::size_t RandomSize(std::size_t Lo, std::size_t Hi);

/// Block padding as the component's formats use it: 1 to 8 bytes of value p.
Bytes Pad(Bytes Data);

inline constexpr tarquel::TCipherMode kAllModes[] = {tarquel::ECB, tarquel::CBC, tarquel::CFB, tarquel::OFB};
const char* ModeName(tarquel::TCipherMode M);

/// Encrypts or decrypts whole blocks with OpenSSL's low-level Blowfish, in
/// the given mode; `IV` is updated to the chaining register afterwards
/// (for CFB/OFB, the full-block feedback of those modes).
Bytes OpenSslCrypt(tarquel::TCipherMode Mode, const Bytes& Key, Bytes& IV, const Bytes& Data, bool Encrypt);

/// Runs `Fn` and expects an exception of class E with exactly `Msg`.
template <class E, class F> void ExpectThrowMessage(F&& Fn, const std::string& Msg) {
    try {
        Fn();
        ADD_FAILURE() << "no exception, expected: " << Msg;
    } catch (const E& Ex) {
        EXPECT_EQ(std::string(Ex.what()), Msg);
    }
}

} // namespace testutil
