// TTarquelCore's own transforms, on the pair its PLeft/PRight designate. The
// component's operations inline the rounds instead (Rounds.h).
#include <Tarquel/TarquelCore.h>
#include <Tarquel/detail/Rounds.h>

namespace tarquel {

void TTarquelCore::Tarquel_Core_Block_Encrypt() noexcept {
    detail::encrypt_pair(*this, *PLeft, *PRight);
}

void TTarquelCore::Tarquel_Core_Block_Decrypt() noexcept {
    detail::decrypt_pair(*this, *PLeft, *PRight);
}

} // namespace tarquel
