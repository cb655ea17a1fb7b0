// A batch over arbitrary values, in every cipher mode, string form and
// padding rule: each value's result and status must be what DecryptString
// (or EncryptString) gives for it from a freshly loaded IV.
//
// Input: a flags byte (bits 0-1 cipher mode, bit 2 smNormal, bit 3 lax
// padding, bit 4 encrypt), a key length byte, the key, 8 IV bytes, then
// values, each a length byte and that many bytes.
#include <cstdint>
#include <string>
#include <vector>

#include <Tarquel/Batch.h>

#include "FuzzSupport.h"

using namespace tarquel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::Input In(Data, Size);
    const std::uint8_t Flags = In.Byte();
    const TCipherMode Mode = fuzz::ModeOf(Flags);
    const TStringMode Form = (Flags & 4) ? smNormal : smEncode;
    const bool Strict = !(Flags & 8);
    const bool Encrypt = Flags & 16;
    const std::string Key = In.Bytes(1 + In.Byte() % 56);
    const std::string IV = In.Bytes(8);
    if (Key.empty()) return 0;
    std::vector<std::string> Values;
    while (In.Remaining() > 0) Values.push_back(In.Bytes(In.Byte()));

    std::vector<std::uint8_t> Joined;
    std::vector<std::size_t> Offsets;
    const TBatch B(Key, IV, Mode, Form, Strict);
    TBatchResult R;
    const std::size_t Failed = Encrypt ? B.Encrypt(BatchInputFromViews(Values, Joined, Offsets), R)
                                       : B.Decrypt(BatchInputFromViews(Values, Joined, Offsets), R);
    fuzz::Check(R.Count() == Values.size(), "one result per value");

    TTarquel T;
    T.SetCipherMode(Mode);
    T.SetStringMode(Form);
    T.SetStrictPadding(Strict);
    T.InitialiseString(Key);
    std::size_t Expected = 0;
    for (std::size_t I = 0; I < Values.size(); ++I) {
        T.LoadIVString(IV);
        std::string Out;
        const std::string Error =
            fuzz::ErrorOf([&] { Encrypt ? T.EncryptString(Values[I], Out) : T.DecryptString(Values[I], Out); });
        const std::string Message = Error.empty() ? "" : Error.substr(Error.find(": ") + 2);
        fuzz::Check(Message == ValueStatusMessage(R.Status[I]), "status differs from the single call's");
        fuzz::Check(std::string(R.Text(I)) == Out, "result differs from the single call's");
        Expected += !Error.empty();
    }
    fuzz::Check(Failed == Expected, "count of failed values");
    return 0;
}
