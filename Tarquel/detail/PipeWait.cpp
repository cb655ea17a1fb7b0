// Pipe waits on the framework's system layer.
#include <Tarquel/detail/PipeWait.h>

#include <cerrno>

#include <Tarquel/TarquelErrors.h>
#include <Tarquel/detail/JobStep.h>
#include <framework/SystemFiles.h>

namespace tarquel::detail {

namespace {

namespace sys = framework::sys;

// Short enough that a cancel is felt at once, long enough to cost nothing.
constexpr int kStepMs = 100;

[[noreturn]] void RaiseOpen(bool Write, int Code) {
    if (Write) throw EFileError(msg::CannotOpenOutput, Code);
    throw EFileError(msg::InputFileNotFound, Code);
}

} // namespace

int OpenPipeWhenJoined(const std::string& Path, bool Write, const TFileJob& Job) {
    sys::FileInfo Info;
    if (Path.empty() || Path.find('\0') != std::string::npos || !sys::Stat(Path, Info) || !Info.Pipe) return -1;
    int Fd = sys::OpenPipeNow(Path, Write);
    // For writing, the open itself fails until a reader has come.
    while (Fd < 0 && Write && errno == ENXIO) {
        AskCancel(Job);
        sys::Pause(kStepMs);
        Fd = sys::OpenPipeNow(Path, Write);
    }
    if (Fd < 0) RaiseOpen(Write, errno);
    try {
        // For reading, the open succeeds at once: wait for a writer's data
        // (or its going) here, before the output is touched.
        if (!Write) WaitForPipe(Fd, false, Job);
        if (!sys::SetBlocking(Fd)) RaiseOpen(Write, errno);
    } catch (...) {
        sys::Close(Fd);
        throw;
    }
    return Fd;
}

void WaitForPipe(int Fd, bool Write, const TFileJob& Job) {
    while (sys::WaitReady(Fd, Write, kStepMs) == 0) AskCancel(Job);
}

} // namespace tarquel::detail
