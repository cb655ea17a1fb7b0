// encrypt-string, decrypt-string, encode, decode and version.
#include <optional>
#include <string>
#include <string_view>

#include <Tarquel/Tarquel.h>
#include <Tarquel/TextCheck.h>

#include "Csv.h"
#include "Io.h"
#include "KeyOptions.h"
#include "Lines.h"
#include "Options.h"
#include "Streams.h"
#include "System.h"

namespace tarquel::cli {

namespace {

/// TEXT from the command line, or else all of the input.
std::string InputText(const Options& O, InputStream* In) {
    return O.Text ? *O.Text : In->ReadAll();
}

/// Opens the input, unless TEXT is given.
InputStream* OpenInput(const Options& O, std::optional<InputStream>& In) {
    if (!O.Text) In.emplace(O.Input);
    return In ? &*In : nullptr;
}

int Convert(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt, InputStream* In, OutputStream& Out) {
    if (O.Lines) return RunLines(T, Keys, O, Encrypt, In, Out);
    if (!O.Csv.empty()) return RunCsv(T, Keys, O, Encrypt, *In, Out);
    std::string Input = InputText(O, In);
    if (!Encrypt && !O.Raw) Input = DropLineBreak(Input);
    std::string Result = Encrypt ? T.EncryptString(Input) : T.DecryptString(Input);
    if (!Encrypt && O.ExpectUtf8 && !IsUtf8(Result)) {
        WipeString(Result);
        throw EInputError(msg::NotUtf8);
    }
    if (Encrypt && !O.Raw) Result += '\n';
    Out.Write(Result);
    return 0;
}

/// A run in which records failed under --keep-going: its result does not
/// take the place of OUT. A file OUT stays as it was (a new one is not
/// created), and the result, the records that did convert and an empty one
/// for each failed one, is kept beside it under a name given on standard
/// error.
void KeepFailedResult(OutputStream& Out) {
    if (!Out.Replaces()) return;
    const std::string Kept = Out.KeepBeside();
    sys::WriteError("tarquel: " + Out.Name() + ": left as it was, since records failed; the records that did " +
                    "convert, with an empty line or field for each one that failed, are in " + Kept + "\n");
}

int RunStringCommand(const Options& O, bool Encrypt) {
    if (Encrypt && O.Raw) RefuseRawToTerminal(O);
    RefuseSecretFileAsOutput(O.Keys, O.Output);
    RefuseSecretFileOnStandardInput(O);
    TTarquel T;
    T.SetCipherMode(O.Mode);
    T.SetStringMode(O.Raw ? smNormal : smEncode);
    T.SetStrictPadding(!Encrypt && !O.LaxPadding);
    KeyMaterial Keys(O.Keys, O.Mode, Encrypt);
    Keys.Load(T);
    T.CheckKeys();
    std::optional<InputStream> In;
    InputStream* Input = OpenInput(O, In);
    // A regular (or new) OUT is written under a temporary name and put in
    // place only on success.
    TOutputRules Rules;
    Rules.Guarded = SecretFiles(O.Keys);
    OutputStream Out(O.Output, std::move(Rules));
    const int Status = Convert(T, Keys, O, Encrypt, Input, Out);
    // IN has been read to its end; it may be OUT itself, which is replaced next.
    if (In) In->Close();
    if (Status != 0)
        KeepFailedResult(Out);
    else
        Out.Commit();
    return Status;
}

} // namespace

int RunEncryptString(const Options& O) {
    return RunStringCommand(O, true);
}

int RunDecryptString(const Options& O) {
    return RunStringCommand(O, false);
}

int RunEncode(const Options& O) {
    TTarquel T;
    std::optional<InputStream> In;
    InputStream* Input = OpenInput(O, In);
    OutputStream Out("-");
    Out.Write(T.EncodeString(InputText(O, Input)) + "\n");
    return 0;
}

int RunDecode(const Options& O) {
    TTarquel T;
    std::optional<InputStream> In;
    InputStream* Input = OpenInput(O, In);
    OutputStream Out("-");
    Out.Write(T.DecodeString(std::string(DropLineBreak(InputText(O, Input)))));
    return 0;
}

int RunVersion(const Options&) {
    OutputStream Out("-");
    Out.Write(VersionText() + "\n");
    return 0;
}

} // namespace tarquel::cli
