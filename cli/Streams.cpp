/*
 * Wraps the library's TInputFile and TOutputTarget as the tool's input and output, turning the
 * component's exceptions into errors that name the file as messages show it. Reads go through the
 * descriptor with ReadFull. Writes go straight to standard output when OUT is "-", otherwise into
 * the target, which Commit puts in place. KeepBeside copies the written result to a new name
 * beside OUT when it must not replace OUT.
 */
#include "Streams.h"

#include <cerrno>
#include <vector>

#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>

#include "Cleanup.h"
#include "Io.h"
#include "Options.h"

namespace tarquel::cli {

ToolError InputFailure(const std::string& Name, const framework::Exception& E) {
    const int Code = E.SystemError();
    // Only a not-found message whose system code is neither ENOENT nor ENOTDIR is reworded, so a
    // real absence keeps the component's message while other refusals say why.
    if (E.Message() == msg::InputFileNotFound && Code != ENOENT && Code != ENOTDIR)
        return ToolError("tarquel: " + Name + ": cannot be read (" + sys::ErrorText(Code) + ")");
    return Named(Name, E);
}

InputStream::InputStream(const std::string& Path) : FName(DisplayName(Path, true)) {
    try {
        if (Path == "-")
            FFile.emplace(sys::kStdin, FName);
        else
            FFile.emplace(Path);
    } catch (const framework::Exception& E) {
        throw InputFailure(FName, E);
    }
}

void InputStream::Close() noexcept {
    FFile.reset();
}

std::size_t InputStream::Read(std::uint8_t* Buf, std::size_t Len) {
    return ReadFull(Fd(), Buf, Len);
}

std::string InputStream::ReadAll() {
    return cli::ReadAll(Fd());
}

OutputStream::OutputStream(const std::string& Path, TOutputRules Rules) : FPath(Path), FName(DisplayName(Path, false)) {
    // Standard output gets no target: Write sends data to WriteStdout, and Commit does nothing.
    if (Path == "-") return;
    // Replaces any TemporaryNamed the caller set, so the temporary is registered for removal while
    // interruptions are held.
    Rules.TemporaryNamed = [](const std::string& Temp) {
        const InterruptsHeld Held;
        RemoveOnInterrupt(Temp);
    };
    try {
        FFile.emplace(Path, std::move(Rules));
    } catch (const framework::Exception& E) {
        throw Named(FName, E);
    }
}

void OutputStream::Write(std::string_view Data) {
    if (!FFile) {
        WriteStdout(Data);
        return;
    }
    try {
        FFile->Write(Data.data(), Data.size());
    } catch (const framework::Exception& E) {
        throw Named(FName, E);
    }
}

void OutputStream::Commit() {
    if (!FFile) return;
    try {
        FFile->Commit();
    } catch (const framework::Exception& E) {
        throw Named(FName, E);
    }
}

std::string OutputStream::KeepBeside() {
    // A new file of its own beside OUT, with OUT's permission bits, holding
    // a copy of the result; the temporary file goes as on any failure.
    std::string Base = sys::NameOf(FPath);
    // Keeps the base name at most 200 bytes before the ".partial-XXXXXX" suffix is added.
    if (Base.size() > 200) Base.resize(200);
    std::string Name = sys::FolderOf(FPath) + "/" + Base + ".partial-XXXXXX";
    sys::FileInfo Old;
    // OUT's information is passed only for a regular file, so its permission bits are copied;
    // otherwise null is passed.
    const int To = sys::CreateTemporary(Name, sys::Stat(FPath, Old) && Old.Regular() ? &Old : nullptr);
    if (To < 0) throw Named(Name, EFileError(msg::CannotOpenOutput, errno));
    const int From = sys::OpenRead(FFile->WritePath());
    int Code = From < 0 ? errno : 0;
    std::vector<std::uint8_t> Buf(1 << 16);
    const auto Step = static_cast<std::int64_t>(Buf.size());
    try {
        // Loops while full 64 KiB blocks come in; a short read means the end, and a failed write
        // stops the loop with errno.
        for (std::int64_t N = Step; Code == 0 && N == Step;) {
            N = sys::ReadFull(From, Buf.data(), Step);
            if (sys::WriteAll(To, Buf.data(), N) != N) Code = errno;
        }
    } catch (const framework::Exception& E) {
        Code = E.SystemError() != 0 ? E.SystemError() : EIO;
    }
    SecureWipe(Buf.data(), Buf.size());
    if (From >= 0) sys::Close(From);
    // Syncs only when all went well, and a Close failure is kept only if nothing failed before, so
    // the first error is the one reported.
    if (Code == 0 && !sys::Sync(To)) Code = errno;
    if (!sys::Close(To) && Code == 0) Code = errno;
    // On any failure the partial copy is removed before the error is raised.
    if (Code != 0) {
        sys::Remove(Name);
        throw Named(Name, EFileError(msg::WriteFileError, Code));
    }
    return Name;
}

} // namespace tarquel::cli
