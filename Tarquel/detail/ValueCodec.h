// One value from the IV, padded, raw or as printable text, in the caller's
// memory: what EncryptString / DecryptString give from a freshly loaded
// register, without a component, a copy or an allocation. The batches and
// the C interface's one-shot calls are made of these.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Tarquel/Batch.h>
#include <Tarquel/TarquelCore.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel::detail {

/// The length of the encryption of `Len` bytes: 0 for 0, else the padded
/// length, or its text's length.
std::size_t value_encrypted_length(std::size_t Len, bool Text) noexcept;
/// The ciphertext bytes of a `Len`-byte input (decoded when `Text`): the
/// room a decryption needs.
std::size_t value_ciphertext_length(std::size_t Len, bool Text) noexcept;

/// Encrypts the `Len` bytes at `In` into the value_encrypted_length(Len)
/// bytes at `Out` (which must not overlap `In`).
void encrypt_value(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, bool Text, const std::uint8_t* In,
                   std::size_t Len, std::uint8_t* Out) noexcept;

/// Decrypts the `Len` bytes at `In` into `Out` (room for
/// value_ciphertext_length(Len) bytes, not overlapping `In`); `OutLen`
/// receives the plaintext's length. A failure leaves `OutLen` 0 and no
/// plaintext in `Out`.
TValueStatus decrypt_value(const TTarquelCore& C, TCipherMode Mode, const TBlock& IV, bool Text, bool Strict,
                           const std::uint8_t* In, std::size_t Len, std::uint8_t* Out, std::size_t& OutLen) noexcept;

/// The checks of a decryption before its blocks: the ciphertext of the
/// `Len` bytes at `In` is placed at `Out` (decoded, or copied), and its
/// length returned in `CipherLen`; `Out` may be `In`. Ok, BadText, TooShort or
/// NotMultipleOf8; an empty input is Ok with length 0.
TValueStatus stage_ciphertext(bool Text, const std::uint8_t* In, std::size_t Len, std::uint8_t* Out,
                              std::size_t& CipherLen) noexcept;

/// The padding of `Len` decrypted bytes at `Data` (Len a positive multiple
/// of 8) under the strict rule or the component's own: the bytes to drop,
/// or 0 for bad padding (strict only).
std::size_t padding_to_drop(const std::uint8_t* Data, std::size_t Len, bool Strict) noexcept;

} // namespace tarquel::detail
