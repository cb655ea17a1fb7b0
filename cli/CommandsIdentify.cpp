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
#include "Streams.h"
#include "System.h"

namespace tarquel::cli {

namespace {

/// An even spread of the non-empty samples of an input of any length, in
/// bounded memory: every record whose number is a multiple of the stride is
/// kept, and when twice the samples identify looks at are kept, every
/// other one goes and the stride doubles.
class SampleKeeper {
public:
    explicit SampleKeeper(std::size_t Keep) : FLimit(2 * Keep) {}

    void Take(std::string&& Sample) {
        if (Sample.empty()) return;
        if (FSeen++ % FStride == 0) FKept.push_back(std::move(Sample));
        if (FKept.size() < FLimit) return;
        for (std::size_t I = 0; I < FKept.size() / 2; ++I) FKept[I] = std::move(FKept[2 * I]);
        FKept.resize(FKept.size() / 2);
        FStride *= 2;
    }
    std::size_t Seen() const noexcept { return FSeen; }
    std::vector<std::string>& Kept() noexcept { return FKept; }

private:
    std::size_t FLimit;
    std::size_t FStride = 1;
    std::size_t FSeen = 0;
    std::vector<std::string> FKept;
};

void ReadLines(const Options& O, InputStream& In, SampleKeeper& Keeper) {
    const std::optional<std::string> NoText;
    RecordSource Source(NoText, &In, O.Null ? '\0' : '\n', O.MaxLine);
    std::string Record;
    for (;;) {
        const RecordSource::Got G = Source.Next(Record);
        if (G == RecordSource::Got::End) break;
        if (G == RecordSource::Got::Record) Keeper.Take(std::move(Record));
    }
}

std::string ReadFile(const std::string& Path) {
    InputStream In(Path);
    try {
        return In.ReadAll();
    } catch (const framework::Exception& E) {
        throw Named(In.Name(), E);
    }
}

void GatherSamples(const Options& O, SampleKeeper& Keeper) {
    if (!O.Files.empty()) {
        for (const std::string& Path : O.Files) Keeper.Take(ReadFile(Path));
        return;
    }
    InputStream In(O.Input);
    if (O.Lines)
        ReadLines(O, In, Keeper);
    else
        ReadCsvColumn(O, In, [&](std::string&& Field) { Keeper.Take(std::move(Field)); });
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
    RefuseSecretFileOnStandardInput(O);
    const KeyMaterial Keys(O.Keys, ECB, false);
    Keys.Load(T);
    CandidateBytes IVs;
    for (const IVCandidate& C : O.IVCandidates) IVs.List.push_back(ReadIVCandidate(C));
    TIdentifyOptions Options;
    Options.RawSamples = !O.Files.empty();
    SampleKeeper Keeper(Options.MaxSamples);
    GatherSamples(O, Keeper);
    TIdentifyResult R = Identify(T, Keeper.Kept(), IVs.List, Options);
    R.Samples = Keeper.Seen();
    OutputStream Out("-");
    Out.Write(O.Json ? IdentifyJson(O, R) : IdentifyText(O, R));
    return R.StandsOut ? 0 : 1;
}

} // namespace tarquel::cli
