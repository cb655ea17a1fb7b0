// Internal helpers of the framework's file layer: whole transfers on a file
// descriptor and the input/output exception built from an errno value.
#pragma once

#include <cstdint>
#include <string>

namespace framework {

/// The operating system's message for `Code` (an errno value).
std::string SysErrorMessage(int Code);
/// Raises EInOutError with the operating system's message for `Code`.
[[noreturn]] void RaiseOSError(int Code);
/// Raises EInOutError for the current errno.
[[noreturn]] void RaiseLastOSError();

/// Reads until `Count` bytes are in `Buffer` or the input ends, carrying on
/// after partial reads and interruptions; returns the count read. Any other
/// failure raises EInOutError.
std::int64_t ReadFully(int Fd, std::uint8_t* Buffer, std::int64_t Count);

/// Writes `Count` bytes, carrying on after partial writes and interruptions;
/// returns the count written. A device without room (ENOSPC, EDQUOT, EFBIG)
/// ends the transfer early with the count written so far; any other failure
/// raises EInOutError.
std::int64_t WriteFully(int Fd, const std::uint8_t* Buffer, std::int64_t Count);

} // namespace framework
