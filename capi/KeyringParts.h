// The keyring behind tarquel_keyring.h: its entries, and the parser shared
// by the file reader and tarquel_keyring_parse.
#pragma once

#include "Boundary.h"
#include "tarquel_keyring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarquel::capi {

inline constexpr std::size_t kMaxKeyFileIV = 64;

/// One named key. The key and IV bytes are held in fixed storage, wiped
/// when the entry goes.
struct TNamedKey {
    std::string Name;
    int Mode = TARQUEL_CBC;
    std::uint8_t Key[TARQUEL_MAX_KEY] = {};
    std::size_t KeyLen = 0;
    std::uint8_t IV[kMaxKeyFileIV] = {};
    std::size_t IVLen = 0;
    bool HasIV = false;
    bool Public = false;
    std::vector<std::string> Roles;
    std::vector<const char*> RoleNames; // into Roles, for the C view
    tarquel_named_key View{};
    tarquel_ctx* Ctx = nullptr; // keyed on first use
    bool ChainLoaded = false;   // Ctx holds an IV

    TNamedKey() = default;
    TNamedKey(const TNamedKey&) = delete;
    TNamedKey& operator=(const TNamedKey&) = delete;
    ~TNamedKey();
};

/// Parses the text of a key file; throws EKeyError with the line number for
/// a bad line. The caller wipes the text.
std::vector<std::unique_ptr<TNamedKey>> ParseKeyText(std::string_view Text);

/// Reads a key file after checking its owner and permissions; throws
/// EFileError when it is refused or unreadable. The caller wipes the result.
std::string ReadKeyFile(const char* Path);

} // namespace tarquel::capi
