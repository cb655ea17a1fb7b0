// The module's resources, found by type and name.
#include <cstdint>
#include <span>
#include <string_view>

#include "Package.h"
#include "PaletteBitmap.h"

namespace {

// The version information, in the manner of a Windows version resource.
constexpr std::string_view kVersionInfo = "FileVersion=" C3_TARQUEL_VERSION "\n"
                                          "ProductVersion=" C3_TARQUEL_VERSION "\n"
                                          "FileDescription=Tarquel Blowfish encryption component package\n"
                                          "InternalName=c3_tarquel\n"
                                          "OriginalFilename=" C3_TARQUEL_FILE_NAME "\n"
                                          "ProductName=Tarquel\n";

// Data is a function, so a resource's bytes are fetched only when its type and name match.
struct TResource {
    std::string_view Type;
    std::string_view Name;
    std::span<const std::uint8_t> (*Data)();
};

// Both resources point at storage with static lifetime, the compile-time bitmap and the version
// string, so the returned pointers stay valid while the module is loaded.
const TResource kResources[] = {
    {"BITMAP", "TTARQUEL", [] { return c3_tarquel::PaletteBitmap(); }},
    {"VERSION", "VS_VERSION_INFO",
     [] { return std::span(reinterpret_cast<const std::uint8_t*>(kVersionInfo.data()), kVersionInfo.size()); }},
};

} // namespace

// Null Type or Name, or no exact case-sensitive match, leaves Found empty. That yields nullptr,
// and *Size is set to 0 when Size is given.
const unsigned char* FindResource(const char* Type, const char* Name, std::size_t* Size) {
    std::span<const std::uint8_t> Found;
    if (Type != nullptr && Name != nullptr)
        for (const TResource& R : kResources)
            if (R.Type == Type && R.Name == Name) Found = R.Data();
    if (Size != nullptr) *Size = Found.size();
    // An empty resource would also come back as nullptr, the same as a missing one.
    return Found.empty() ? nullptr : Found.data();
}
