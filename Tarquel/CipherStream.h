// Data that arrives in pieces: an encryptor and a decryptor that take the
// pieces as they come and finish at the end, in the file and stream format.
//
//   tarquel::TEncryptor E(T);                  // T's key, mode and IV
//   for (auto Piece : Pieces) Send(E.Update(Piece));
//   Send(E.Finish());
//
// The output is the bytes of EncryptFile/EncryptSequence for the same data,
// however it is split; a decryptor gives back what DecryptFile gives.
// Decryption keeps the last plaintext back until Finish, where the padding
// is checked (strict rule) or taken as it is (the component's own rule):
// a wrong key or a cut input then raises EInputError at Finish, after the
// pieces before the end were already given out.
//
// Each object works on its own copy of the key schedule and of the
// chaining register: the component it was made from is left as it was.
// The copy is wiped when the object goes or finishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <Tarquel/Export.h>
#include <Tarquel/TarquelErrors.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel {

class TTarquel;

namespace detail {
struct TCipherStreamState;
}

/// What the encryptor and the decryptor share.
class TARQUEL_API TCipherStream {
public:
    TCipherStream(TCipherStream&& Other) noexcept;
    TCipherStream& operator=(TCipherStream&& Other) noexcept;
    TCipherStream(const TCipherStream&) = delete;
    TCipherStream& operator=(const TCipherStream&) = delete;
    ~TCipherStream();

    /// Room that Update needs for `Len` more input bytes: at most Len plus
    /// the bytes held from earlier pieces (7 on encryption, 263 on
    /// decryption).
    std::size_t UpdateSize(std::size_t Len) const;
    /// Takes the next piece of the data and writes what can be given out so
    /// far to `Out`, returning the count. `Out` may be the same storage as
    /// `In`. EInputError "Tarquel: Output buffer too small" when `Out` is
    /// smaller than UpdateSize(In.size()), nothing taken then.
    std::size_t Update(std::span<const std::uint8_t> In, std::span<std::uint8_t> Out);
    /// The same, the output returned.
    std::vector<std::uint8_t> Update(std::span<const std::uint8_t> In);

    /// Room that Finish needs: 8 on encryption, the bytes held back on
    /// decryption.
    std::size_t FinishSize() const;
    /// Ends the data and writes the rest of the output: the padded last
    /// block, or the plaintext held back less the padding. EInputError
    /// "Tarquel: Input not valid - length not a multiple of 8" or
    /// "Tarquel: Input not valid - bad padding" on decryption, with nothing
    /// written. The object is finished afterwards, whatever the outcome.
    std::size_t Finish(std::span<std::uint8_t> Out);
    std::vector<std::uint8_t> Finish();

    /// True once Finish was called (or the object was moved from): Update
    /// and Finish then raise EInputError "Tarquel: Data already finished".
    bool Finished() const noexcept;
    /// The chaining register: after Finish, the one the whole-data
    /// operation leaves in the component.
    const TBlock& ChainRegister() const;
    TCipherMode CipherMode() const;

protected:
    TCipherStream(const TTarquel& T, bool Encrypt, bool Strict);
    TCipherStream(std::span<const std::uint8_t> Key, TCipherMode Mode, std::optional<std::span<const std::uint8_t>> IV,
                  bool Encrypt, bool Strict);

private:
    detail::TCipherStreamState& Live() const;

    std::unique_ptr<detail::TCipherStreamState> FState;
};

/// Encrypts data given in pieces.
class TARQUEL_API TEncryptor : public TCipherStream {
public:
    /// With the key, cipher mode and chaining register of `T` (EKeyError
    /// "Tarquel: Key not set" or "Tarquel: IV not set" as its operations).
    explicit TEncryptor(const TTarquel& T);
    /// With a key of 1 to 56 bytes, a mode and an IV (folded onto 8 bytes as
    /// LoadIVByte does; none is allowed in ECB only).
    TEncryptor(std::span<const std::uint8_t> Key, TCipherMode Mode,
               std::optional<std::span<const std::uint8_t>> IV = std::nullopt);
};

/// Decrypts data given in pieces.
class TARQUEL_API TDecryptor : public TCipherStream {
public:
    /// With the key, mode, chaining register and padding rule of `T`.
    explicit TDecryptor(const TTarquel& T);
    /// With a key, a mode, an IV and the padding rule: strict (the default)
    /// or the component's own.
    TDecryptor(std::span<const std::uint8_t> Key, TCipherMode Mode,
               std::optional<std::span<const std::uint8_t>> IV = std::nullopt, bool Strict = true);
};

} // namespace tarquel
