// Exception classes raised by the TTarquel component, and the text of every
// message it raises with them. The texts are part of the interface: callers
// and tests compare them exactly.
#pragma once

#include <Tarquel/Export.h>
#include <framework/Exceptions.h>

namespace tarquel {

using framework::EConvertError;
using framework::EInOutError;
using framework::Exception;

/// Key or IV missing or of a bad length; CBC-MAC asked for outside CBC.
class TARQUEL_API EKeyError : public Exception {
public:
    using Exception::Exception;
};

/// A file could not be opened, created or written.
class TARQUEL_API EFileError : public Exception {
public:
    using Exception::Exception;
};

/// Input data that cannot be a ciphertext of this component.
class TARQUEL_API EInputError : public Exception {
public:
    using Exception::Exception;
};

/// The messages, by the exception class that carries them.
namespace msg {

// EKeyError
inline constexpr const char* KeyNotSet = "Tarquel: Key not set";
inline constexpr const char* IVNotSet = "Tarquel: IV not set";
inline constexpr const char* KeyLength = "Tarquel: Key must be between 1 and 56 bytes";
inline constexpr const char* KeyExceedsBytes = "Tarquel: Key length exceeds the bytes given";
inline constexpr const char* IVExceedsBytes = "Tarquel: IV length exceeds the bytes given";
inline constexpr const char* MacNeedsCBC = "Tarquel: Mode must be CBC for CBCMAC";

// EKeyError: a bad line of a key file, as KeyFileLine, the line number,
// " - " and one of the reasons below; a line's content is never shown.
inline constexpr const char* KeyFileLine = "Tarquel: Key file line ";
inline constexpr const char* KeyFileFields = "expected NAME MODE KEYHEX IVHEX ROLES";
inline constexpr const char* KeyFileName = "bad key name";
inline constexpr const char* KeyFileMode = "unknown cipher mode";
inline constexpr const char* KeyFileKeyHex = "bad key hex";
inline constexpr const char* KeyFileKeyLength = "key must be between 1 and 56 bytes";
inline constexpr const char* KeyFileIVHex = "bad IV hex";
inline constexpr const char* KeyFileIVMissing = "IV needed outside ECB";
inline constexpr const char* KeyFileRoles = "bad role list";
inline constexpr const char* KeyFileDuplicate = "key name defined twice";

// EFileError
inline constexpr const char* InputFileNotFound = "Tarquel: Input file not found";
inline constexpr const char* CannotOpenOutput = "Tarquel: Could not open output file";
inline constexpr const char* SameFile = "Tarquel: Input and output file are the same";
inline constexpr const char* WriteFileError = "Tarquel: Error writing output file";
inline constexpr const char* SameStream = "Tarquel: Input and output stream are the same";
inline constexpr const char* ReadStreamError = "Tarquel: Error reading input stream";
inline constexpr const char* WriteStreamError = "Tarquel: Error writing output stream";

// EFileError: named-key files (NAME MODE KEYHEX IVHEX ROLES per line)
inline constexpr const char* KeyFileNotReadable = "Tarquel: Key file could not be read";
inline constexpr const char* KeyFileNotRegular = "Tarquel: Key file refused - not a regular file";
inline constexpr const char* KeyFileNotOwned = "Tarquel: Key file refused - not owned by the user reading it";
inline constexpr const char* KeyFileOpenToOthers = "Tarquel: Key file refused - group or other users have access";
inline constexpr const char* KeyFileTooLarge = "Tarquel: Key file refused - larger than 1 MiB";
inline constexpr const char* KeyFileUnsupported = "Tarquel: Key file refused - no owner check on this system";

// EInputError
inline constexpr const char* BufferLength = "Tarquel: Buffer length must be a multiple of 8 from 8 to 4104";
inline constexpr const char* TooShort = "Tarquel: Input not valid - too short";
inline constexpr const char* NotMultipleOf8 = "Tarquel: Input not valid - length not a multiple of 8";
inline constexpr const char* BadPadding = "Tarquel: Input not valid - bad padding";
inline constexpr const char* OutputTooSmall = "Tarquel: Output buffer too small";
inline constexpr const char* AlreadyFinished = "Tarquel: Data already finished";
inline constexpr const char* BadOffsets = "Tarquel: Input not valid - bad value offsets";
inline constexpr const char* OutputOverlapsInput = "Tarquel: Output overlaps the input";

// EConvertError
inline constexpr const char* BadBase64 = "Tarquel: Error converting from Base64 - invalid character";

} // namespace msg

} // namespace tarquel
