// The component's printable text: Base64 bit grouping over its own alphabet,
// without filler characters.
#include <Tarquel/Tarquel.h>

namespace tarquel {

namespace {

constexpr char kAlphabet[64] = {'+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
                                'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

// The 6-bit value of every byte that is a character of the alphabet, and
// kInvalid for every other byte.
constexpr std::uint8_t kInvalid = 0xFF;

struct TDecodeTable {
    std::uint8_t Value[256];
};

constexpr TDecodeTable MakeDecodeTable() {
    TDecodeTable T{};
    for (std::uint8_t& V : T.Value) V = kInvalid;
    for (int I = 0; I < 64; ++I) T.Value[static_cast<unsigned char>(kAlphabet[I])] = static_cast<std::uint8_t>(I);
    return T;
}

constexpr TDecodeTable kDecode = MakeDecodeTable();

[[noreturn]] void RaiseInvalidCharacter() {
    throw EConvertError(msg::BadBase64);
}

} // namespace

std::string TTarquel::EncodeString(std::string Input) const {
    const std::size_t N = Input.size();
    std::string Out;
    Out.reserve((4 * N + 2) / 3);
    const auto* In = reinterpret_cast<const unsigned char*>(Input.data());
    std::size_t I = 0;
    // Whole groups go straight into the result, sized once.
    Out.resize(4 * (N / 3));
    char* Dst = Out.data();
    for (; I + 3 <= N; I += 3, Dst += 4) {
        const unsigned V = (unsigned{In[I]} << 16) | (unsigned{In[I + 1]} << 8) | In[I + 2];
        Dst[0] = kAlphabet[V >> 18];
        Dst[1] = kAlphabet[(V >> 12) & 63];
        Dst[2] = kAlphabet[(V >> 6) & 63];
        Dst[3] = kAlphabet[V & 63];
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
    const std::size_t N = Input.size();
    const auto* In = reinterpret_cast<const unsigned char*>(Input.data());
    // Every group of 4 characters gives 3 bytes; a last group of 2 or 3
    // gives 1 or 2, and a single character nothing.
    const std::size_t Rest = N % 4;
    std::string Out(3 * (N / 4) + (Rest > 1 ? Rest - 1 : 0), '\0');
    char* Dst = Out.data();
    std::size_t I = 0;
    for (; I + 4 <= N; I += 4, Dst += 3) {
        const unsigned A = kDecode.Value[In[I]], B = kDecode.Value[In[I + 1]];
        const unsigned C = kDecode.Value[In[I + 2]], D = kDecode.Value[In[I + 3]];
        if ((A | B | C | D) == kInvalid) RaiseInvalidCharacter();
        const unsigned V = (A << 18) | (B << 12) | (C << 6) | D;
        Dst[0] = static_cast<char>(V >> 16);
        Dst[1] = static_cast<char>((V >> 8) & 0xFF);
        Dst[2] = static_cast<char>(V & 0xFF);
    }
    unsigned V = 0;
    for (std::size_t K = 0; K < Rest; ++K) {
        const unsigned C = kDecode.Value[In[I + K]];
        if (C == kInvalid) RaiseInvalidCharacter();
        V |= C << (18 - 6 * K);
    }
    if (Rest >= 2) Dst[0] = static_cast<char>(V >> 16);
    if (Rest == 3) Dst[1] = static_cast<char>((V >> 8) & 0xFF);
    return Out;
}

} // namespace tarquel
