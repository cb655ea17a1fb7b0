// DecodeString over arbitrary text, checked against a plain bit-accumulator
// decoder; then EncodeString of arbitrary bytes must decode back to them.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"

using fuzz::kAlphabet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    tarquel::TTarquel T;

    std::string Expected;
    const bool Valid = fuzz::ReferenceDecode(Text, Expected);
    std::string Got;
    const std::string Error = fuzz::ErrorOf([&] { Got = T.DecodeString(Text); });
    if (Valid) {
        fuzz::Check(Error.empty(), "valid text rejected: " + Error);
        fuzz::Check(Got == Expected, "decoded bytes differ from the reference");
        fuzz::Check(Got.size() == 3 * Text.size() / 4, "decoded length is not 3m/4");
        // Encoding the bytes again gives the text back up to the dropped bits.
        const std::string Again = T.EncodeString(Got);
        fuzz::Check(T.DecodeString(Again) == Got, "decode(encode(decode(x))) differs");
        if (Text.size() % 4 != 1)
            fuzz::Check(Again.size() == Text.size() && Again.compare(0, Again.size() ? Again.size() - 1 : 0, Text, 0,
                                                                     Text.size() ? Text.size() - 1 : 0) == 0,
                        "re-encoded text differs before its last character");
    } else {
        fuzz::Check(Error == "EConvertError: Tarquel: Error converting from Base64 - invalid character",
                    "bad text gave: " + Error);
    }

    // The same bytes as data: they must survive encoding and decoding.
    const std::string Encoded = T.EncodeString(Text);
    fuzz::Check(Encoded.size() == (4 * Text.size() + 2) / 3, "encoded length is not (4n+2)/3");
    fuzz::Check(Encoded.find_first_not_of(kAlphabet) == std::string::npos, "encoding left the alphabet");
    fuzz::Check(T.DecodeString(Encoded) == Text, "decode(encode(x)) differs");
    return 0;
}
