// identify: gathers the samples and the IV candidates, lets the library's
// Identify rank the combinations, and reports.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <Tarquel/Identify.h>
#include <Tarquel/Tarquel.h>

#include "Csv.h"
#include "IdentifyReport.h"
#include "Io.h"
#include "KeyOptions.h"
#include "Lines.h"
#include "Options.h"
#include "System.h"

namespace tarquel::cli {

namespace {

std::vector<std::string> ReadLines(const Options& O) {
    const std::optional<std::string> NoText;
    RecordSource Source(NoText, O.Null ? '\0' : '\n', O.MaxLine);
    std::vector<std::string> Out;
    std::string Record;
    for (;;) {
        const RecordSource::Got G = Source.Next(Record);
        if (G == RecordSource::Got::End) break;
        if (G == RecordSource::Got::Record) Out.push_back(Record);
    }
    return Out;
}

std::string ReadFile(const std::string& Path) {
    const int Fd = sys::OpenRead(Path);
    if (Fd < 0) {
        const int Reason = errno;
        if (Reason == ENOENT || Reason == ENOTDIR) throw Named(Path, EFileError(msg::InputFileNotFound, Reason));
        throw ToolError("tarquel: " + Path + ": cannot be read (" + sys::ErrorText(Reason) + ")");
    }
    try {
        std::string Data = ReadAll(Fd);
        sys::Close(Fd);
        return Data;
    } catch (const framework::Exception& E) {
        sys::Close(Fd);
        throw Named(Path, E);
    }
}

std::vector<std::string> Samples(const Options& O) {
    if (!O.Files.empty()) {
        std::vector<std::string> Out;
        for (const std::string& Path : O.Files) Out.push_back(ReadFile(Path));
        return Out;
    }
    OpenInputAsStdin(O.Input);
    return O.Lines ? ReadLines(O) : ReadCsvColumn(O);
}

/// The IV candidates' bytes, wiped when done.
struct CandidateBytes {
    std::vector<std::string> List;
    ~CandidateBytes() {
        for (std::string& S : List) WipeString(S);
    }
};

} // namespace

int RunIdentify(const Options& O) {
    TTarquel T;
    // The key only: identify's IVs are candidates, tried one after another.
    const KeyMaterial Keys(O.Keys, ECB, false);
    Keys.Load(T);
    CandidateBytes IVs;
    for (const IVCandidate& C : O.IVCandidates) IVs.List.push_back(ReadIVCandidate(C));
    const std::vector<std::string> Data = Samples(O);
    TIdentifyOptions Options;
    Options.RawSamples = !O.Files.empty();
    const TIdentifyResult R = Identify(T, Data, IVs.List, Options);
    WriteStdout(O.Json ? IdentifyJson(O, R) : IdentifyText(O, R));
    return R.StandsOut ? 0 : 1;
}

} // namespace tarquel::cli
