// Small conversion helpers of the framework.
#pragma once

#include <cstdint>
#include <string>

namespace framework {

/// `Value` in hexadecimal with capital digits, left-padded with '0' to at
/// least `Digits` characters. Negative values are shown as their 64-bit
/// two's complement.
std::string IntToHex(std::int64_t Value, int Digits);

} // namespace framework
