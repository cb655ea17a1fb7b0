// The other Blowfish implementations measured beside Tarquel (OpenSSL's
// libcrypto, libgcrypt and nettle), behind one small interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Tarquel/TarquelTypes.h>

namespace bench {

class TPeer {
public:
    virtual ~TPeer() = default;
    /// Runs the peer's key schedule for every mode.
    virtual void SetKey(const std::uint8_t* Key, std::size_t Len) = 0;
    /// Runs the key schedule once, as a single cipher context needs it.
    virtual void SetKeyOnce(const std::uint8_t* Key, std::size_t Len) { SetKey(Key, Len); }
    /// Loads the chaining register of every mode.
    virtual void SetIV(const std::uint8_t* IV) = 0;
    /// Whole blocks in place through `Mode`; the chain runs on across calls.
    virtual void Crypt(tarquel::TCipherMode Mode, bool Encrypt, std::uint8_t* Data, std::size_t Len) = 0;
};

/// "openssl", "gcrypt" or "nettle".
std::unique_ptr<TPeer> MakePeer(const std::string& Name);
const std::vector<std::string>& PeerNames();
/// The peers' library versions, for the report.
std::string PeerVersions();

} // namespace bench
