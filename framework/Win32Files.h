// Internal helpers of the framework's file layer on Windows: UTF-8 paths
// handed to the wide-character calls, Windows error codes carried as errno
// values (so that codes and messages are those of the POSIX build), and the
// handles behind C runtime descriptors.
#pragma once

#include <cstdint>
#include <string>

namespace framework::win32 {

/// The UTF-16 form of the UTF-8 path `Path`; EInOutError (EINVAL) when it
/// is not valid UTF-8.
std::wstring WidePath(const std::string& Path);
/// WidePath for the calls that report through errno: false with errno
/// ENOENT for an empty path, EINVAL for one that is not valid UTF-8.
bool TryWidePath(const std::string& Path, std::wstring& Out) noexcept;

/// The errno value closest to the Windows error `Code` (GetLastError).
int ErrnoFromWin32(unsigned long Code);

/// The Windows handle behind the descriptor `Fd`; EInOutError (EBADF) when
/// there is none.
void* OsHandle(int Fd);

/// True when the descriptor `Fd` is a file on a disk (not a pipe, console
/// or device).
bool IsDiskFile(int Fd);

} // namespace framework::win32
