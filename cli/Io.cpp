#include "Io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/Exceptions.h>

#include "Options.h"

namespace tarquel::cli {

std::size_t ReadFull(int Fd, std::uint8_t* Buf, std::size_t Len) {
    std::size_t Got = 0;
    while (Got < Len) {
        const ssize_t N = ::read(Fd, Buf + Got, Len - Got);
        if (N < 0) {
            if (errno == EINTR) continue;
            throw framework::EInOutError(std::strerror(errno), errno);
        }
        if (N == 0) break;
        Got += static_cast<std::size_t>(N);
    }
    return Got;
}

std::string ReadAll(int Fd) {
    std::string Data;
    constexpr std::size_t kStep = 65536;
    for (;;) {
        const std::size_t Old = Data.size();
        Data.resize(Old + kStep);
        const std::size_t N = ReadFull(Fd, reinterpret_cast<std::uint8_t*>(Data.data()) + Old, kStep);
        Data.resize(Old + N);
        if (N < kStep) return Data;
    }
}

bool WriteAll(int Fd, const void* Data, std::size_t Len) {
    const auto* P = static_cast<const char*>(Data);
    while (Len > 0) {
        const ssize_t N = ::write(Fd, P, Len);
        if (N < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        P += N;
        Len -= static_cast<std::size_t>(N);
    }
    return true;
}

void WriteStdout(std::string_view Data) {
    if (!WriteAll(STDOUT_FILENO, Data.data(), Data.size()))
        throw ToolError(std::string("tarquel: cannot write standard output: ") + std::strerror(errno));
}

ToolError Named(const std::string& Name, const framework::Exception& E) {
    std::string Msg = "tarquel: " + Name + ": " + E.what();
    // An EInOutError's message is the system's text already.
    if (const int Code = E.SystemError(); Code != 0 && !dynamic_cast<const framework::EInOutError*>(&E))
        Msg += std::string(" (") + std::strerror(Code) + ")";
    return ToolError(Msg);
}

std::string DisplayName(const std::string& Path, bool Input) {
    if (Path == "-") return Input ? "standard input" : "standard output";
    return Path;
}

void RefuseRawToTerminal(const Options& O) {
    if (O.Force) return;
    bool Terminal = false;
    if (O.Output == "-") {
        Terminal = ::isatty(STDOUT_FILENO) != 0;
    } else if (struct stat St{}; ::stat(O.Output.c_str(), &St) != 0 || !S_ISCHR(St.st_mode)) {
        return;
    } else if (const int Fd = ::open(O.Output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); Fd >= 0) {
        Terminal = ::isatty(Fd) != 0;
        ::close(Fd);
    }
    if (Terminal)
        throw ToolError("tarquel: " + DisplayName(O.Output, false) +
                        " is a terminal: raw ciphertext is not written there without --force");
}

std::string_view DropLineBreak(std::string_view Text) {
    if (Text.ends_with("\r\n")) return Text.substr(0, Text.size() - 2);
    if (Text.ends_with('\n')) return Text.substr(0, Text.size() - 1);
    return Text;
}

} // namespace tarquel::cli
