// encrypt-string --csv and decrypt-string --csv: chosen columns of a CSV
// file (RFC 4180, parsed by libcsv) converted field by field with one key
// setup, every other field written with its value unchanged.
//
// Output: every field is written with its exact bytes, quoted only where
// it has to be (it holds the delimiter, a double quote, a carriage return
// or a line feed, or it is the only field of a record and empty), quotes
// inside doubled. A field quoted in the input without need is therefore
// written without quotes. Records end as they ended in the input: "\r\n"
// after a record that ended in a carriage return, "\n" after one that ended
// in a line feed, nothing after a last record without a line break; blank
// lines stay, the first record that is not one is the header.
// Memory is bounded by the longest record.
#pragma once

#include <functional>
#include <string>

#include <Tarquel/Tarquel.h>

#include "KeyOptions.h"
#include "Options.h"
#include "Streams.h"

namespace tarquel::cli {

/// Converts the columns O.Csv of `In` onto `Out`.
/// Returns 0, or 1 when a field failed under --keep-going (that field is
/// written empty and named on standard error); without --keep-going the
/// first bad field raises ToolError naming its record and column, after the
/// records before it are written.
int RunCsv(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, InputStream& In, OutputStream& Out);

/// Hands each field of the one column O.Csv in every record of `In` (the header row left out) to `Take`, for identify.
/// A record without that column gives no field. ToolError for input that is not valid CSV.
void ReadCsvColumn(const Options& O, InputStream& In, const std::function<void(std::string&&)>& Take);

} // namespace tarquel::cli
