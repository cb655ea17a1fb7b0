#include <Tarquel/Identify.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>

#include "detail/Plausibility.h"
#include "detail/SampleForms.h"

namespace tarquel {

namespace {

using detail::TTextTraits;

// Checkpoints at which the answer may already be clear.
constexpr std::size_t kFirstCheck = 32;
// A candidate fitting fewer than this share of the samples at a checkpoint
// is tried no further: a right one fits nearly all.
constexpr double kHopeless = 0.25;
// The best fits at least this share of the samples to be taken.
constexpr double kFitsEnough = 0.9;
// ... and the next candidate that decrypts differently scores at most this
// much of the best.
constexpr double kClearAhead = 0.8;
// Bytes after the first blocks needed before their characters say what
// the first blocks should hold.
constexpr std::size_t kEnoughLater = 96;
// Early stop: every sample fits and the next scores at most this share.
constexpr double kClearEarly = 0.5;

/// The IVs to try, folded onto 8 bytes; wiped when done.
struct FoldedIVs {
    struct Entry {
        std::size_t Index; // 0: the zero IV, k: the k-th candidate given
        TBlock Block;
    };
    std::vector<Entry> List;
    ~FoldedIVs() {
        for (Entry& E : List) SecureWipeObject(E.Block);
    }
};

FoldedIVs FoldIVs(TTarquel& T, std::span<const std::string> IVs) {
    FoldedIVs Out;
    Out.List.push_back({0, TBlock{}});
    for (std::size_t I = 0; I < IVs.size(); ++I) {
        T.LoadIVByte({reinterpret_cast<const std::uint8_t*>(IVs[I].data()), IVs[I].size()});
        const TBlock& Folded = T.ChainRegister();
        const bool Seen =
            std::any_of(Out.List.begin(), Out.List.end(), [&](const FoldedIVs::Entry& E) { return E.Block == Folded; });
        if (!Seen) Out.List.push_back({I + 1, Folded});
    }
    return Out;
}

/// What one fitting sample showed.
struct Seen {
    detail::TTextTraits Traits;
    double Plausible = 0;
    bool Multi = false;
    std::array<char, 8> First{}; // the first plaintext block, wiped when done
};

/// One combination being tried, with what it has seen so far.
struct Trial {
    TIdentifyCandidate C;
    const TBlock* IV = nullptr; // null in ECB
    bool Active = true;
    std::vector<Seen> Fits;
    bool Later[256] = {};       // byte values met after the first block
    std::size_t LaterBytes = 0; // how many bytes that is
    std::uint64_t Hash = 1469598103934665603ull;

    Trial() = default;
    Trial(const Trial&) = default;
    Trial& operator=(const Trial&) = default;
    ~Trial() {
        for (Seen& S : Fits) SecureWipeObject(S.First);
    }

