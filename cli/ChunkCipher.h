// Encryption and decryption of a byte stream of unknown length (a pipe, a
// terminal) through the component's data buffer, chunk by chunk, in the
// same format and with the same checks as TTarquel::EncryptFile and
// DecryptFile: the same bytes come out whatever the input is.
#pragma once

#include <atomic>
#include <cstdint>

#include <Tarquel/Tarquel.h>

namespace tarquel::cli {

/// Where the result goes: a file descriptor, or nowhere (-1), as for the
/// CBC-MAC. `Done` counts the input bytes consumed, for a progress line.
struct ChunkTarget {
    int Fd = -1;
    std::atomic<std::uint64_t>* Done = nullptr;
};

/// Encrypts everything `InFd` delivers, with the padding block added once
/// at the end. Raises what the component raises; a refused write raises
/// EFileError "Tarquel: Error writing output file" carrying the system's
/// error code, a refused read EInOutError with the system's message.
void EncryptChunks(TTarquel& T, int InFd, ChunkTarget Out);

/// Decrypts everything `InFd` delivers and drops the padding. Reads one
/// chunk ahead to know which chunk is the last. Raises EInputError for a
/// length that is not a multiple of 8 or a padding longer than the last
/// chunk; chunks before such a fault are already written.
void DecryptChunks(TTarquel& T, int InFd, ChunkTarget Out);

} // namespace tarquel::cli
