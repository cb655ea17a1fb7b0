// The Blowfish initial values: the hexadecimal digits of pi.
#pragma once

#include <Tarquel/TarquelTypes.h>

namespace tarquel::detail {

extern const PArray kInitP;
extern const SArray kInitS1;
extern const SArray kInitS2;
extern const SArray kInitS3;
extern const SArray kInitS4;

} // namespace tarquel::detail
