// What System.h offers the same way on every system.
#include "System.h"

#include <cstdint>

#include <framework/Exceptions.h>

namespace tarquel::cli::sys {

bool WriteText(int Fd, std::string_view Text) noexcept {
    try {
        const auto Len = static_cast<std::int64_t>(Text.size());
        return WriteAll(Fd, reinterpret_cast<const std::uint8_t*>(Text.data()), Len) == Len;
    } catch (const framework::Exception&) {
        return false;
    }
}

} // namespace tarquel::cli::sys
