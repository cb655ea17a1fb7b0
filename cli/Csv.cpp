#include "Csv.h"

#include <algorithm>
#include <cstring>
#include <csv.h>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <Tarquel/Batch.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/TextCheck.h>

#include "Io.h"
#include "System.h"

namespace tarquel::cli {

namespace {

constexpr std::size_t kReadStep = 1 << 16;

/// One column asked for: a position ("#2", or a plain number that no
/// header field bears), or a header name resolved once the header is read.
struct Column {
    std::string Name;      // as given on the command line
    std::size_t Index = 0; // 0-based, valid once resolved
    bool ByName = false;   // a name only
    bool Numeric = false;  // a plain number: a position unless the header also has it as a name
};

/// "2" or "#2": the 0-based position, or nothing when `Text` is no number.
std::optional<std::size_t> Position(const std::string& Text) {
    const std::size_t From = !Text.empty() && Text[0] == '#' ? 1 : 0;
    if (Text.size() == From || Text.size() - From >= 10) return std::nullopt;
    if (Text.find_first_not_of("0123456789", From) != std::string::npos) return std::nullopt;
    const unsigned long N = std::stoul(Text.substr(From));
    if (N == 0) throw ToolError("tarquel: --csv: columns are numbered from 1");
    return N - 1;
}

std::vector<Column> ParseColumns(const std::string& List, bool HaveHeader) {
    std::vector<Column> Out;
    std::size_t Pos = 0;
    for (;;) {
        const std::size_t Comma = List.find(',', Pos);
        Column C;
        C.Name = List.substr(Pos, Comma == std::string::npos ? std::string::npos : Comma - Pos);
        if (C.Name.empty()) throw ToolError("tarquel: --csv: an empty column name");
        if (const std::optional<std::size_t> N = Position(C.Name)) {
            C.Index = *N;
            C.Numeric = C.Name[0] != '#';
        } else if (!HaveHeader) {
            throw ToolError("tarquel: --csv: column '" + C.Name + "' is not a number, and --no-header has no names");
        } else {
            C.ByName = true;
        }
        Out.push_back(std::move(C));
        if (Comma == std::string::npos) break;
        Pos = Comma + 1;
    }
    return Out;
}

/// Records held for one batch call, and the bytes of their chosen fields
/// after which they are converted early: memory stays a small multiple of
/// the longest record.
constexpr std::size_t kGroupRecords = 1024;
constexpr std::size_t kGroupBytes = 1 << 20;

/// A record read: its fields (the vector reused from record to record, so
/// it may hold more than Count), how it ended and its number.
struct THeld {
    std::vector<std::string> Fields;
    std::size_t Count = 0;
    int Term = 0;
    bool ThenLF = false; // a "\r\n" ended it, the line feed not yet written
    unsigned long long Number = 0;
};

/// The state of a run, shared with libcsv's callbacks.
class Converter {
public:
    Converter(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, OutputStream& Sink)
        : FT(T), FKeys(Keys), FO(O), FSink(Sink), FEncrypt(Encrypt), FDelim(O.Delimiter), FHeader(!O.NoHeader),
          FColumns(ParseColumns(O.Csv, !O.NoHeader)) {
        for (const char Ch : {FDelim, '"', '\r', '\n'}) FSpecial[static_cast<unsigned char>(Ch)] = true;
        if (!FHeader) RefuseRepeats();
        // Every field starts from the IV: a batch serves them all, unless
        // the keys are missing, which every field then reports on its own.
        try {
            FBatch.emplace(T);
        } catch (const framework::Exception&) {
        }
    }

    /// A UTF-8 byte-order mark before the first record: not part of its
    /// first field, written back in front of the output.
    void ByteOrderMark() { FOut += kBom; }

    // No exception may cross libcsv's C frames: the first one is kept, and
    // the callbacks do nothing more once it is.
    static void OnField(void* Data, std::size_t Len, void* Self) {
        auto* C = static_cast<Converter*>(Self);
        if (C->FError) return;
        std::vector<std::string>& Fields = C->Current().Fields;
        if (C->FCount == Fields.size()) Fields.emplace_back();
        Fields[C->FCount++].assign(Data ? static_cast<const char*>(Data) : "", Len);
    }

