// TTarquel: a Blowfish encryption component with ECB, CBC, CFB and OFB
// chaining, for single blocks, its own data buffer, byte strings (raw or as
// printable text), files and streams, plus a CBC-MAC.
//
//   tarquel::TTarquel T(nullptr);
//   T.SetCipherMode(tarquel::CBC);
//   T.InitialiseString("my secret key");
//   T.LoadIVString("initvect");
//   std::string Text;
//   T.EncryptString("hello", Text);   // printable text
//
// The key, the chaining register and the modes live in the instance: one
// instance serves one caller at a time. Every failure raises one of the
// exceptions of TarquelErrors.h, never returns an error code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <Tarquel/Export.h>
#include <Tarquel/TarquelCore.h>

// <windows.h> makes EncryptFile and DecryptFile macros for its own
// functions (EncryptFileA/W); the members here keep their names.
#if defined(_WIN32) && defined(EncryptFile)
#undef EncryptFile
#endif
#if defined(_WIN32) && defined(DecryptFile)
#undef DecryptFile
#endif
#include <Tarquel/TarquelErrors.h>
#include <Tarquel/TarquelTypes.h>
#include <framework/Component.h>

namespace framework {
class TStream;
class TUntypedFile;
} // namespace framework

namespace tarquel {

namespace detail {
struct TTarquelAccess;
struct TCipherStreamState;
} // namespace detail

struct TFileJob;
struct TFileJobResult;

using framework::TComponent;
using framework::TStream;

/// The chunk in which files and streams pass through the data buffer.
inline constexpr std::size_t kChunkSize = 4096;
/// Size of the component's data buffer: one chunk plus one 8-byte padding
/// block, plus one spare byte.
inline constexpr std::size_t kBufferSize = kChunkSize + 8 + 1;
/// Largest length the buffer operations accept.
inline constexpr std::int32_t kMaxBufferLen = static_cast<std::int32_t>(kChunkSize + 8);

class TARQUEL_API TTarquel : public TComponent {
public:
    explicit TTarquel(TComponent* AOwner = nullptr);
    ~TTarquel() override;

    /// The class record (framework/Classes.h): published properties
    /// CipherMode and StringMode after TComponent's Name and Tag.
    static const framework::TComponentClass ClassInfo;

    // --- key and IV ------------------------------------------------------
    /// Loads a key of 1 to 56 bytes and runs the key schedule. EKeyError
    /// "Tarquel: Key must be between 1 and 56 bytes" otherwise, with the
    /// previous key left in force. The IV and chaining state are kept.
    void InitialiseString(std::string_view Key);
    /// Loads the first `Len` bytes of `Key` as the key. `Len` beyond the
    /// span raises EKeyError before anything changes.
    void InitialiseByte(std::span<const std::uint8_t> Key, std::int32_t Len);
    void InitialiseByte(std::span<const std::uint8_t> Key);
    /// Loads the chaining register: the IV's bytes are XOR-folded onto 8
    /// bytes (a shorter IV leaves the rest zero; an empty one is all zero).
    void LoadIVString(std::string_view IV);
    void LoadIVByte(std::span<const std::uint8_t> IV, std::int32_t Len);
    void LoadIVByte(std::span<const std::uint8_t> IV);
    /// Forgets key and IV; the tables are wiped.
    void Burn() noexcept;

    // --- single blocks -----------------------------------------------------
    /// One block through the current mode; `InBlock` may be `OutBlock`.
    void EncryptBlock(const TBlock& InBlock, TBlock& OutBlock);
    void DecryptBlock(const TBlock& InBlock, TBlock& OutBlock);

    // --- the data buffer and the CBC-MAC -----------------------------------
    /// Transforms the first `Len` bytes of the data buffer in place. `Len`
    /// must be a multiple of 8 from 8 to 4104 (EInputError otherwise).
    void EncryptBuffer(std::int32_t Len);
    void DecryptBuffer(std::int32_t Len);
    /// The component's data buffer, for filling before and reading after
    /// EncryptBuffer/DecryptBuffer.
    std::span<std::uint8_t, kBufferSize> Buffer() noexcept { return FBuffer; }
    /// The CBC-MAC: the chaining register after a CBC encryption, as 8
    /// bytes or as 16 capital hexadecimal digits. CBC mode only.
    void CBCMACBlock(TBlock& MAC);
    void CBCMACString(std::string& MAC);

    // --- printable text ----------------------------------------------------
    /// Bytes to the component's printable text (Base64 grouping, its own
    /// alphabet, no filler) and back. DecodeString raises EConvertError at
    /// a character outside the alphabet.
    std::string EncodeString(std::string Input) const;
    std::string DecodeString(std::string Input) const;

    // --- strings -------------------------------------------------------------
    /// Pads and encrypts a byte string; the result is printable text in
    /// smEncode and raw bytes in smNormal. `InString` may be `OutString`.
    void EncryptString(const std::string& InString, std::string& OutString);
    void DecryptString(const std::string& InString, std::string& OutString);
    std::string EncryptString(const std::string& InString);
    std::string DecryptString(const std::string& InString);

