// The printable text coder: 3 bytes to 4 characters of the alphabet and
// back, a short last group giving 2 or 3 characters with its missing bits
// zero.
#include <Tarquel/detail/TextCodec.h>

namespace tarquel::detail {

namespace {

constexpr char kAlphabet[64] = {'+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
                                'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

// The 6-bit value of every byte that is a character of the alphabet, and
// kInvalid for every other byte: an OR of looked-up values equals kInvalid
// exactly when one of them is.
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

// For whole groups: each character's value already in its place within the
// group's 24 bits (character K of 4 at bit 18 - 6K), and bit kBad for a
// byte outside the alphabet, so that a group is four loads and three ORs.
constexpr std::uint32_t kBad = std::uint32_t{1} << 24;

struct TGroupTables {
    std::uint32_t At[4][256];
};

constexpr TGroupTables MakeGroupTables() {
    TGroupTables T{};
    for (int K = 0; K < 4; ++K)
        for (int C = 0; C < 256; ++C)
            T.At[K][C] = kDecode.Value[C] == kInvalid ? kBad : std::uint32_t{kDecode.Value[C]} << (18 - 6 * K);
    return T;
}

constexpr TGroupTables kGroup = MakeGroupTables();

} // namespace

void encode_text(const std::uint8_t* In, std::size_t Len, char* Out) noexcept {
    std::size_t I = 0;
    // Each group is read whole before its characters are written.
    for (; I + 3 <= Len; I += 3, Out += 4) {
        const unsigned V = (unsigned{In[I]} << 16) | (unsigned{In[I + 1]} << 8) | In[I + 2];
        Out[0] = kAlphabet[V >> 18];
        Out[1] = kAlphabet[(V >> 12) & 63];
        Out[2] = kAlphabet[(V >> 6) & 63];
        Out[3] = kAlphabet[V & 63];
    }
    if (Len - I == 1) {
        const unsigned A = In[I];
        Out[0] = kAlphabet[A >> 2];
        Out[1] = kAlphabet[(A & 3) << 4];
    } else if (Len - I == 2) {
        const unsigned A = In[I], B = In[I + 1];
        Out[0] = kAlphabet[A >> 2];
        Out[1] = kAlphabet[((A & 3) << 4) | (B >> 4)];
        Out[2] = kAlphabet[(B & 15) << 2];
    }
}

bool decode_text(const char* Text, std::size_t Len, std::uint8_t* Out) noexcept {
    const auto* In = reinterpret_cast<const unsigned char*>(Text);
    std::size_t I = 0;
    for (; I + 4 <= Len; I += 4, Out += 3) {
        const std::uint32_t V =
            kGroup.At[0][In[I]] | kGroup.At[1][In[I + 1]] | kGroup.At[2][In[I + 2]] | kGroup.At[3][In[I + 3]];
        if ((V & kBad) != 0) return false;
        Out[0] = static_cast<std::uint8_t>(V >> 16);
        Out[1] = static_cast<std::uint8_t>(V >> 8);
        Out[2] = static_cast<std::uint8_t>(V);
    }
    const std::size_t Rest = Len - I;
    unsigned V = 0;
    for (std::size_t K = 0; K < Rest; ++K) {
        const unsigned C = kDecode.Value[In[I + K]];
        if (C == kInvalid) return false;
        V |= C << (18 - 6 * K);
    }
    if (Rest >= 2) Out[0] = static_cast<std::uint8_t>(V >> 16);
    if (Rest == 3) Out[1] = static_cast<std::uint8_t>(V >> 8);
    return true;
}

} // namespace tarquel::detail
