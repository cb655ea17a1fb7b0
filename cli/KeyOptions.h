// The key and the IV of a run, read from the sources given on the command
// line and loaded into the component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Tarquel/Tarquel.h>

#include "Options.h"

namespace tarquel::cli {

/// True when `Hex` is an even number of hexadecimal digits (the empty text
/// included); the value itself never appears in a message.
bool IsHexBytes(std::string_view Hex);

/// Overwrites the string's bytes with zeros.
void WipeString(std::string& S) noexcept;

/// Wipes the texts of the key and IV sources.
void WipeSources(KeySources& S) noexcept;
/// Wipes the texts of identify's IV candidates.
void WipeCandidates(std::vector<IVCandidate>& List) noexcept;

/// The bytes of one IV candidate, read as --iv, --iv-text and --iv-file
/// read theirs. ToolError when its file cannot be read.
std::string ReadIVCandidate(const IVCandidate& C);

/// Refuses an output ("-": standard output) that is the key file or the IV
/// file under any name or link: writing it would destroy the only copy of
/// the key. ToolError, before anything is read or written.
void RefuseSecretFileAsOutput(const KeySources& Sources, const std::string& Output);

/// The key and IV files, which an output must not be.
std::vector<std::string> SecretFiles(const KeySources& Sources);

/// True when the data of a run from `Input` ("-", or a name of the
/// descriptor, as /dev/stdin) comes from standard input.
bool IsStandardInput(const std::string& Input);

/// Refuses (UsageError) a key or IV file, or an IV candidate's file, that
/// is standard input under any name ("-", /dev/stdin, a link to the same
/// file) when the run's data comes from standard input too: the key would
/// take the data's first bytes. Called before the key is read.
void RefuseSecretFileOnStandardInput(const Options& O);

/// Holds the key and the IV bytes for one run and wipes them when it goes.
class KeyMaterial {
public:
    /// Reads the key and the IV from their sources; with no key source the
    /// key text is asked for on the terminal, twice when `Confirm` (ToolError
    /// "tarquel: keys do not match" when the two differ), and only once it
    /// is sure that `Mode` has the IV it needs (EKeyError "Tarquel: IV not
    /// set" otherwise). ToolError when a file or an environment variable
    /// cannot be read.
    explicit KeyMaterial(const KeySources& Sources, TCipherMode Mode = ECB, bool Confirm = false);
    ~KeyMaterial();
    KeyMaterial(const KeyMaterial&) = delete;
    KeyMaterial& operator=(const KeyMaterial&) = delete;

    /// Loads the key, and the IV if one was given, into `T`.
    void Load(TTarquel& T) const;
    /// Loads the IV again, restarting the chain; nothing without an IV.
    void ReloadIV(TTarquel& T) const;
    bool HasIV() const noexcept { return FIV.has_value(); }

private:
    std::string FKey;
    bool FKeyIsBytes = false; // given in hexadecimal: InitialiseByte
    std::optional<std::string> FIV;
    bool FIVIsBytes = false;
};

} // namespace tarquel::cli
