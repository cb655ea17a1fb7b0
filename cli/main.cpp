// tarquel: the Tarquel component from the shell.
//
// Exit status 0 on success, 1 on a failure (the component's message, or the
// tool's own, on standard error), 2 on a usage error (a short message and
// the usage line). Keys and IVs never appear in any output.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <framework/Exceptions.h>

#include "Io.h"
#include "KeyOptions.h"
#include "Options.h"
#include "Output.h"
#include "Parser.h"

namespace {

using namespace tarquel::cli;

int Dispatch(const Options& O) {
    switch (O.Cmd) {
    case Command::Encrypt: return RunEncrypt(O);
    case Command::Decrypt: return RunDecrypt(O);
    case Command::EncryptString: return RunEncryptString(O);
    case Command::DecryptString: return RunDecryptString(O);
    case Command::Mac: return RunMac(O);
    case Command::Encode: return RunEncode(O);
    case Command::Decode: return RunDecode(O);
    case Command::Version: return RunVersion(O);
    }
    return 1;
}

// The key and IV pass through this process's memory: no core dump may carry
// them to disk, and no other process of the same user may read them through
// ptrace or /proc/PID/mem.
void KeepMemoryPrivate() noexcept {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
}

// A descriptor 0, 1 or 2 closed by whoever started the tool would be the
// next file opened: an output file would receive the progress line, or a
// key file be read as the input. /dev/null takes the place of each.
void GuardStandardDescriptors() noexcept {
    for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
        if (::fcntl(Fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", Fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != Fd) ::_exit(1);
    }
}

void Report(const std::string& Msg) {
    const std::string Line = Msg + "\n";
    WriteAll(STDERR_FILENO, Line.data(), Line.size());
}

} // namespace

int main(int Argc, char** Argv) {
    GuardStandardDescriptors();
    KeepMemoryPrivate();
    InstallCleanupHandlers();
    try {
        std::optional<Options> O = ParseCommandLine(Argc, Argv);
        if (!O) return 0;
        int Status = 1;
        try {
            Status = Dispatch(*O);
        } catch (...) {
            WipeSources(O->Keys);
            throw;
        }
        WipeSources(O->Keys);
        return Status;
    } catch (const UsageError& E) {
        // Usage lines after the first line up under it.
        std::string Usage = E.Usage().substr(0, E.Usage().size() - 1);
        for (std::size_t Pos = 0; (Pos = Usage.find('\n', Pos)) != std::string::npos; Pos += 8)
            Usage.insert(Pos + 1, 7, ' ');
        Report(std::string("tarquel: ") + E.what() + "\nusage: " + Usage);
        return 2;
    } catch (const framework::Exception& E) {
        Report(E.what());
    } catch (const ToolError& E) {
        Report(E.what());
    } catch (const std::bad_alloc&) {
        Report("tarquel: out of memory");
    } catch (const std::exception& E) {
        Report(std::string("tarquel: ") + E.what());
    }
    return 1;
}
