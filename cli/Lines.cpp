#include "Lines.h"

#include <cstring>
#include <optional>
#include <vector>

#include <Tarquel/Batch.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/TextCheck.h>

#include "Io.h"
#include "System.h"

namespace tarquel::cli {

namespace {

constexpr std::size_t kReadStep = 1 << 16;

/// Collects output records and writes them in batches.
class RecordSink {
public:
    RecordSink(OutputStream& Out, char Separator) : FOut(Out), FSep(Separator) {}
    void Add(const std::string& Record) {
        if (Record.size() >= kReadStep) {
            // A long record goes out as it is, without a copy.
            Flush();
            FOut.Write(Record);
        } else {
            FBuf += Record;
        }
        FBuf += FSep;
        if (FBuf.size() >= kReadStep) Flush();
    }
    void Flush() {
        FOut.Write(FBuf);
        FBuf.clear();
    }

private:
    OutputStream& FOut;
    char FSep;
    std::string FBuf;
};

bool Holds(std::string_view S, char C) {
    return std::memchr(S.data(), C, S.size()) != nullptr;
}

/// A line break of either kind in `S`: one pass, no call per short value.
bool HoldsBreak(std::string_view S) {
    for (const char C : S)
        if (C == '\n' || C == '\r') return true;
    return false;
}

/// Why the plaintext `Out` cannot go out as one record, or nothing: a
/// plaintext holding the separator would come out as two records, one
/// holding a carriage return as a different one.
std::string PlaintextRefusal(std::string_view Out, const Options& O) {
    if (O.Null ? Holds(Out, '\0') : HoldsBreak(Out))
        return O.Null ? "the plaintext holds a NUL byte" : "the plaintext holds a line break";
    if (O.ExpectUtf8 && !IsUtf8(Out)) return msg::NotUtf8;
    return {};
}

std::string TooLong(const Options& O) {
    return "longer than --max-line (" + std::to_string(O.MaxLine) + " bytes)";
}

/// Puts record `Number`'s result out, or its failure `Error`: without
/// --keep-going the run stops there, with it an empty record takes its
/// place and the failure goes to standard error. True when it failed.
bool Settle(RecordSink& Sink, const Options& O, unsigned long long Number, const std::string& Result,
            const std::string& Error) {
    if (Error.empty()) {
        Sink.Add(Result);
        return false;
    }
    const std::string Msg = (O.Null ? "record " : "line ") + std::to_string(Number) + ": " + Error;
    if (!O.KeepGoing) {
        Sink.Flush();
        throw ToolError(Msg);
    }
    Sink.Add("");
    sys::WriteError(Msg + "\n");
    return true;
}

/// A group's records end to end, wiped however the run ends.
struct GroupBytes {
    std::vector<std::uint8_t> V;
    ~GroupBytes() { SecureWipe(V.data(), V.size()); }
};

/// Records at a time through one batch call, and the bytes after which a
/// group is closed early: memory stays a small multiple of the longest
/// record.
constexpr std::size_t kGroupRecords = 4096;
constexpr std::size_t kGroupBytes = 1 << 20;

/// The batch of a run whose records each start from the IV; none when no
/// key (or, outside ECB, no IV) is loaded, a failure every record then
/// reports on its own.
std::optional<TBatch> BatchFor(const TTarquel& T) {
    try {
        return TBatch(T);
    } catch (const framework::Exception&) {
        return std::nullopt;
    }
}

/// RunLines for records that each start from the IV: groups of records
/// through the batch, the results and failures then taken in record order,
/// each as the record-by-record loop gives it.
int RunBatched(const TBatch& B, RecordSource& Source, RecordSink& Sink, const Options& O, bool Encrypt) {
    struct Entry {
        RecordSource::Got Got;
        bool HasCR; // refused before encryption
    };
    std::vector<Entry> Entries;
    GroupBytes Group;
    std::vector<std::uint8_t>& Data = Group.V;
    std::vector<std::size_t> Offsets;
    TBatchResult R;
    std::string Record;
    std::string Result;
    bool Failed = false;
    bool End = false;
    unsigned long long Number = 0;
    while (!End) {
        Entries.clear();
        Data.clear();
        Offsets.assign(1, 0);
        while (Entries.size() < kGroupRecords && Data.size() < kGroupBytes) {
            const RecordSource::Got Got = Source.Next(Record);
            if (Got == RecordSource::Got::End) {
                End = true;
                break;
            }
            // A line holding a carriage return of its own would come back as a
            // plaintext that cannot be written as one line: refused on the
            // way in, as on the way out.
            const bool HasCR = Got == RecordSource::Got::Record && Encrypt && !O.Null && Holds(Record, '\r');
            Entries.push_back({Got, HasCR});
            if (Got != RecordSource::Got::Record || HasCR) continue;
            const std::size_t At = Data.size();
            Data.resize(At + Record.size());
            if (!Record.empty()) std::memcpy(Data.data() + At, Record.data(), Record.size());
            Offsets.push_back(Data.size());
        }
        const TBatchInput In{Data, Offsets};
        if (In.Count() != 0) Encrypt ? B.Encrypt(In, R) : B.Decrypt(In, R);
        std::size_t Value = 0;
        for (const Entry& E : Entries) {
            ++Number;
            std::string Error;
            if (E.Got == RecordSource::Got::TooLong) {
                Error = TooLong(O);
            } else if (E.HasCR) {
                Error = "the line holds a carriage return";
            } else if (const TValueStatus S = R.Status[Value]; S != TValueStatus::Ok) {
                Error = ValueStatusMessage(S);
                ++Value;
            } else {
                const std::string_view Out = R.Text(Value++);
                if (!Encrypt) Error = PlaintextRefusal(Out, O);
                if (Error.empty()) Result.assign(Out);
            }
            if (Settle(Sink, O, Number, Result, Error)) Failed = true;
        }
    }
    Sink.Flush();
    SecureWipe(Result.data(), Result.size());
    return Failed ? 1 : 0;
}

} // namespace

RecordSource::RecordSource(const std::optional<std::string>& Text, InputStream* In, char Separator,
                           std::uint64_t MaxLen)
    : FText(Text), FIn(In), FSep(Separator), FMax(MaxLen), FAtEnd(Text.has_value()) {}

std::string_view RecordSource::Pending() const {
    const std::string_view All = FText ? std::string_view(*FText) : std::string_view(FBuf);
    return All.substr(FPos);
}

bool RecordSource::Refill() {
    if (FAtEnd) return false;
    // Dropping the records already taken costs no more than they did.
    if (FPos > 0 && FPos >= FBuf.size() / 2) {
        FBuf.erase(0, FPos);
        FScan -= FPos;
        FPos = 0;
    }
    const std::size_t Old = FBuf.size();
    FBuf.resize(Old + kReadStep);
    const std::size_t N = FIn->Read(reinterpret_cast<std::uint8_t*>(FBuf.data()) + Old, kReadStep);
    FBuf.resize(Old + N);
    FAtEnd = N < kReadStep;
    return N > 0;
}

RecordSource::Got RecordSource::Next(std::string& Record) {
    bool Skipping = false;
    for (;;) {
        const std::string_view Rest = Pending();
        const std::size_t From = FScan - FPos;
        const void* Hit = From < Rest.size() ? std::memchr(Rest.data() + From, FSep, Rest.size() - From) : nullptr;
        if (Hit) {
            const auto Len = static_cast<std::size_t>(static_cast<const char*>(Hit) - Rest.data());
            // A "\r\n" counts as the line break: the carriage return is not
            // part of the record.
            const std::size_t Keep = FSep == '\n' && Len > 0 && Rest[Len - 1] == '\r' ? Len - 1 : Len;
            if (!Skipping && Keep <= FMax) Record.assign(Rest.substr(0, Keep));
            FPos += Len + 1;
            FScan = FPos;
            return Skipping || Keep > FMax ? Got::TooLong : Got::Record;
        }
        FScan = FPos + Rest.size();
        // (One byte more may be the "\r" of a "\r\n".)
        if (!Rest.empty() && Rest.size() - 1 > FMax) {
            // Far too long: its bytes are dropped as they come.
            Skipping = true;
            FPos = FScan;
        }
        if (!Refill()) {
            if (Skipping) return Got::TooLong;
            const std::string_view Last = Pending();
            if (Last.empty()) return Got::End;
            FPos += Last.size();
            FScan = FPos;
            const std::size_t Keep = FSep == '\n' && Last.back() == '\r' ? Last.size() - 1 : Last.size();
            if (Keep > FMax) return Got::TooLong;
            Record.assign(Last.substr(0, Keep));
            return Got::Record;
        }
    }
}

int RunLines(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, InputStream* In, OutputStream& Out) {
    const char Sep = O.Null ? '\0' : '\n';
    RecordSource Source(O.Text, In, Sep, O.MaxLine);
    RecordSink Sink(Out, Sep);
    std::string Record;
    std::string Result;
    bool Failed = false;
    // Without --chain every record is a message of its own.
    if (!O.Chain)
        if (const std::optional<TBatch> B = BatchFor(T)) return RunBatched(*B, Source, Sink, O, Encrypt);
    for (unsigned long long Number = 1;; ++Number) {
        const RecordSource::Got Got = Source.Next(Record);
        if (Got == RecordSource::Got::End) break;
        // Without --chain every record is a message of its own.
        if (!O.Chain && Number > 1) Keys.ReloadIV(T);
        std::string Error;
        if (Got == RecordSource::Got::TooLong) {
            Error = TooLong(O);
        } else {
            try {
                // A line holding a carriage return of its own would come back
                // as a plaintext that cannot be written as one line: refused
                // on the way in, as on the way out.
                if (Encrypt && !O.Null && Holds(Record, '\r'))
                    Error = "the line holds a carriage return";
                else
                    Encrypt ? T.EncryptString(Record, Result) : T.DecryptString(Record, Result);
                if (Error.empty() && !Encrypt) Error = PlaintextRefusal(Result, O);
            } catch (const framework::Exception& E) {
                Error = E.what();
            }
        }
        if (Settle(Sink, O, Number, Result, Error)) Failed = true;
    }
    Sink.Flush();
    return Failed ? 1 : 0;
}

} // namespace tarquel::cli
