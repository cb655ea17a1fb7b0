/*
 * Runs the 16-round transform in place on the words PLeft and PRight point to, using the core's
 * tables.
 */
#include "TarquelCore.h"

#include "Rounds.h"

namespace tarquel {

void TTarquelCore::Tarquel_Core_Block_Encrypt() noexcept {
    detail::encrypt_pair(*this, *PLeft, *PRight);
}

void TTarquelCore::Tarquel_Core_Block_Decrypt() noexcept {
    detail::decrypt_pair(*this, *PLeft, *PRight);
}

} // namespace tarquel
