// The data buffer operations and the CBC-MAC.
#include <Tarquel/Tarquel.h>
#include <framework/SysUtils.h>

#include <algorithm>

namespace tarquel {

namespace {

void check_buffer_len(std::int32_t Len) {
    // Accepts only whole 8-byte blocks from 8 up to kMaxBufferLen, so Len / 8 below is an exact
    // block count; 20 is refused.
    if (Len < 8 || Len > kMaxBufferLen || Len % 8 != 0) throw EInputError(msg::BufferLength);
}

} // namespace

void TTarquel::EncryptBuffer(std::int32_t Len) {
    check_buffer_len(Len);
    CheckKeys();
    FBufferPtr = FBuffer.data();
    EncryptBlocks(FBufferPtr, static_cast<std::size_t>(Len / 8));
}

void TTarquel::DecryptBuffer(std::int32_t Len) {
    check_buffer_len(Len);
    CheckKeys();
    FBufferPtr = FBuffer.data();
    DecryptBlocks(FBufferPtr, static_cast<std::size_t>(Len / 8));
}

void TTarquel::CBCMACBlock(TBlock& MAC) {
    // Zeroed first, so the caller's block holds nothing stale if a check throws.
    MAC.fill(0);
    if (FCipherMode != CBC) throw EKeyError(msg::MacNeedsCBC);
    CheckKeys();
    // The code is the chaining register as the earlier CBC operations left it.
    MAC = FIV;
}

void TTarquel::CBCMACString(std::string& MAC) {
    TBlock Code{};
    CBCMACBlock(Code);
    MAC.clear();
    // Two hex digits per byte: 16 characters for the 8-byte block.
    for (std::uint8_t B : Code) MAC += framework::IntToHex(B, 2);
}

} // namespace tarquel
