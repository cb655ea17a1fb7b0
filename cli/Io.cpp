/*
 * Shared reading, writing and input-redirect helpers for the commands, and the text of the
 * ToolError each failure becomes, always starting "tarquel: ". ReadAll grows a string in 64 KiB
 * steps over ReadFull. OpenInputAsStdin puts a named input in place of standard input, so later
 * reads only ever use that one descriptor. RefuseRawToTerminal and DisplayName check the output
 * path and name it in messages.
 */
#include "Io.h"

#include <cerrno>

#include <framework/Exceptions.h>

#include "Options.h"
#include "System.h"

namespace tarquel::cli {

std::string ReadAll(int Fd) {
    std::string Data;
    constexpr std::size_t kStep = 65536;
    for (;;) {
        const std::size_t Old = Data.size();
        // ReadFull comes back short only at the end of the input, so a count below kStep ends the
        // loop; an input of exactly 128 KiB takes a third read that returns 0.
        Data.resize(Old + kStep);
        const std::size_t N = ReadFull(Fd, reinterpret_cast<std::uint8_t*>(Data.data()) + Old, kStep);
        Data.resize(Old + N);
        if (N < kStep) return Data;
    }
}

void WriteStdout(std::string_view Data) {
    if (!sys::WriteText(sys::kStdout, Data))
        throw ToolError("tarquel: cannot write standard output: " + sys::ErrorText(errno));
}

ToolError Named(const std::string& Name, const framework::Exception& E) {
    std::string Msg = "tarquel: " + Name + ": " + E.what();
    // An EInOutError's message is the system's text already.
    if (const int Code = E.SystemError(); Code != 0 && !dynamic_cast<const framework::EInOutError*>(&E))
        Msg += " (" + sys::ErrorText(Code) + ")";
    return ToolError(Msg);
}

std::string DisplayName(const std::string& Path, bool Input) {
    if (Path == "-") return Input ? "standard input" : "standard output";
    return Path;
}

void RefuseRawToTerminal(const Options& O) {
    if (O.Force) return;
    if (O.Output == "-" ? sys::IsTerminal(sys::kStdout) : sys::IsTerminalPath(O.Output))
        throw ToolError("tarquel: " + DisplayName(O.Output, false) +
                        " is a terminal: raw ciphertext is not written there without --force");
}

std::string_view DropLineBreak(std::string_view Text) {
    if (Text.ends_with("\r\n")) return Text.substr(0, Text.size() - 2);
    if (Text.ends_with('\n')) return Text.substr(0, Text.size() - 1);
    return Text;
}

void OpenInputAsStdin(const std::string& Path) {
    if (Path == "-") return;
    const int Fd = sys::OpenRead(Path);
    sys::FileInfo St;
    // Reason holds the first failure among open, stat and the directory test; a directory is
    // refused as EISDIR even when opening and stat both succeed.
    int Reason = Fd < 0 ? errno : !sys::Stat(Fd, St) ? errno : St.Directory() ? EISDIR : 0;
    if (Reason == 0) {
        if (sys::Redirect(Fd, sys::kStdin)) {
            // Once Redirect has succeeded, standard input refers to the file and the descriptor
            // opened here is closed.
            sys::Close(Fd);
            return;
        }
        Reason = errno;
    }
    if (Fd >= 0) sys::Close(Fd);
    // A missing path, or one that runs through a non-directory, gets the component's own not-found
    // message; any other reason is given with the system's text.
    if (Reason == ENOENT || Reason == ENOTDIR) throw Named(Path, EFileError(msg::InputFileNotFound, Reason));
    throw ToolError("tarquel: " + Path + ": cannot be read (" + sys::ErrorText(Reason) + ")");
}

} // namespace tarquel::cli
