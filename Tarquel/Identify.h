// Identify: how were these ciphertexts written? Given a key and some
// encrypted values (a column, the lines of a file, whole files) from a
// program that is gone, tries every chaining mode, every form a value can
// be stored in and every IV candidate, and scores each combination by what
// a right guess shows on every value: a decoding in that form, whole
// blocks, valid padding under the strict rule and a plausible plaintext.
//
//   tarquel::TTarquel T;
//   T.InitialiseString(Key);
//   const std::vector<std::string> IVs = {"old iv"};
//   tarquel::TIdentifyResult R = tarquel::Identify(T, Values, IVs);
//   if (R.StandsOut) ... R.Ranked[0].Mode, R.Ranked[0].Form ...
//
// Nothing of the key, the IVs or the plaintexts is kept in the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <Tarquel/Export.h>
#include <Tarquel/ModeNames.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel {

class TTarquel;

/// How a value holds its ciphertext.
enum class TSampleForm : std::uint8_t {
    Printable, // the component's printable text (smEncode)
    Hex,       // hexadecimal digits, either case
    Base64,    // standard Base64 (A-Z a-z 0-9 + /, '=' filler optional)
    Raw,       // the bytes themselves (smNormal, or a whole encrypted file)
};

struct TIdentifyOptions {
    /// The samples are whole files: their raw bytes are tried as a form
    /// too, besides the text forms their content may be written in.
    bool RawSamples = false;
    /// At most this many samples are looked at, spread evenly over those
    /// given; the answer is usually clear long before.
    std::size_t MaxSamples = 256;
};

/// One combination of mode, form and IV, with what it showed.
struct TIdentifyCandidate {
    TCipherMode Mode = ECB;
    TSampleForm Form = TSampleForm::Printable;
    /// The IV tried: 0 for the all-zero IV (and for ECB, which uses none),
    /// k for the k-th IV candidate given (1-based). A candidate that folds
    /// onto the same 8 bytes as the zero IV or an earlier one is tried once,
    /// under the first of them.
    std::size_t IV = 0;
    std::size_t Tried = 0;       // samples tried
    std::size_t WholeBlocks = 0; // decoded in this form to whole 8-byte blocks
    std::size_t Fitting = 0;     // ... and with valid padding under the strict rule
    /// 0 to 1: valid UTF-8, share of printable characters and the same
    /// character classes across the fitting samples' plaintexts.
    double Plausibility = 0;
    /// Fitting samples of more than one block, and those among them whose
    /// first block alone looks wrong while the rest is plausible text.
    std::size_t MultiBlock = 0;
    std::size_t FirstBlockOff = 0;
    /// Most multi-block plaintexts have a garbled first block: the mode is
    /// likely right and the IV wrong.
    bool FirstBlockGarbled = false;
    /// The rank (0-based) of a better-placed candidate that decrypted every
    /// sample tried by both to the same plaintext, or -1. ECB and CBC with
    /// the zero IV agree on single-block values, for instance.
    std::ptrdiff_t SameAs = -1;
    /// The ranking score, 0 to 1: share of fitting samples weighed by
    /// plausibility, halved for a garbled first block.
    double Score = 0;
};

struct TIdentifyResult {
    /// Every combination tried, best first.
    std::vector<TIdentifyCandidate> Ranked;
    std::size_t Samples = 0;  // non-empty samples given
    std::size_t Examined = 0; // samples looked at before the answer was clear
    std::size_t IVsTried = 0; // distinct IVs tried, the zero IV included
    /// Ranked[0] fits nearly every sample, is not a wrong-IV case and is
    /// clearly ahead of the next candidate that decrypts differently.
    bool StandsOut = false;
    /// The best candidate fits but its first blocks are garbled: the data
    /// was written in its mode with an IV that is none of those tried.
    bool WrongIV = false;
};

/// Tries every combination on `Samples` with the key loaded in `Keyed`
/// (EKeyError "Tarquel: Key not set" without one) and the all-zero IV plus
/// `IVs` (their bytes folded as LoadIVByte folds them). Empty samples are
/// skipped. `Keyed` keeps its key; its mode, string mode, padding rule and
/// chaining register are left as the last try set them.
TARQUEL_API TIdentifyResult Identify(TTarquel& Keyed, std::span<const std::string> Samples,
                                     std::span<const std::string> IVs, const TIdentifyOptions& Options = {});

/// "printable", "hex", "base64", "raw".
TARQUEL_API const char* SampleFormName(TSampleForm Form) noexcept;
// CipherModeName (the modes' names): Tarquel/ModeNames.h.

} // namespace tarquel