    static void OnRecord(int Term, void* Self) {
        auto* C = static_cast<Converter*>(Self);
        if (C->FError) return;
        try {
            C->Record(Term);
        } catch (...) {
            C->FError = std::current_exception();
        }
    }

    /// Raises the exception a callback kept, if any.
    void Rethrow() const {
        if (FError) std::rethrow_exception(FError);
    }

    /// Converts and writes the records still held.
    void Finish() { ConvertPending(); }

    void Flush() {
        FSink.Write(FOut);
        FOut.clear();
    }
    bool Failed() const noexcept { return FFailed; }
    unsigned long long Records() const noexcept { return FNumber; }

private:
    void Record(int Term) {
        // With CSV_REPALL_NL every line break outside a record is an empty
        // record of its own: the line feed of a "\r\n" (already written), or
        // a blank line, written as it was and converted in no way.
        // The carriage return that ended a record is written with it, the
        // line feed after it (if any) when it comes: "\r\n" and a lone "\r"
        // stay as they were.
        const bool AfterCR = FAfterCR;
        FAfterCR = Term == '\r';
        if (FCount == 0 && Term == '\n' && AfterCR) {
            // The line feed of a "\r\n" after a held record goes out with it,
            // so that a file of "\r\n" lines is converted in groups too.
            if (FHeld > 0 && FRecords[FHeld - 1].Term == '\r')
                FRecords[FHeld - 1].ThenLF = true;
            else
                FOut += '\n';
            return;
        }
        ++FNumber;
        if (FCount == 0) {
            ConvertPending();
            FOut += Term == '\r' ? "\r" : Term == '\n' ? "\n" : "";
            return;
        }
        THeld& R = Current();
        R.Count = FCount;
        R.Term = Term;
        R.Number = FNumber;
        R.ThenLF = false;
        FCount = 0;
        if (FHeader && !FHeaderRead) {
            FHeaderRead = true;
            ResolveNames(R);
            Write(R);
            return;
        }
        // Held until a group is full, then converted in one batch.
        ++FHeld;
        for (const Column& C : FColumns)
            if (C.Index < R.Count) FHeldBytes += R.Fields[C.Index].size();
        if (FHeld == kGroupRecords || FHeldBytes >= kGroupBytes) ConvertPending();
    }

    /// Writes a record, its fields as they now are.
    void Write(const THeld& R) {
        for (std::size_t I = 0; I < R.Count; ++I) {
            if (I > 0) FOut += FDelim;
            Quote(R.Fields[I], R.Count == 1);
        }
        // -1 is the last record, with no line break.
        if (R.Term == '\r')
            FOut += R.ThenLF ? "\r\n" : "\r";
        else if (R.Term == '\n')
            FOut += '\n';
        if (FOut.size() >= kReadStep) Flush();
    }

    /// The record whose fields are being read: the slot after those held.
    THeld& Current() {
        if (FHeld == FRecords.size()) FRecords.emplace_back();
        return FRecords[FHeld];
    }