    // --- files and streams ---------------------------------------------------
    /// Encrypts or decrypts a whole file or stream in 4096-byte chunks.
    /// EFileError when the output is the input: the same file under any
    /// name or link, or the same stream object.
    void EncryptFile(const std::string& InputFile, const std::string& OutputFile);
    void DecryptFile(const std::string& InputFile, const std::string& OutputFile);
    void EncryptStream(TStream& InputStream, TStream& OutputStream);
    void DecryptStream(TStream& InputStream, TStream& OutputStream);
    /// Input of unknown length (a pipe, a terminal, a socket): reads
    /// `InputStream` from where it stands until its Read returns 0 and
    /// writes to `OutputStream` as it goes, neither measured nor moved.
    /// The bytes, the checks and the messages are those of EncryptFile and
    /// DecryptFile: an empty input encrypts to one block of padding; a
    /// stream that takes fewer bytes than it is given (a full device) raises
    /// EFileError "Tarquel: Error writing output file". The data goes
    /// through the incremental core of TEncryptor and TDecryptor (on the
    /// component's own key and chain, not through its data buffer), so
    /// decryption keeps only the last plaintext back until the input ends.
    /// framework::THandleStream reads and
    /// writes a file descriptor this way; framework::TNullStream takes the
    /// result of an operation wanted only for its CBC-MAC.
    void EncryptSequence(TStream& InputStream, TStream& OutputStream);
    void DecryptSequence(TStream& InputStream, TStream& OutputStream);

    // --- properties and version ----------------------------------------------
    TCipherMode GetCipherMode() const noexcept { return FCipherMode; }
    void SetCipherMode(TCipherMode Value) noexcept { FCipherMode = Value; }
    TStringMode GetStringMode() const noexcept { return FStringMode; }
    void SetStringMode(TStringMode Value) noexcept { FStringMode = Value; }
    /// With strict padding the decryption of strings, files and streams
    /// accepts only a final block that ends in a count p from 1 to 8
    /// repeated p times, and raises EInputError "Tarquel: Input not valid -
    /// bad padding" otherwise: a wrong key or a ciphertext cut short is then
    /// caught, but for about one case in 256. Off by default, which keeps the
    /// component's own rule (strings accept a count of 1 to 8 and otherwise
    /// drop one byte; files and streams drop the count without a range test).
    bool GetStrictPadding() const noexcept { return FStrictPadding; }
    void SetStrictPadding(bool Value) noexcept { FStrictPadding = Value; }
    /// "Tarquel 1.14b".
    static std::string GetVersion();

    // --- inspection ------------------------------------------------------------
    /// The chaining register (the IV as loaded, then the feedback).
    const TBlock& ChainRegister() const noexcept { return FIV; }
    bool KeyLoaded() const noexcept { return FKeyInit; }
    bool IVLoaded() const noexcept { return FIVInit; }
    /// Raises EKeyError "Tarquel: Key not set" when no key, or (outside ECB)
    /// "Tarquel: IV not set" when no IV, is loaded: what every data
    /// operation checks first.
    void CheckKeys() const;

private:
    friend struct detail::TTarquelAccess;
    // Encryptors and decryptors start from a copy of the key schedule.
    friend struct detail::TCipherStreamState;
    // The file job (FileJob.h) runs on the key, the chain and the buffer.
    friend TARQUEL_API TFileJobResult RunFileJob(TTarquel& T, const TFileJob& Job);
    // Batches start from a copy of it too.
    friend class TBatch;

    // The steps the operations are made of; tests reach them through
    // detail::TTarquelAccess.
    const TTarquelCore& Core() const noexcept { return *FCore; }
    /// Copies the initial pi tables into the core.
    TARQUEL_LOCAL void InitArray() noexcept;
    /// The Blowfish key schedule over the first `Len` bytes of `Key`
    /// (1 <= Len <= Key.size()).
    TARQUEL_LOCAL void Tarquel_Core_Key_Setup(std::span<const std::uint8_t> Key, std::int32_t Len) noexcept;
    /// The core's Block through the current chaining mode.
    TARQUEL_LOCAL void EncryptBlockMode() noexcept;
    TARQUEL_LOCAL void DecryptBlockMode() noexcept;
    /// The transform on the core's Block.
    TARQUEL_LOCAL void EncBlock() noexcept;
    TARQUEL_LOCAL void DecBlock() noexcept;
    /// `Count` whole blocks at `Data`, in place, through the current mode:
    /// the same bytes, and the same Block, FIV and FTemp afterwards, as one
    /// EncryptBlockMode/DecryptBlockMode step per block.
    TARQUEL_LOCAL void EncryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept;
    TARQUEL_LOCAL void DecryptBlocks(std::uint8_t* Data, std::size_t Count) noexcept;

    TARQUEL_LOCAL void LoadKey(std::span<const std::uint8_t> Key);
    TARQUEL_LOCAL void CryptFile(const std::string& InputFile, const std::string& OutputFile, bool Encrypt);
    /// The whole of `In` into `Out` in large pieces, as chunk by chunk
    /// through the data buffer; `EmptyOutput` when `Out` is an existing file
    /// opened as it is, to be emptied first. `Job`, when given, has its
    /// cancel hook and progress called between pieces. Returns the bytes
    /// read and the bytes written.
    TARQUEL_LOCAL std::pair<std::uint64_t, std::uint64_t> PipeFile(framework::TUntypedFile& In,
                                                                   framework::TUntypedFile& Out, bool Encrypt,
                                                                   bool EmptyOutput, const TFileJob* Job);

    std::unique_ptr<TTarquelCore> FCore;
    bool FKeyInit = false;
    bool FIVInit = false;
    TBlock FIV{};
    TBlock FTemp{};
    std::array<std::uint8_t, kBufferSize> FBuffer{};
    std::uint8_t* FBufferPtr = nullptr;
    TCipherMode FCipherMode = ECB;
    TStringMode FStringMode = smEncode;
    bool FStrictPadding = false;
};

} // namespace tarquel

// Incremental encryption and decryption from a component's key and chain.
#include <Tarquel/CipherStream.h>
