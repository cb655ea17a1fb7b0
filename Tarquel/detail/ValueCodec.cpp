// One value from the IV in the caller's memory.
#include <Tarquel/detail/Padding.h>
#include <Tarquel/detail/TextCodec.h>
#include <Tarquel/detail/ValueCodec.h>
#include <Tarquel/detail/ValueRuns.h>
#include <Tarquel/detail/Wipe.h>

#include <cstring>

namespace tarquel::detail {

std::size_t value_encrypted_length(std::size_t Len, bool Text) noexcept {
    if (Len == 0) return 0;
    const std::size_t Raw = (Len / 8 + 1) * 8;
    return Text ? encoded_length(Raw) : Raw;
}

std::size_t value_ciphertext_length(std::size_t Len, bool Text) noexcept {
    return Text ? decoded_length(Len) : Len;
}

void encrypt_value(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, bool Text, const std::uint8_t* In,
                   std::size_t Len, std::uint8_t* Out) noexcept {
    if (Len == 0) return;
    // The raw ciphertext is made at the end of the result, and its text
    // then written from the start over it.
    const std::size_t Raw = (Len / 8 + 1) * 8;
    std::uint8_t* Work = Out + (value_encrypted_length(Len, Text) - Raw);
    std::memcpy(Work, In, Len);
    AppendPadding(Work, Len);
    value_encrypt(C, Mode, IV, Work, Raw / 8);
    if (Text) encode_text(Work, Raw, reinterpret_cast<char*>(Out));
}

TValueStatus stage_ciphertext(bool Text, const std::uint8_t* In, std::size_t Len, std::uint8_t* Out,
                              std::size_t& CipherLen) noexcept {
    CipherLen = value_ciphertext_length(Len, Text);
    if (Len == 0) return TValueStatus::Ok;
    if (Text) {
        if (!decode_text(reinterpret_cast<const char*>(In), Len, Out)) return TValueStatus::BadText;
    }
    if (CipherLen < 8) return TValueStatus::TooShort;
    if (CipherLen % 8 != 0) return TValueStatus::NotMultipleOf8;
    if (!Text && Out != In) std::memcpy(Out, In, Len);
    return TValueStatus::Ok;
}

std::size_t padding_to_drop(const std::uint8_t* Data, std::size_t Len, bool Strict) noexcept {
    if (Strict) return StrictPaddingCount(Data, Len);
    // A count outside 1..8 (wrong key, damaged data) drops one byte.
    const std::size_t Q = Data[Len - 1];
    return Q >= 1 && Q <= 8 ? Q : 1;
}

TValueStatus decrypt_value(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, bool Text, bool Strict,
                           const std::uint8_t* In, std::size_t Len, std::uint8_t* Out, std::size_t& OutLen) noexcept {
    OutLen = 0;
    std::size_t N = 0;
    TValueStatus S = stage_ciphertext(Text, In, Len, Out, N);
    if (S == TValueStatus::Ok && N != 0) {
        value_decrypt(C, Mode, IV, Out, N / 8);
        const std::size_t Drop = padding_to_drop(Out, N, Strict);
        if (Drop == 0)
            S = TValueStatus::BadPadding;
        else
            OutLen = N - Drop;
    }
    // What a wrong key gave is no one's plaintext; leave none of it.
    if (S != TValueStatus::Ok && N != 0) secure_wipe(Out, N);
    return S;
}

} // namespace tarquel::detail