    /// Converts the chosen fields of the records held, through one batch
    /// call when there is a batch, and writes the records. Failures are
    /// taken in record order and, within a record, in the order of the
    /// columns asked for, as one field at a time would meet them.
    void ConvertPending() {
        if (FHeld == 0) return;
        if (FBatch) {
            FData.clear();
            FOffsets.assign(1, 0);
            for (std::size_t R = 0; R < FHeld; ++R)
                for (const Column& C : FColumns) {
                    if (C.Index >= FRecords[R].Count) continue;
                    const std::string& Field = FRecords[R].Fields[C.Index];
                    const std::size_t At = FData.size();
                    FData.resize(At + Field.size());
                    if (!Field.empty()) std::memcpy(FData.data() + At, Field.data(), Field.size());
                    FOffsets.push_back(FData.size());
                }
            const TBatchInput In{FData, FOffsets};
            if (In.Count() != 0) FEncrypt ? FBatch->Encrypt(In, FResults) : FBatch->Decrypt(In, FResults);
        }
        std::size_t Value = 0;
        const std::size_t Held = FHeld;
        FHeld = 0;
        FHeldBytes = 0;
        for (std::size_t R = 0; R < Held; ++R) {
            THeld& Rec = FRecords[R];
            for (const Column& C : FColumns) {
                std::string Error;
                if (C.Index >= Rec.Count)
                    Error = "the record has " + std::to_string(Rec.Count) + " fields";
                else
                    Error = FBatch ? Take(Value++, Rec.Fields[C.Index]) : Convert(Rec.Fields[C.Index]);
                if (!Error.empty()) Fail(Rec, C, Error);
            }
            Write(Rec);
        }
        SecureWipe(FData.data(), FData.size());
    }

    /// Value `I` of the batch into `Field`; the failure, if any.
    std::string Take(std::size_t I, std::string& Field) {
        std::string Error;
        if (FResults.Status[I] != TValueStatus::Ok) {
            Error = ValueStatusMessage(FResults.Status[I]);
        } else {
            const std::string_view Out = FResults.Text(I);
            if (FEncrypt || !FO.ExpectUtf8 || IsUtf8(Out)) {
                Field.assign(Out);
                return {};
            }
            Error = msg::NotUtf8;
        }
        WipeString(Field);
        Field.clear();
        return Error;
    }

    /// Reports a failed field: stops the run, or names it on standard error
    /// with --keep-going.
    void Fail(const THeld& Rec, const Column& C, const std::string& Error) {
        FFailed = true;
        const std::string Msg = "record " + std::to_string(Rec.Number) + ", column " + C.Name + ": " + Error;
        if (!FO.KeepGoing) {
            Flush();
            throw ToolError(Msg);
        }
        const std::string Line = Msg + "\n";
        sys::WriteError(Line);
    }

    /// Header names to positions. A name the header bears twice, a plain
    /// number that is also a header name, or one column asked for twice is
    /// a usage error: a guess could leave a secret column in clear.
    void ResolveNames(const THeld& R) {
        bool ByPositionOnly = true;
        for (Column& C : FColumns) {
            std::vector<std::size_t> Hits;
            for (std::size_t I = 0; I < R.Count; ++I)
                if (R.Fields[I] == C.Name) Hits.push_back(I);
            if (C.Numeric && !Hits.empty())
                throw UsageError("--csv: '" + C.Name + "' is both column " + C.Name + " and the name of column " +
                                     std::to_string(Hits[0] + 1) + "; write '#" + C.Name + "' for column " + C.Name +
                                     " or '#" + std::to_string(Hits[0] + 1) + "' for the one named '" + C.Name + "'",
                                 FO.Usage);
            if (!C.ByName) continue;
            ByPositionOnly = false;
            if (Hits.empty()) throw ToolError("tarquel: --csv: no column named '" + C.Name + "' in the header");
            if (Hits.size() > 1)
                throw UsageError("--csv: the header names columns " + std::to_string(Hits[0] + 1) + " and " +
                                     std::to_string(Hits[1] + 1) + " '" + C.Name + "'; choose by position, as '#" +
                                     std::to_string(Hits[0] + 1) + "'",
                                 FO.Usage);
            C.Index = Hits[0];
        }
        RefuseRepeats();
        if (ByPositionOnly) ReportHeader(R);
    }

    void RefuseRepeats() const {
        for (std::size_t I = 0; I < FColumns.size(); ++I)
            for (std::size_t J = 0; J < I; ++J)
                if (FColumns[I].Index == FColumns[J].Index)
                    throw UsageError("--csv: column " + std::to_string(FColumns[I].Index + 1) +
                                         " is asked for twice ('" + FColumns[J].Name + "' and '" + FColumns[I].Name +
                                         "')",
                                     FO.Usage);
    }

