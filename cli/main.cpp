// tarquel: the Tarquel component from the shell.
//
// Exit status 0 on success, 1 on a failure (the component's message, or the
// tool's own, on standard error), 2 on a usage error (a short message and
// the usage line). Keys and IVs never appear in any output.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <framework/Exceptions.h>

#include "Cleanup.h"
#include "CommandTable.h"
#include "Io.h"
#include "KeyOptions.h"
#include "Options.h"
#include "Parser.h"
#include "System.h"

namespace {

using namespace tarquel::cli;

struct WipedWords {
    std::vector<std::string> List;
    ~WipedWords() {
        for (std::string& W : List) WipeString(W);
    }
};

void Report(const std::string& Msg) {
    sys::WriteError(Msg + "\n");
}

} // namespace

int main(int Argc, char** Argv) {
    sys::PrepareProcess();
    InstallCleanupHandlers();
    try {
        // UTF-8 words on every system (on Windows, from the wide command
        // line); they may hold a key text, wiped on the way out.
        WipedWords Words{sys::Arguments(Argc, Argv)};
        std::vector<char*> Pointers;
        for (std::string& W : Words.List) Pointers.push_back(W.data());
        Pointers.push_back(nullptr);
        std::optional<Options> O = ParseCommandLine(static_cast<int>(Words.List.size()), Pointers.data());
        if (!O) return 0;
        int Status = 1;
        try {
            Status = O->Command->Run(*O);
        } catch (...) {
            WipeSources(O->Keys);
            WipeCandidates(O->IVCandidates);
            throw;
        }
        WipeSources(O->Keys);
        WipeCandidates(O->IVCandidates);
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
