// Byte streams: the abstract TStream and the streams built on it.
//
//   framework::TMemoryStream In, Out;
//   In.Write(Data, Len);
//   T.EncryptStream(In, Out);       // any TStream: memory, file, std stream
//
// Sizes, positions and counts are 64-bit. A stream that cannot do what is
// asked raises an exception; Read and Write return the number of bytes moved.
#pragma once

#include <framework/Export.h>

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include <framework/Exceptions.h>
#include <framework/Object.h>

namespace framework {

/// Where a Seek offset is counted from.
enum class TSeekOrigin : std::uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };
inline constexpr TSeekOrigin soBeginning = TSeekOrigin::soBeginning;
inline constexpr TSeekOrigin soCurrent = TSeekOrigin::soCurrent;
inline constexpr TSeekOrigin soEnd = TSeekOrigin::soEnd;

/// A stream could not be read, written or positioned.
class FRAMEWORK_API EStreamError : public Exception {
public:
    using Exception::Exception;
};

/// A file stream could not create its file.
class FRAMEWORK_API EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

/// A file stream could not open its file.
class FRAMEWORK_API EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

/// A sequence of bytes with a current position.
class FRAMEWORK_API TStream : public TObject {
public:
    /// Moves up to `Count` bytes from the current position into `Buffer` and
    /// returns the number moved; fewer than `Count` only at the end.
    virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
    /// Writes `Count` bytes from `Buffer` at the current position and returns
    /// the number written.
    virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
    /// Sets the position to `Offset` counted from `Origin`; returns the new
    /// position counted from the beginning.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    /// The length in bytes. The default measures it by seeking to the end
    /// and back.
    virtual std::int64_t Size();
    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }
};

/// A stream held in memory; it grows as it is written.
class FRAMEWORK_API TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    /// A stream holding a copy of `Data`, positioned at its start.
    explicit TMemoryStream(std::span<const std::uint8_t> Data) : FData(Data.begin(), Data.end()) {}

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return Length(); }

    /// Cuts or extends (with zeros) the content; the position stays unless
    /// it would lie beyond the new end.
    void SetSize(std::int64_t NewSize);
    void Clear() noexcept;
    std::span<const std::uint8_t> Memory() const noexcept { return FData; }

private:
    std::int64_t Length() const noexcept { return static_cast<std::int64_t>(FData.size()); }

    std::vector<std::uint8_t> FData;
    std::int64_t FPosition = 0;
};

/// A stream over an open POSIX file descriptor, which it does not own.
/// Read and Write carry on after partial transfers (pipes, terminals) until
/// the count is moved or the input ends; an error of the operating system
/// raises EInOutError with its message.
class FRAMEWORK_API THandleStream : public TStream {
public:
    explicit THandleStream(int AHandle) noexcept : FHandle(AHandle) {}

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    int Handle() const noexcept { return FHandle; }

protected:
    int FHandle;
};

/// A stream that takes every byte written to it and keeps none: for an
/// operation whose result is its side effect (a CBC-MAC). Reads find it
/// empty; its size and position stay 0.
class FRAMEWORK_API TNullStream : public TStream {
public:
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
};

/// Open modes of TFileStream.
inline constexpr std::uint16_t fmCreate = 0xFFFF; ///< create or empty, then read and write
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;

/// A stream over a file it opens by name and closes when destroyed.
/// EFOpenError or EFCreateError, with the operating system's message, when
/// the file cannot be opened or created.
class FRAMEWORK_API TFileStream : public THandleStream {
public:
    TFileStream(const std::string& FileName, std::uint16_t Mode);
    ~TFileStream() override;
    const std::string& FileName() const noexcept { return FFileName; }

private:
    std::string FFileName;
};

/// Presents a C++ stream as a TStream, for reading (std::istream), writing
/// (std::ostream) or both (std::iostream). The C++ stream stays the
/// caller's and must outlive the adapter. Its stream buffer is used
/// directly; a stream buffer that throws lets its exception through, and
/// one that cannot seek raises EStreamError.
class FRAMEWORK_API TStdStream : public TStream {
public:
    explicit TStdStream(std::istream& In);
    explicit TStdStream(std::ostream& Out);
    explicit TStdStream(std::iostream& InOut);

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

private:
    std::streambuf* FBuf;
    bool FCanRead;
    bool FCanWrite;
};

} // namespace framework