    /// Columns by position with a header: the header row on standard error
    /// in one line, so that a forgotten --no-header shows.
    void ReportHeader(const THeld& R) const {
        std::string Line = "tarquel: --csv: header row, left as it is (--no-header if it is data): ";
        for (std::size_t I = 0; I < R.Count; ++I) {
            if (I > 0) Line += FDelim;
            for (const char Ch : R.Fields[I])
                Line += Ch == '\n' ? std::string("\\n") : Ch == '\r' ? std::string("\\r") : std::string(1, Ch);
        }
        sys::WriteError(Line + "\n");
    }

    /// One field through the component, from the IV; the failure, if any.
    std::string Convert(std::string& Field) {
        std::string Error;
        try {
            // Every field is a message of its own.
            if (!FFirst) FKeys.ReloadIV(FT);
            FFirst = false;
            FEncrypt ? FT.EncryptString(Field, FResult) : FT.DecryptString(Field, FResult);
            Field.swap(FResult);
            if (FEncrypt || !FO.ExpectUtf8 || IsUtf8(Field)) return {};
            Error = msg::NotUtf8;
        } catch (const framework::Exception& E) {
            Error = E.what();
        }
        WipeString(Field);
        Field.clear();
        return Error;
    }

    /// Appends `Field`, quoted where a reader would otherwise take it apart,
    /// or take a lone empty field for an empty line.
    void Quote(const std::string& Field, bool Alone) {
        bool Needs = Alone && Field.empty();
        for (const char Ch : Field) Needs |= FSpecial[static_cast<unsigned char>(Ch)];
        if (!Needs) {
            FOut += Field;
            return;
        }
        FOut += '"';
        for (const char Ch : Field) {
            if (Ch == '"') FOut += '"';
            FOut += Ch;
        }
        FOut += '"';
    }

