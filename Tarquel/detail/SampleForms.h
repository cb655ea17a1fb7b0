// The forms an encrypted value may be stored in, recognised from its
// alphabet and decoded to the ciphertext's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <Tarquel/Identify.h>

namespace tarquel {
class TTarquel;
}

namespace tarquel::detail {

/// `Sample`'s ciphertext bytes if it is written in `Form`, else nothing.
/// Text forms ignore surrounding spaces, tabs and line breaks; the raw form
/// takes every byte. `Codec` decodes the printable text.
std::optional<std::string> DecodeSample(const TTarquel& Codec, std::string_view Sample, TSampleForm Form);

} // namespace tarquel::detail
