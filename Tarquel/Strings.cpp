// String encryption: block padding, the chaining mode, and the optional
// printable form.
#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/Wipe.h>

#include <algorithm>

namespace tarquel {

void TTarquel::EncryptString(const std::string& InString, std::string& OutString) {
    CheckKeys();
    // Work on a copy so that InString and OutString may be one string; it
    // has room for the padding from the start.
    std::string Data;
    Data.reserve(InString.size() + 8);
    Data = InString;
    OutString.clear();
    if (Data.empty()) return;

    const std::size_t P = 8 - Data.size() % 8;
    Data.append(P, static_cast<char>(P));
    EncryptBlocks(reinterpret_cast<std::uint8_t*>(Data.data()), Data.size() / 8);
    OutString = FStringMode == smEncode ? EncodeString(std::move(Data)) : std::move(Data);
}

void TTarquel::DecryptString(const std::string& InString, std::string& OutString) {
    CheckKeys();
    std::string Data = InString;
    OutString.clear();
    if (Data.empty()) return;

    if (FStringMode == smEncode) Data = DecodeString(std::move(Data));
    if (Data.size() < 8) throw EInputError(msg::TooShort);
    if (Data.size() % 8 != 0) throw EInputError(msg::NotMultipleOf8);

    DecryptBlocks(reinterpret_cast<std::uint8_t*>(Data.data()), Data.size() / 8);
    if (FStrictPadding) {
        const std::size_t P =
            detail::StrictPaddingCount(reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size());
        if (P == 0) {
            // What a wrong key gave is no one's plaintext; leave none of it.
            detail::secure_wipe(Data.data(), Data.size());
            throw EInputError(msg::BadPadding);
        }
        Data.erase(Data.size() - P);
        OutString = std::move(Data);
        return;
    }
    // A padding value outside 1..8 (wrong key, damaged data) drops one byte.
    const auto Q = static_cast<unsigned char>(Data.back());
    Data.erase(Data.size() - ((Q >= 1 && Q <= 8) ? Q : 1));
    OutString = std::move(Data);
}

std::string TTarquel::EncryptString(const std::string& InString) {
    std::string Out;
    EncryptString(InString, Out);
    return Out;
}

std::string TTarquel::DecryptString(const std::string& InString) {
    std::string Out;
    DecryptString(InString, Out);
    return Out;
}

} // namespace tarquel
