// Helpers shared by the fuzz targets: reading typed values off the fuzzer's
// bytes, running an operation and naming the exception it raised, and
// stopping the run when an expectation fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include <Tarquel/Tarquel.h>

namespace fuzz {

/// Hands out the fuzzer's bytes front to back; once they run out, every
/// value is zero and every byte string empty.
class Input {
public:
    Input(const std::uint8_t* Data, std::size_t Size) noexcept : FData(Data), FSize(Size) {}

    std::uint8_t Byte() noexcept { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint16_t Word() noexcept {
        const std::uint16_t Hi = Byte();
        return static_cast<std::uint16_t>((Hi << 8) | Byte());
    }
    /// Up to `Len` bytes, fewer when the input ends first.
    std::string Bytes(std::size_t Len) {
        const std::size_t N = std::min(Len, FSize - FPos);
        std::string Out(reinterpret_cast<const char*>(FData + FPos), N);
        FPos += N;
        return Out;
    }
    std::string Rest() { return Bytes(FSize - FPos); }
    std::size_t Remaining() const noexcept { return FSize - FPos; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

/// Ends the run with a message; the fuzzer records the input as a crash.
[[noreturn]] inline void Fail(std::string_view What) {
    std::fprintf(stderr, "fuzz expectation failed: %.*s\n", static_cast<int>(What.size()), What.data());
    std::abort();
}

inline void Check(bool Ok, std::string_view What) {
    if (!Ok) Fail(What);
}

/// Runs `Op` and returns "" when it completes, or the class and message of
/// the exception it raised, as "EInputError: Tarquel: ...". An exception
/// outside the framework's hierarchy is a failure of its own.
template <class F> std::string ErrorOf(F&& Op) {
    try {
        Op();
        return {};
    } catch (const tarquel::EInputError& E) {
        return std::string("EInputError: ") + E.what();
    } catch (const tarquel::EKeyError& E) {
        return std::string("EKeyError: ") + E.what();
    } catch (const tarquel::EFileError& E) {
        return std::string("EFileError: ") + E.what();
    } catch (const tarquel::EConvertError& E) {
        return std::string("EConvertError: ") + E.what();
    } catch (const tarquel::Exception& E) {
        return std::string("Exception: ") + E.what();
    } catch (const std::exception& E) {
        Fail(std::string("exception outside the framework: ") + typeid(E).name() + ": " + E.what());
    }
}

/// The component's printable-text alphabet, in the order of its values.
inline constexpr std::string_view kAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

/// A plain decoder of the printable text, as an oracle: 6 bits per
/// character into an accumulator, one byte out whenever 8 bits are there.
/// False at a character outside the alphabet.
inline bool ReferenceDecode(std::string_view Text, std::string& Out) {
    unsigned Acc = 0;
    int Bits = 0;
    for (char Ch : Text) {
        const std::size_t V = kAlphabet.find(Ch);
        if (V == std::string_view::npos) return false;
        Acc = (Acc << 6) | static_cast<unsigned>(V);
        Bits += 6;
        if (Bits >= 8) {
            Bits -= 8;
            Out += static_cast<char>((Acc >> Bits) & 0xFF);
        }
        Acc &= (1u << Bits) - 1;
    }
    return true;
}

inline tarquel::TCipherMode ModeOf(unsigned V) noexcept {
    return static_cast<tarquel::TCipherMode>(V & 3);
}

} // namespace fuzz