    void Mix(const void* Data, std::size_t Len) {
        const auto* P = static_cast<const unsigned char*>(Data);
        for (std::size_t I = 0; I < Len; ++I) Hash = (Hash ^ P[I]) * 1099511628211ull;
    }
    double FitShare() const { return C.Tried ? static_cast<double>(C.Fitting) / static_cast<double>(C.Tried) : 0; }
};

std::vector<Trial> MakeTrials(const FoldedIVs& IVs, bool Raw) {
    std::vector<TSampleForm> Forms = {TSampleForm::Printable, TSampleForm::Hex, TSampleForm::Base64};
    if (Raw) Forms.insert(Forms.begin(), TSampleForm::Raw);
    std::vector<Trial> Out;
    for (const TSampleForm Form : Forms) {
        Trial E;
        E.C.Mode = ECB;
        E.C.Form = Form;
        Out.push_back(E);
        for (const TCipherMode Mode : {CBC, CFB, OFB})
            for (const FoldedIVs::Entry& IV : IVs.List) {
                Trial T;
                T.C.Mode = Mode;
                T.C.Form = Form;
                T.C.IV = IV.Index;
                T.IV = &IV.Block;
                Out.push_back(T);
            }
    }
    return Out;
}

/// The order in which samples are looked at: the non-empty ones, spread
/// evenly over the whole when there are more than `Max`.
std::vector<std::size_t> SampleOrder(std::span<const std::string> Samples, std::size_t Max, std::size_t& NonEmpty) {
    std::vector<std::size_t> All;
    for (std::size_t I = 0; I < Samples.size(); ++I)
        if (!Samples[I].empty()) All.push_back(I);
    NonEmpty = All.size();
    if (Max == 0 || All.size() <= Max) return All;
    std::vector<std::size_t> Out;
    for (std::size_t K = 0; K < Max; ++K) Out.push_back(All[K * All.size() / Max]);
    return Out;
}

void TrySample(TTarquel& T, Trial& Tr, std::size_t Index, const std::optional<std::string>& Cipher,
               std::string& Plain) {
    ++Tr.C.Tried;
    Tr.Mix(&Index, sizeof Index);
    if (!Cipher || Cipher->size() < 8 || Cipher->size() % 8 != 0) {
        Tr.Mix("-", 1);
        return;
    }
    ++Tr.C.WholeBlocks;
    T.SetCipherMode(Tr.C.Mode);
    if (Tr.IV) T.LoadIVByte(*Tr.IV);
    try {
        T.DecryptString(*Cipher, Plain);
    } catch (const EInputError&) {
        Tr.Mix("-", 1);
        return;
    }
    ++Tr.C.Fitting;
    Tr.Mix("+", 1);
    Tr.Mix(Plain.data(), Plain.size());
    Seen S;
    S.Traits = detail::Examine(Plain);
    S.Plausible = detail::Plausibility(S.Traits);
    S.Multi = Plain.size() > 8;
    std::copy_n(Plain.data(), std::min<std::size_t>(Plain.size(), 8), S.First.begin());
    for (std::size_t I = 8; I < Plain.size(); ++I) Tr.Later[static_cast<unsigned char>(Plain[I])] = true;
    Tr.LaterBytes += Plain.size() > 8 ? Plain.size() - 8 : 0;
    Tr.Fits.push_back(S);
    SecureWipeObject(S.First);
}

/// Plausibility and score of one trial from what it has seen.
void Score(Trial& Tr) {
    TIdentifyCandidate& C = Tr.C;
    C.Plausibility = 0;
    C.MultiBlock = 0;
    C.FirstBlockOff = 0;
    if (C.Fitting > 0) {
        // The classes that at least half the values use.
        std::uint8_t Common = 0;
        for (int Bit = 0; Bit < 8; ++Bit) {
            std::size_t N = 0;
            for (const Seen& S : Tr.Fits) N += (S.Traits.Classes >> Bit) & 1u;
            if (2 * N >= Tr.Fits.size()) Common |= static_cast<std::uint8_t>(1u << Bit);
        }
        double Sum = 0;
        for (const Seen& S : Tr.Fits) {
            double P = S.Plausible * (0.5 + 0.5 * detail::ClassAgreement(S.Traits.Classes, Common));
            if (S.Multi) {
                ++C.MultiBlock;
                // Too little text after the first blocks tells nothing about
                // the characters the column uses.
                const double Familiar =
                    Tr.LaterBytes < kEnoughLater
                        ? 1.0
                        : detail::FirstBlockFamiliarity(std::string_view(S.First.data(), S.First.size()), Tr.Later);
                if (detail::FirstBlockOff(S.Traits, Familiar)) ++C.FirstBlockOff;
                P *= 0.5 + 0.5 * Familiar;
            }
            Sum += P;
        }
        C.Plausibility = Sum / static_cast<double>(C.Fitting);
    }
    // Only CBC and CFB garble the first block alone under a wrong IV.
    C.FirstBlockGarbled = (C.Mode == CBC || C.Mode == CFB) && C.MultiBlock > 0 && 2 * C.FirstBlockOff > C.MultiBlock;
    C.Score = Tr.FitShare() * (0.25 + 0.75 * C.Plausibility) * (C.FirstBlockGarbled ? 0.5 : 1.0);
}

struct Verdict {
    bool StandsOut = false;
    bool WrongIV = false;
    bool Early = false;
};

/// Ranks the trials, best first, and marks those that decrypt alike.
Verdict Rank(std::vector<Trial>& Trials) {
    for (Trial& T : Trials) Score(T);
    std::stable_sort(Trials.begin(), Trials.end(),
                     [](const Trial& A, const Trial& B) { return A.C.Score > B.C.Score; });
    for (std::size_t I = 0; I < Trials.size(); ++I) {
        Trials[I].C.SameAs = -1;
        if (Trials[I].C.Fitting == 0) continue;
        for (std::size_t J = 0; J < I; ++J)
            if (Trials[J].C.SameAs < 0 && Trials[J].Hash == Trials[I].Hash && Trials[J].C.Tried == Trials[I].C.Tried) {
                Trials[I].C.SameAs = static_cast<std::ptrdiff_t>(J);
                break;
            }
    }
    Verdict V;
    if (Trials.empty()) return V;
    const Trial& Best = Trials[0];
    if (Best.FitShare() < kFitsEnough) return V;
    if (Best.C.FirstBlockGarbled) {
        V.WrongIV = true;
        return V;
    }
    // Every other candidate that decrypts differently scores clearly less,
    // or fails clearly more samples: under a right combination a sample
    // fails only when it is damaged, and then it fails every combination.
    const std::size_t BestMisses = Best.C.Tried - Best.C.Fitting;
    const std::size_t Margin = std::max<std::size_t>(3, Best.C.Tried / 50);
    double NextScore = 0;
    V.StandsOut = true;
    for (std::size_t I = 1; I < Trials.size(); ++I) {
        const Trial& Other = Trials[I];
        if (Other.C.SameAs == 0) continue;
        NextScore = std::max(NextScore, Other.C.Score);
        if (Other.C.Score < Best.C.Score * kClearAhead) continue;
        const bool MoreMisses = Other.C.Tried == Best.C.Tried && Other.C.Tried - Other.C.Fitting >= BestMisses + Margin;
        if (!MoreMisses) V.StandsOut = false;
    }
    V.Early = V.StandsOut && Best.C.Fitting == Best.C.Tried && NextScore < Best.C.Score * kClearEarly;
    return V;
}

} // namespace

const char* SampleFormName(TSampleForm Form) noexcept {
    switch (Form) {
    case TSampleForm::Printable: return "printable";
    case TSampleForm::Hex: return "hex";
    case TSampleForm::Base64: return "base64";
    case TSampleForm::Raw: return "raw";
    }
    return "?";
}

TIdentifyResult Identify(TTarquel& T, std::span<const std::string> Samples, std::span<const std::string> IVs,
                         const TIdentifyOptions& Options) {
    if (!T.KeyLoaded()) throw EKeyError(msg::KeyNotSet);
    T.SetStringMode(smNormal);
    T.SetStrictPadding(true);

    TIdentifyResult R;
    const FoldedIVs Folded = FoldIVs(T, IVs);
    R.IVsTried = Folded.List.size();
    std::vector<Trial> Trials = MakeTrials(Folded, Options.RawSamples);
    const std::vector<std::size_t> Order = SampleOrder(Samples, Options.MaxSamples, R.Samples);

    std::vector<TSampleForm> Forms;
    for (const Trial& Tr : Trials)
        if (std::find(Forms.begin(), Forms.end(), Tr.C.Form) == Forms.end()) Forms.push_back(Tr.C.Form);
    std::vector<std::optional<std::string>> Decoded(4);
    std::string Plain;
    Verdict V;
    std::size_t NextCheck = kFirstCheck;
    for (std::size_t K = 0; K < Order.size(); ++K) {
        const std::string& Sample = Samples[Order[K]];
        for (const TSampleForm F : Forms) Decoded[static_cast<std::size_t>(F)] = detail::DecodeSample(T, Sample, F);
        for (Trial& Tr : Trials)
            if (Tr.Active) TrySample(T, Tr, K, Decoded[static_cast<std::size_t>(Tr.C.Form)], Plain);
        R.Examined = K + 1;
        if (R.Examined == NextCheck && R.Examined < Order.size()) {
            NextCheck *= 2;
            V = Rank(Trials);
            if (V.Early) break;
            for (Trial& Tr : Trials)
                if (Tr.FitShare() < kHopeless) Tr.Active = false;
        }
    }
    SecureWipe(Plain.data(), Plain.size());
    V = Rank(Trials);
    R.StandsOut = V.StandsOut;
    R.WrongIV = V.WrongIV;
    R.Ranked.reserve(Trials.size());
    for (const Trial& Tr : Trials) R.Ranked.push_back(Tr.C);
    return R;
}

} // namespace tarquel
