// The component's printable text: Base64 bit grouping over its own alphabet,
// without filler characters.
#include "Tarquel.h"

namespace tarquel {

namespace {

constexpr char kAlphabet[64] = {'+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
                                'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

// The 6-bit value of one character of the alphabet; EConvertError for any
// other byte.
std::uint8_t Base64CharValue(char Ch) {
    const auto C = static_cast<unsigned char>(Ch);
    if (C >= '0' && C <= '9') return static_cast<std::uint8_t>(C - 46);
    if (C >= 'A' && C <= 'Z') return static_cast<std::uint8_t>(C - 53);
    if (C >= 'a' && C <= 'z') return static_cast<std::uint8_t>(C - 59);
    if (C == '+') return 0;
    if (C == '-') return 1;
    throw EConvertError("Tarquel: Error converting from Base64 - invalid character");
}

} // namespace

std::string TTarquel::EncodeString(std::string Input) const {
    const std::size_t N = Input.size();
    std::string Out;
    Out.reserve((4 * N + 2) / 3);
    const auto* In = reinterpret_cast<const unsigned char*>(Input.data());
    std::size_t I = 0;
    for (; I + 3 <= N; I += 3) {
        const unsigned V = (unsigned{In[I]} << 16) | (unsigned{In[I + 1]} << 8) | In[I + 2];
        Out += kAlphabet[V >> 18];
        Out += kAlphabet[(V >> 12) & 63];
        Out += kAlphabet[(V >> 6) & 63];
        Out += kAlphabet[V & 63];
    }
    // A short last group gives 2 or 3 characters; its missing bits are zero.
    if (N - I == 1) {
        Out += kAlphabet[In[I] >> 2];
        Out += kAlphabet[(In[I] & 3) << 4];
    } else if (N - I == 2) {
        Out += kAlphabet[In[I] >> 2];
        Out += kAlphabet[((In[I] & 3) << 4) | (In[I + 1] >> 4)];
        Out += kAlphabet[(In[I + 1] & 15) << 2];
    }
    return Out;
}

std::string TTarquel::DecodeString(std::string Input) const {
    std::string Out;
    Out.reserve(3 * Input.size() / 4);
    unsigned Acc = 0;
    unsigned Phase = 0;
    for (char Ch : Input) {
        const unsigned V = Base64CharValue(Ch);
        switch (Phase) {
        case 0: Acc = V << 2; break;
        case 1:
            Out += static_cast<char>((Acc + (V >> 4)) & 0xFF);
            Acc = (V & 15) << 4;
            break;
        case 2:
            Out += static_cast<char>((Acc + (V >> 2)) & 0xFF);
            Acc = (V & 3) << 6;
            break;
        default:
            Out += static_cast<char>((Acc + V) & 0xFF);
            Acc = 0;
            break;
        }
        Phase = (Phase + 1) & 3;
    }
    return Out;
}

} // namespace tarquel
