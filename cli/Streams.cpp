#include "Streams.h"

#include <cerrno>
#include <vector>

#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>

#include "Io.h"
#include "Options.h"

namespace tarquel::cli {

namespace {

ToolError CannotRead(const std::string& Name, int Code) {
    return ToolError("tarquel: " + Name + ": cannot be read (" + sys::ErrorText(Code) + ")");
}

} // namespace

InputStream::InputStream(const std::string& Path) : FName(DisplayName(Path, true)) {
    if (Path == "-") {
        FFd = sys::kStdin;
    } else {
        FFd = sys::OpenRead(Path);
        if (FFd < 0) {
            const int Code = errno;
            if (Code == ENOENT || Code == ENOTDIR) throw Named(FName, EFileError(msg::InputFileNotFound, Code));
            throw CannotRead(FName, Code);
        }
        FOwned = true;
    }
    int Reason = !sys::Stat(FFd, FInfo) ? errno : FInfo.Directory() ? EISDIR : 0;
    if (Reason != 0) {
        Close();
        throw CannotRead(FName, Reason);
    }
}

InputStream::~InputStream() {
    Close();
}

void InputStream::Close() noexcept {
    if (FOwned && FFd >= 0) sys::Close(FFd);
    if (FOwned) FFd = -1;
}

std::size_t InputStream::Read(std::uint8_t* Buf, std::size_t Len) {
    return ReadFull(FFd, Buf, Len);
}

std::string InputStream::ReadAll() {
    return cli::ReadAll(FFd);
}

OutputStream::OutputStream(const std::string& Path) : FPath(Path), FName(DisplayName(Path, false)) {
    if (Path == "-") return;
    try {
        FFile.emplace(Path);
    } catch (const framework::Exception& E) {
        throw Named(FName, E);
    }
}

void OutputStream::Write(std::string_view Data) {
    if (!FFile) {
        WriteStdout(Data);
        return;
    }
    if (!sys::WriteAll(FFile->Fd(), Data.data(), Data.size()))
        throw Named(FName, EFileError(msg::WriteFileError, errno));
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
    std::string Kept = FFile->WritePath();
    std::string Base = sys::NameOf(FPath);
    if (Base.size() > 200) Base.resize(200);
    std::string Name = sys::FolderOf(FPath) + "/" + Base + ".partial-XXXXXX";
    sys::FileInfo Old;
    const int To = sys::CreateTemporary(Name, sys::Stat(FPath, Old) && Old.Regular() ? &Old : nullptr);
    if (To < 0) throw Named(Name, EFileError(msg::CannotOpenOutput, errno));
    const int From = sys::OpenRead(Kept);
    bool Good = From >= 0;
    std::vector<std::uint8_t> Buf(1 << 16);
    while (Good) {
        std::size_t N = 0;
        try {
            N = ReadFull(From, Buf.data(), Buf.size());
        } catch (const framework::Exception&) {
            Good = false;
            break;
        }
        Good = sys::WriteAll(To, Buf.data(), N);
        if (N < Buf.size()) break;
    }
    const int Code = errno;
    SecureWipe(Buf.data(), Buf.size());
    if (From >= 0) sys::Close(From);
    Good = sys::Sync(To) && sys::Close(To) && Good;
    if (!Good) {
        sys::Remove(Name);
        throw Named(Name, EFileError(msg::WriteFileError, Code));
    }
    return Name;
}

} // namespace tarquel::cli