    TTarquel& FT;
    const KeyMaterial& FKeys;
    const Options& FO;
    OutputStream& FSink;
    bool FEncrypt;
    char FDelim;
    bool FHeader;
    std::vector<Column> FColumns;
    std::size_t FCount = 0; // fields of the record being read
    std::string FResult;
    std::string FOut;
    unsigned long long FNumber = 0;
    bool FFirst = true;
    bool FFailed = false;
    bool FHeaderRead = false;
    bool FAfterCR = false;
    bool FSpecial[256] = {}; // the bytes that make a field need quotes
    std::exception_ptr FError;
    std::optional<TBatch> FBatch;
    std::vector<THeld> FRecords; // held records, then the one being read; reused
    std::size_t FHeld = 0;
    std::size_t FHeldBytes = 0;      // of their chosen fields
    std::vector<std::uint8_t> FData; // the chosen fields end to end
    std::vector<std::size_t> FOffsets;
    TBatchResult FResults;

public:
    static constexpr const char* kBom = "\xEF\xBB\xBF";
};

/// Owns a libcsv parser.
struct Parser {
    csv_parser P{};
    explicit Parser(char Delim) {
        if (csv_init(&P, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) throw std::bad_alloc();
        csv_set_delim(&P, static_cast<unsigned char>(Delim));
        // Spaces and tabs are part of the field, as RFC 4180 has it.
        csv_set_space_func(&P, [](unsigned char) { return 0; });
        // Records end in carriage returns and line feeds: libcsv's default.
    }
    ~Parser() { csv_free(&P); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

/// Collects the fields of one column, for identify.
class ColumnReader {
public:
    ColumnReader(const Options& O, const std::function<void(std::string&&)>& Take)
        : FHeader(!O.NoHeader), FColumn(ParseColumns(O.Csv, !O.NoHeader).at(0)), FTake(Take) {}

    static void OnField(void* Data, std::size_t Len, void* Self) {
        auto* C = static_cast<ColumnReader*>(Self);
        if (C->FError) return;
        if (C->FCount == C->FFields.size()) C->FFields.emplace_back();
        C->FFields[C->FCount++].assign(Data ? static_cast<const char*>(Data) : "", Len);
    }

    static void OnRecord(int, void* Self) {
        auto* C = static_cast<ColumnReader*>(Self);
        if (C->FError) return;
        try {
            C->Record();
        } catch (...) {
            C->FError = std::current_exception();
        }
    }

    void Rethrow() const {
        if (FError) std::rethrow_exception(FError);
    }
    std::size_t Records() const noexcept { return FNumber; }

private:
    void Record() {
        if (FCount == 0) return; // a blank line
        ++FNumber;
        if (FHeader && !FHeaderRead) {
            FHeaderRead = true;
            if (FColumn.ByName) {
                std::size_t I = 0;
                while (I < FCount && FFields[I] != FColumn.Name) ++I;
                if (I == FCount)
                    throw ToolError("tarquel: --csv: no column named '" + FColumn.Name + "' in the header");
                FColumn.Index = I;
            }
        } else if (FColumn.Index < FCount) {
            FTake(std::move(FFields[FColumn.Index]));
        }
        FCount = 0;
    }

    bool FHeader;
    Column FColumn;
    std::vector<std::string> FFields;
    std::size_t FCount = 0;
    std::size_t FNumber = 0;
    bool FHeaderRead = false;
    const std::function<void(std::string&&)>& FTake;
    std::exception_ptr FError;
};

} // namespace

void ReadCsvColumn(const Options& O, InputStream& In, const std::function<void(std::string&&)>& Take) {
    ColumnReader C(O, Take);
    Parser P(O.Delimiter);
    auto Malformed = [&] {
        return ToolError("tarquel: " + In.Name() + ": record " + std::to_string(C.Records() + 1) + ": not valid CSV (" +
                         csv_strerror(csv_error(&P.P)) + ")");
    };
    std::vector<std::uint8_t> Buf(kReadStep);
    for (;;) {
        const std::size_t N = In.Read(Buf.data(), Buf.size());
        const std::size_t Parsed =
            N > 0 ? csv_parse(&P.P, Buf.data(), N, ColumnReader::OnField, ColumnReader::OnRecord, &C) : 0;
        C.Rethrow();
        if (Parsed != N) throw Malformed();
        if (N < Buf.size()) break;
    }
    const int Fini = csv_fini(&P.P, ColumnReader::OnField, ColumnReader::OnRecord, &C);
    C.Rethrow();
    if (Fini != 0) throw Malformed();
}

int RunCsv(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, InputStream& In, OutputStream& Out) {
    Converter C(T, Keys, O, Encrypt, Out);
    Parser P(O.Delimiter);
    auto Malformed = [&] {
        C.Finish();
        C.Flush();
        return ToolError("tarquel: " + In.Name() + ": record " + std::to_string(C.Records() + 1) + ": not valid CSV (" +
                         csv_strerror(csv_error(&P.P)) + ")");
    };
    std::vector<std::uint8_t> Buf(kReadStep);
    bool First = true;
    for (;;) {
        const std::size_t N = In.Read(Buf.data(), Buf.size());
        std::size_t From = 0;
        if (First && N >= 3 && std::memcmp(Buf.data(), Converter::kBom, 3) == 0) {
            C.ByteOrderMark();
            From = 3;
        }
        First = false;
        // Libcsv adds a fixed step at each realloc: a step as large as the
        // field so far makes the growth geometric.
        csv_set_blk_size(&P.P, std::max<std::size_t>(kReadStep, P.P.entry_size));
        const std::size_t Parsed =
            N > From ? csv_parse(&P.P, Buf.data() + From, N - From, Converter::OnField, Converter::OnRecord, &C) : 0;
        C.Rethrow();
        if (Parsed != N - From) throw Malformed();
        if (N < Buf.size()) break;
    }
    const int Fini = csv_fini(&P.P, Converter::OnField, Converter::OnRecord, &C);
    C.Rethrow();
    if (Fini != 0) throw Malformed();
    C.Finish();
    C.Flush();
    return C.Failed() ? 1 : 0;
}

} // namespace tarquel::cli
