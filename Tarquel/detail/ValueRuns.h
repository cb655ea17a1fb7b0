// The blocks of one value through the chaining mode from a given register,
// which is left as it was: the engine of values that each start from the
// IV (batches, one-shot calls). The bytes are those of the component's
// runs from the same register.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel::detail {

/// `Count` whole blocks at `Data`, in place, from the register `IV`.
void value_encrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                   std::size_t Count) noexcept;
void value_decrypt(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, std::uint8_t* Data,
                   std::size_t Count) noexcept;

} // namespace tarquel::detail
