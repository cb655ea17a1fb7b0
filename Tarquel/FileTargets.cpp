// The two ends of a file operation on the framework's system layer.
#include <Tarquel/FileTargets.h>

#include <cerrno>

#include <Tarquel/TarquelErrors.h>
#include <framework/SystemFiles.h>

namespace tarquel {

namespace {

namespace sys = framework::sys;

bool HasNul(const std::string& S) {
    return S.find('\0') != std::string::npos;
}

// Files that store data: a terminal or pipe may well serve as two ends.
bool Stores(const sys::FileInfo& F) {
    return F.Regular() || F.BlockDevice;
}

// Refuses an output that is the input or a guarded file.
void RefuseFile(const TOutputRules& Rules, const sys::FileInfo& Out) {
    if (!Stores(Out)) return;
    // Writing over the input while reading it would destroy it.
    if (Rules.Input) {
        sys::FileInfo In;
        if (sys::Stat(Rules.Input->Fd(), In) && Stores(In) && In.SameFile(Out)) throw EFileError(msg::SameFile);
    }
    for (const std::string& Name : Rules.Guarded) {
        sys::FileInfo G;
        if (!HasNul(Name) && sys::Stat(Name, G) && G.SameFile(Out)) throw EFileError(msg::GuardedOutput);
    }
}

[[noreturn]] void RaiseOpen(int Code) {
    throw EFileError(msg::CannotOpenOutput, Code);
}

[[noreturn]] void RaiseWrite(int Code) {
    throw EFileError(msg::WriteFileError, Code);
}

} // namespace

// --- TInputFile ----------------------------------------------------------------

TInputFile::TInputFile(const std::string& Path) : FName(Path) {
    // A name is a counted string; the system's calls would cut it at a NUL.
    if (Path.empty() || HasNul(Path)) throw EFileError(msg::InputFileNotFound, ENOENT);
    FFd = sys::OpenRead(Path);
    if (FFd < 0) throw EFileError(msg::InputFileNotFound, errno);
    FOwned = true;
    sys::FileInfo St;
    const int Reason = !sys::Stat(FFd, St) ? errno : St.Directory() ? EISDIR : 0;
    if (Reason != 0) {
        sys::Close(FFd);
        throw EFileError(msg::InputFileNotFound, Reason);
    }
    FRegular = St.Regular();
    FSize = St.Size;
    FAhead = St.Size;
}

TInputFile::TInputFile(int Fd, std::string Name) : FFd(Fd), FName(std::move(Name)) {
    sys::FileInfo St;
    if (!sys::Stat(Fd, St)) throw EFileError(msg::InputFileNotFound, errno);
    if (St.Directory()) throw EFileError(msg::InputFileNotFound, EISDIR);
    FRegular = St.Regular();
    FSize = St.Size;
    // Standard input may have been read in part before it came here.
    const std::int64_t At = FRegular ? sys::Position(Fd) : 0;
    FAhead = At > 0 && static_cast<std::uint64_t>(At) <= FSize ? FSize - static_cast<std::uint64_t>(At) : FSize;
}

TInputFile::~TInputFile() {
    if (FOwned) sys::Close(FFd);
}

bool TInputFile::SameFileAs(const std::string& Path) const {
    return !HasNul(Path) && sys::SameFile(FFd, Path);
}

bool TInputFile::SameFileAs(int Fd) const {
    sys::FileInfo Mine;
    sys::FileInfo Other;
    return sys::Stat(FFd, Mine) && sys::Stat(Fd, Other) && Stores(Mine) && Mine.SameFile(Other);
}

void TInputFile::CheckUnchanged(std::uint64_t BytesRead) const {
    if (!FRegular) return;
    sys::FileInfo Now;
    const std::uint64_t NowSize = sys::Stat(FFd, Now) ? Now.Size : FSize;
    if (NowSize != FSize || BytesRead != FAhead) throw EFileError(msg::InputChanged);
}

// --- TOutputTarget -------------------------------------------------------------

TOutputTarget::TOutputTarget(const std::string& Path, TOutputRules Rules) : FRules(std::move(Rules)), FTarget(Path) {
    if (Path.empty() || HasNul(Path)) RaiseOpen(ENOENT);
    // A descriptor the process holds under a name of its own: written
    // through, at the place where it stands.
    if (const std::optional<int> Held = sys::DescriptorName(Path)) {
        FFd = sys::Duplicate(*Held);
        if (FFd < 0) RaiseOpen(errno);
        FOwned = true;
        Refuse(FFd);
        return;
    }
    sys::FileInfo Old;
    const bool Exists = sys::Stat(Path, Old);
    if (Exists && Old.Directory()) RaiseOpen(EISDIR);
    if (Exists && !Old.Regular()) {
        // A terminal, a pipe or a device: nothing to replace.
        FFd = sys::OpenWrite(Path);
        if (FFd < 0) RaiseOpen(errno);
        FOwned = true;
        Refuse(FFd);
        return;
    }
    if (Exists) {
        RefuseFile(FRules, Old);
        // A link to a regular file: the file it leads to is replaced, the
        // link stays.
        FTarget = sys::ResolveLinks(Path);
    } else if (const std::optional<std::string> Dangling = sys::DanglingTarget(Path)) {
        // A link to nothing yet: what it leads to is created.
        FTarget = *Dangling;
    }
    // A short name beside the target, whatever the target's length.
    std::string Base = sys::NameOf(FTarget);
    if (Base.size() > 200) Base.resize(200);
    std::string Temp = sys::FolderOf(FTarget) + "/." + Base + ".tarquel-XXXXXX";
    // The replacement keeps the old file's permission bits (and, where
    // allowed, its owner).
    FFd = sys::CreateTemporary(Temp, Exists ? &Old : nullptr);
    if (FFd < 0) RaiseOpen(errno);
    FOwned = true;
    FTemp = Temp;
    Named(FTemp);
}

TOutputTarget::TOutputTarget(int Fd, TOutputRules Rules) : FRules(std::move(Rules)), FFd(Fd) {
    sys::FileInfo St;
    if (!sys::Stat(Fd, St)) RaiseOpen(errno);
    RefuseFile(FRules, St);
}

TOutputTarget::~TOutputTarget() {
    Discard();
}

void TOutputTarget::Refuse(int Fd) {
    sys::FileInfo St;
    if (!sys::Stat(Fd, St)) {
        const int Code = errno;
        Discard();
        RaiseOpen(Code);
    }
    try {
        RefuseFile(FRules, St);
    } catch (...) {
        Discard();
        throw;
    }
}

void TOutputTarget::Named(const std::string& Temp) const noexcept {
    if (!FRules.TemporaryNamed) return;
    try {
        FRules.TemporaryNamed(Temp);
    } catch (...) {
        // Whoever watches the name cannot stop the work.
    }
}

void TOutputTarget::Write(const void* Data, std::size_t Len) {
    if (FFd < 0) RaiseWrite(EBADF);
    try {
        const auto Count = static_cast<std::int64_t>(Len);
        if (sys::WriteAll(FFd, static_cast<const std::uint8_t*>(Data), Count) != Count) RaiseWrite(errno);
    } catch (const framework::EInOutError& E) {
        RaiseWrite(E.ErrorCode());
    }
}

void TOutputTarget::Discard() noexcept {
    if (FOwned && FFd >= 0) sys::Close(FFd);
    FFd = -1;
    FOwned = false;
    if (!FTemp.empty()) {
        sys::Remove(FTemp);
        FTemp.clear();
        Named({});
    }
}

void TOutputTarget::Commit() {
    const int Fd = FFd;
    const bool Owned = FOwned;
    FFd = -1;
    FOwned = false;
    if (FTemp.empty()) {
        if (Owned && !sys::Close(Fd)) RaiseWrite(errno);
        return;
    }
    // On disk before it takes the old file's place: a crash leaves one or
    // the other, never a file cut short.
    const bool Synced = sys::Sync(Fd);
    const int SyncError = errno;
    const bool Closed = sys::Close(Fd);
    const int CloseError = errno;
    if (!Synced || !Closed) {
        Discard();
        RaiseWrite(!Synced ? SyncError : CloseError);
    }
    if (!sys::Replace(FTemp, FTarget)) {
        const int Code = errno;
        Discard();
        RaiseWrite(Code);
    }
    FTemp.clear();
    Named({});
    // The rename itself on disk.
    sys::SyncFolder(sys::FolderOf(FTarget));
}

} // namespace tarquel
