// String encryption: block padding, the chaining mode, and the optional
// printable form. The work is done in the destination's own storage, so a
// caller that reuses its result string allocates nothing per call;
// `InString` may be `OutString`.
#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/TextCodec.h>
#include <Tarquel/detail/ValueCodec.h>
#include <Tarquel/detail/Wipe.h>

#include <cstring>

namespace tarquel {

namespace {

std::uint8_t* Bytes(std::string& S) noexcept {
    return reinterpret_cast<std::uint8_t*>(S.data());
}

/// Empties `S`, wiping what it held (plaintext that must not stay).
void WipeAndClear(std::string& S) noexcept {
    if (!S.empty()) detail::secure_wipe(S.data(), S.size());
    S.clear();
}

} // namespace

void TTarquel::EncryptString(const std::string& InString, std::string& OutString) {
    CheckKeys();
    const std::size_t N = InString.size();
    if (N == 0) {
        OutString.clear();
        return;
    }
    const bool Text = FStringMode == smEncode;
    const std::size_t Len = detail::value_encrypted_length(N, Text);
    const std::size_t Raw = (N / 8 + 1) * 8;
    // The raw ciphertext is made at the end of the result and its text then
    // written from the start over it. When the input is the destination its
    // bytes move there within the string.
    if (&InString == &OutString) {
        OutString.resize(Len);
        std::memmove(Bytes(OutString) + (Len - Raw), OutString.data(), N);
    } else {
        OutString.resize(Len);
        std::memcpy(Bytes(OutString) + (Len - Raw), InString.data(), N);
    }
    std::uint8_t* Work = Bytes(OutString) + (Len - Raw);
    detail::AppendPadding(Work, N);
    EncryptBlocks(Work, Raw / 8);
    if (Text) detail::encode_text(Work, Raw, OutString.data());
}

void TTarquel::DecryptString(const std::string& InString, std::string& OutString) {
    CheckKeys();
    const std::size_t N = InString.size();
    if (N == 0) {
        OutString.clear();
        return;
    }
    // The ciphertext is placed in the destination (decoded, or copied), or
    // decoded where it stands when the input is the destination.
    const bool Text = FStringMode == smEncode;
    const std::size_t Len = detail::value_ciphertext_length(N, Text);
    TValueStatus S;
    std::size_t CipherLen = 0;
    if (&InString == &OutString) {
        S = detail::stage_ciphertext(Text, Bytes(OutString), N, Bytes(OutString), CipherLen);
    } else {
        OutString.resize(Len);
        S = detail::stage_ciphertext(Text, reinterpret_cast<const std::uint8_t*>(InString.data()), N, Bytes(OutString),
                                     CipherLen);
    }
    if (S != TValueStatus::Ok) {
        OutString.clear();
        if (S == TValueStatus::BadText) throw EConvertError(msg::BadBase64);
        throw EInputError(S == TValueStatus::TooShort ? msg::TooShort : msg::NotMultipleOf8);
    }
    OutString.resize(Len);
    DecryptBlocks(Bytes(OutString), Len / 8);
    const std::size_t Drop = detail::padding_to_drop(Bytes(OutString), Len, FStrictPadding);
    if (Drop == 0) {
        // What a wrong key gave is no one's plaintext; leave none of it.
        WipeAndClear(OutString);
        throw EInputError(msg::BadPadding);
    }
    OutString.resize(Len - Drop);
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
