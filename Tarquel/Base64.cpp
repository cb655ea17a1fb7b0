// The component's printable text: Base64 bit grouping over its own alphabet,
// without filler characters (the coder is detail/TextCodec).
#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/TextCodec.h>

namespace tarquel {

std::string TTarquel::EncodeString(std::string Input) const {
    std::string Out(detail::encoded_length(Input.size()), '\0');
    detail::encode_text(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size(), Out.data());
    return Out;
}

std::string TTarquel::DecodeString(std::string Input) const {
    // Decoded in place: every group is read before its bytes are written.
    const std::size_t N = Input.size();
    auto* Bytes = reinterpret_cast<std::uint8_t*>(Input.data());
    if (!detail::decode_text(Input.data(), N, Bytes)) throw EConvertError(msg::BadBase64);
    Input.resize(detail::decoded_length(N));
    return Input;
}

} // namespace tarquel
