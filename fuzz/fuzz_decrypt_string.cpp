// DecryptString over arbitrary input, in both string modes and all four
// cipher modes, with or without key and IV, and with one string as input
// and destination. The result, the exception and the chaining register are
// checked against a model built from DecryptBlock on a second instance.
//
// Input: a flags byte (bits 0-1 cipher mode, bit 2 smNormal, bit 3 same
// string, bit 4 no key, bit 5 no IV), a key length byte, the key, 8 IV
// bytes, then the ciphertext.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

using namespace tarquel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::Input In(Data, Size);
    const std::uint8_t Flags = In.Byte();
    const TCipherMode Mode = fuzz::ModeOf(Flags);
    const TStringMode StringMode = (Flags & 4) ? smNormal : smEncode;
    const bool SameString = Flags & 8;
    const bool WithKey = !(Flags & 16);
    const bool WithIV = !(Flags & 32);
    const std::string Key = In.Bytes(1 + In.Byte() % 56);
    const std::string IV = In.Bytes(8);
    const std::string Text = In.Rest();

    auto Prepare = [&](TTarquel& T) {
        T.SetCipherMode(Mode);
        T.SetStringMode(StringMode);
        if (WithKey && !Key.empty()) T.InitialiseString(Key);
        if (WithIV) T.LoadIVString(IV);
    };
    TTarquel T;
    Prepare(T);
    const TBlock RegisterBefore = T.ChainRegister();

    // The expected outcome, step by step.
    std::string Cipher = Text;
    bool Decoded = true;
    if (StringMode == smEncode) {
        Cipher.clear();
        Decoded = fuzz::ReferenceDecode(Text, Cipher);
    }
    std::string ExpectedError;
    if (!T.KeyLoaded())
        ExpectedError = "EKeyError: Tarquel: Key not set";
    else if (Mode != ECB && !WithIV)
        ExpectedError = "EKeyError: Tarquel: IV not set";
    else if (!Decoded)
        ExpectedError = "EConvertError: Tarquel: Error converting from Base64 - invalid character";
    else if (!Text.empty() && Cipher.size() < 8)
        ExpectedError = "EInputError: Tarquel: Input not valid - too short";
    else if (Cipher.size() % 8 != 0)
        ExpectedError = "EInputError: Tarquel: Input not valid - length not a multiple of 8";

    const std::string Sentinel = "untouched";
    std::string Out = SameString ? Text : Sentinel;
    const std::string Error = fuzz::ErrorOf([&] { T.DecryptString(SameString ? Out : Text, Out); });
    fuzz::Check(Error == ExpectedError, "expected '" + ExpectedError + "', got '" + Error + "'");

    if (!Error.empty()) {
        const bool KeyError = Error.starts_with("EKeyError");
        const std::string Before = SameString ? Text : Sentinel;
        fuzz::Check(KeyError ? Out == Before : Out.empty(), "destination after a failure");
        fuzz::Check(T.ChainRegister() == RegisterBefore, "register moved by a failed call");
        return 0;
    }
    if (Text.empty()) {
        fuzz::Check(Out.empty() && T.ChainRegister() == RegisterBefore, "empty input");
        return 0;
    }

    // Model: the blocks one by one through a second instance, then the
    // padding rule (1 to 8 bytes as given by the last byte, else one byte).
    TTarquel M;
    Prepare(M);
    std::string Plain = Cipher;
    for (std::size_t Off = 0; Off < Plain.size(); Off += 8) {
        TBlock B;
        std::copy_n(Plain.data() + Off, 8, reinterpret_cast<char*>(B.data()));
        M.DecryptBlock(B, B);
        std::copy_n(reinterpret_cast<const char*>(B.data()), 8, Plain.data() + Off);
    }
    const auto Q = static_cast<unsigned char>(Plain.back());
    const bool GoodPadding = Q >= 1 && Q <= 8 && std::all_of(Plain.end() - Q, Plain.end(), [Q](char C) {
                                 return C == static_cast<char>(Q);
                             });
    Plain.resize(Plain.size() - (Q >= 1 && Q <= 8 ? Q : 1));
    fuzz::Check(Out == Plain, "plaintext differs from the block-by-block model");
    fuzz::Check(T.ChainRegister() == M.ChainRegister(), "register differs from the block-by-block model");

    // With a well-formed padding, encrypting the result from the same start
    // gives the ciphertext back (an empty plaintext gives no ciphertext).
    if (GoodPadding && !Out.empty()) {
        TTarquel E;
        Prepare(E);
        E.SetStringMode(smNormal);
        fuzz::Check(E.EncryptString(Out) == Cipher, "re-encryption differs from the ciphertext");
    }
    return 0;
}
