#include "Output.h"

#include <cerrno>
#include <optional>

#include <Tarquel/Tarquel.h>

#include "Cleanup.h"
#include "System.h"

namespace tarquel::cli {

namespace {

[[noreturn]] void RaiseOpen(int Code) {
    throw EFileError(msg::CannotOpenOutput, Code);
}

[[noreturn]] void RaiseWrite(int Code) {
    throw EFileError(msg::WriteFileError, Code);
}

} // namespace

OutputFile::OutputFile(const std::string& Path) : FTarget(Path) {
    if (Path == "-") {
        FFd = sys::kStdout;
        FTarget.clear();
        return;
    }
    if (Path.empty() || Path.find('\0') != std::string::npos) RaiseOpen(ENOENT);
    // A descriptor the process holds (/dev/stdout): written through, since
    // the file behind it may be shared with others (a shell's group, a log
    // opened for appending).
    if (const int Fd = sys::DescriptorNamed(Path); Fd >= 0) {
        FFd = Fd;
        return;
    }
    sys::FileInfo Old;
    const bool Exists = sys::Stat(Path, Old);
    if (Exists && !Old.Regular()) {
        // A terminal, a pipe or a device: nothing to replace.
        FFd = sys::OpenWrite(Path);
        if (FFd < 0) RaiseOpen(errno);
        FOwned = true;
        return;
    }
    // A link to a regular file: the file it leads to is replaced, the link
    // stays; a link that leads nowhere yet: the file is created at its end.
    if (Exists)
        FTarget = sys::ResolveLinks(Path);
    else if (const std::optional<std::string> End = sys::DanglingLinkTarget(Path))
        FTarget = *End;
    std::string Base = sys::NameOf(FTarget);
    if (Base.size() > 200) Base.resize(200);
    std::string Temp = sys::FolderOf(FTarget) + "/." + Base + ".tarquel-XXXXXX";

    const InterruptsHeld Held;
    // The replacement keeps the old file's permission bits (and, where
    // allowed, its owner).
    FFd = sys::CreateTemporary(Temp, Exists ? &Old : nullptr);
    if (FFd < 0) RaiseOpen(errno);
    FOwned = true;
    FTemp = Temp;
    RemoveOnInterrupt(FTemp);
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    const InterruptsHeld Held;
    if (FOwned && FFd >= 0) sys::Close(FFd);
    FFd = -1;
    FOwned = false;
    if (!FTemp.empty()) {
        sys::Remove(FTemp);
        FTemp.clear();
        RemoveOnInterrupt({});
    }
}

void OutputFile::Commit() {
    if (!FOwned) return;
    if (FTemp.empty()) {
        const int Fd = FFd;
        FFd = -1;
        FOwned = false;
        if (!sys::Close(Fd)) RaiseWrite(errno);
        return;
    }
    // On disk before it takes the old file's place: a crash leaves one or
    // the other, never a file cut short.
    if (!sys::Sync(FFd)) RaiseWrite(errno);
    const int Fd = FFd;
    FFd = -1;
    FOwned = false;
    if (!sys::Close(Fd)) RaiseWrite(errno);
    {
        const InterruptsHeld Held;
        if (!sys::Replace(FTemp, FTarget)) RaiseWrite(errno);
        FTemp.clear();
        RemoveOnInterrupt({});
    }
    // The rename itself on disk.
    sys::SyncFolder(sys::FolderOf(FTarget));
}

} // namespace tarquel::cli
