// What identify prints: the ranking as a table or as JSON, the verdict, and
// the command that decrypts the data the way that stands out. Keys and IVs
// never appear: IVs are named by their option and number ("--iv-text #2"),
// and the command names a key or IV given as text as $KEY or $IV.
#pragma once

#include <string>

#include <Tarquel/Identify.h>

#include "Options.h"

namespace tarquel::cli {

/// The ranking table, the verdict and, when one combination stands out,
/// the command, for people.
std::string IdentifyText(const Options& O, const TIdentifyResult& R);

/// The same as one JSON object and a line break, for scripts.
std::string IdentifyJson(const Options& O, const TIdentifyResult& R);

/// The shell command that decrypts the samples of `O` as `C` says.
std::string DecryptCommand(const Options& O, const TIdentifyCandidate& C);

} // namespace tarquel::cli
