// Waits on pipes in short steps, with the file job's cancel hook asked
// between them: a named pipe whose other end never comes, or an idle one,
// cannot hold a job past a cancel.
#pragma once

#include <string>

#include <Tarquel/FileJob.h>

namespace tarquel::detail {

/// The named pipe `Path` opened for reading or writing once its other end
/// has come (for reading: once a writer has written or gone), blocking
/// again; -1 when `Path` is no named pipe, for the caller to open as any
/// other file. ECancelled when the hook says so while waiting; EFileError
/// "Tarquel: Input file not found" or "Tarquel: Could not open output
/// file" when it cannot be opened.
int OpenPipeWhenJoined(const std::string& Path, bool Write, const TFileJob& Job);

/// Returns once `Fd` can be read (`Write` false) or written without
/// waiting, or a read or write would fail at once; ECancelled when the
/// hook says so meanwhile.
void WaitForPipe(int Fd, bool Write, const TFileJob& Job);

} // namespace tarquel::detail
