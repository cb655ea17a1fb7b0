/*
 * Formats an integer as capital hexadecimal: digits come from the low four bits upward, then zeros
 * pad to the width, e.g. IntToHex(255, 4) gives 00FF.
 */
#include "SysUtils.h"

namespace framework {

std::string IntToHex(std::int64_t Value, int Digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto U = static_cast<std::uint64_t>(Value);
    std::string Out;
    do {
        Out.insert(Out.begin(), kDigits[U & 0xF]);
        U >>= 4;
    } while (U != 0);
    if (Digits > 0 && Out.size() < static_cast<std::size_t>(Digits))
        Out.insert(0, static_cast<std::size_t>(Digits) - Out.size(), '0');
    return Out;
}

} // namespace framework
