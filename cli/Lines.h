// encrypt-string --lines and decrypt-string --lines: one string per record
// in, one result per record out, records ending in a line break ("\n" or
// "\r\n") or, with -z, in a NUL byte. Time and memory grow linearly with
// the input; memory is a small multiple of the longest record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <Tarquel/Tarquel.h>

#include "KeyOptions.h"
#include "Options.h"
#include "Streams.h"

namespace tarquel::cli {

/// The records of a text, or of an input, one at a time, without their
/// separators.
class RecordSource {
public:
    enum class Got { Record, TooLong, End };

    /// Reads `Text` when given, else `In`. Records longer than `MaxLen`
    /// bytes are skipped and reported as TooLong.
    RecordSource(const std::optional<std::string>& Text, InputStream* In, char Separator, std::uint64_t MaxLen);

    /// The next record into `Record`; a last record without a separator
    /// still counts.
    Got Next(std::string& Record);

private:
    bool Refill();
    std::string_view Pending() const;

    const std::optional<std::string>& FText;
    InputStream* FIn;
    char FSep;
    std::uint64_t FMax;
    std::string FBuf;
    std::size_t FPos = 0;  // start of the record being read
    std::size_t FScan = 0; // where the search for its separator goes on
    bool FAtEnd = false;
};

/// Encrypts or decrypts the records of O.Text or else of `In` onto `Out`. Returns the exit status: 0, or 1 when a
/// record failed under --keep-going; without it the first bad record raises ToolError naming its number, after the
/// results before it are written.
int RunLines(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, InputStream* In, OutputStream& Out);

} // namespace tarquel::cli
