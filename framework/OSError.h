// Internal helpers of the framework's file layer: the input/output exception
// built from an errno value.
#pragma once

#include <cstdint>
#include <string>

namespace framework {

/// Raises EInOutError with the operating system's message for `Code`.
[[noreturn]] void RaiseOSError(int Code);
/// Raises EInOutError for the current errno.
[[noreturn]] void RaiseLastOSError();

} // namespace framework
