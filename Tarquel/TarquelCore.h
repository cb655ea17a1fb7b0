// TTarquelCore: the key-dependent state of the Blowfish cipher and its
// 16-round transform.
#pragma once

#include <Tarquel/Export.h>
#include <Tarquel/TarquelTypes.h>
#include <framework/Object.h>

namespace tarquel {

/// Holds the P-array, the four S-boxes and the working block of one
/// TTarquel component. The tables are filled by the component's key setup;
/// a new core is all zero.
class TARQUEL_API TTarquelCore : public framework::TObject {
public:
    PArray P{};
    SArray S1{};
    SArray S2{};
    SArray S3{};
    SArray S4{};
    /// The working block every block operation passes through.
    TBlock Block{};
    /// The pair of words that the next transform reads and overwrites.
    PDoublWord PLeft = nullptr;
    PDoublWord PRight = nullptr;

    /// Encrypts the words at PLeft/PRight in place (the halves swap on output).
    void Tarquel_Core_Block_Encrypt() noexcept;
    /// Inverse of Tarquel_Core_Block_Encrypt under the same tables.
    void Tarquel_Core_Block_Decrypt() noexcept;
};

} // namespace tarquel
