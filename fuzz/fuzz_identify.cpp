// Identify over arbitrary samples: the first byte chooses whether they are
// whole files and how many IV candidates there are, the rest is split into
// samples at line feeds. Whatever the input, the result must hold together:
// one candidate per mode, form and distinct IV, counts that only shrink from
// samples tried to whole blocks to fitting ones, scores between 0 and 1, and
// a verdict that agrees with the ranking.
#include <cstdint>
#include <string>
#include <vector>

#include <Tarquel/Identify.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return 0;
    const std::uint8_t Control = Data[0];
    const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::vector<std::string> Samples;
    for (std::size_t Pos = 0; Pos <= Rest.size();) {
        const std::size_t End = Rest.find('\n', Pos);
        Samples.push_back(Rest.substr(Pos, End == std::string::npos ? std::string::npos : End - Pos));
        if (End == std::string::npos) break;
        Pos = End + 1;
    }
    const std::vector<std::string> AllIVs = {"fedcba98", "an IV text longer than a block", "", "fedcba98"};
    const std::vector<std::string> IVs(AllIVs.begin(), AllIVs.begin() + (Control >> 1) % (AllIVs.size() + 1));

    tarquel::TTarquel T;
    T.InitialiseString("fuzz key");
    tarquel::TIdentifyOptions Options;
    Options.RawSamples = (Control & 1) != 0;
    Options.MaxSamples = 64;
    const tarquel::TIdentifyResult R = tarquel::Identify(T, Samples, IVs, Options);

    const std::size_t Forms = Options.RawSamples ? 4 : 3;
    fuzz::Check(R.Ranked.size() == Forms * (1 + 3 * R.IVsTried), "one candidate per mode, form and IV");
    fuzz::Check(R.IVsTried >= 1 && R.IVsTried <= 1 + IVs.size(), "IVs tried");
    fuzz::Check(R.Examined <= R.Samples && R.Examined <= Options.MaxSamples, "samples examined");
    for (std::size_t I = 0; I < R.Ranked.size(); ++I) {
        const tarquel::TIdentifyCandidate& C = R.Ranked[I];
        fuzz::Check(C.Fitting <= C.WholeBlocks && C.WholeBlocks <= C.Tried && C.Tried <= R.Examined, "counts");
        fuzz::Check(C.Plausibility >= 0 && C.Plausibility <= 1 && C.Score >= 0 && C.Score <= 1, "score range");
        fuzz::Check(C.SameAs < static_cast<std::ptrdiff_t>(I), "same as a better-placed candidate");
        fuzz::Check(I == 0 || C.Score <= R.Ranked[I - 1].Score, "ranked by score");
        fuzz::Check(C.IV <= IVs.size() && (C.Mode != tarquel::ECB || C.IV == 0), "IV index");
    }
    if (R.StandsOut) {
        const tarquel::TIdentifyCandidate& Best = R.Ranked[0];
        fuzz::Check(10 * Best.Fitting >= 9 * Best.Tried && Best.Fitting > 0 && !Best.FirstBlockGarbled,
                    "what stands out fits");
    }
    fuzz::Check(!(R.StandsOut && R.WrongIV), "one verdict");
    return 0;
}
