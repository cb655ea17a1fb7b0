// Reaches TTarquel's private steps and state, for the library's own tests
// and benchmarks (which link the static library). Nothing outside them uses
// it: the command-line tool, the Python module and the examples keep to
// the public API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <Tarquel/Tarquel.h>

namespace tarquel::detail {

struct TTarquelAccess {
    static const TTarquelCore& Core(const TTarquel& T) noexcept { return *T.FCore; }
    static const TBlock& Temp(const TTarquel& T) noexcept { return T.FTemp; }
    static void InitArray(TTarquel& T) noexcept { T.InitArray(); }
    static void KeySetup(TTarquel& T, std::span<const std::uint8_t> Key, std::int32_t Len) noexcept {
        T.Tarquel_Core_Key_Setup(Key, Len);
    }
    static void EncryptBlockMode(TTarquel& T) noexcept { T.EncryptBlockMode(); }
    static void DecryptBlockMode(TTarquel& T) noexcept { T.DecryptBlockMode(); }
    static void EncBlock(TTarquel& T) noexcept { T.EncBlock(); }
    static void DecBlock(TTarquel& T) noexcept { T.DecBlock(); }
    static void EncryptBlocks(TTarquel& T, std::uint8_t* Data, std::size_t Count) noexcept {
        T.EncryptBlocks(Data, Count);
    }
    static void DecryptBlocks(TTarquel& T, std::uint8_t* Data, std::size_t Count) noexcept {
        T.DecryptBlocks(Data, Count);
    }
};

} // namespace tarquel::detail
