// encrypt-string, decrypt-string, encode, decode and version.
#include <cerrno>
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
#include "Output.h"
#include "System.h"

namespace tarquel::cli {

namespace {

/// TEXT from the command line, or else all of standard input.
std::string InputText(const Options& O) {
    return O.Text ? *O.Text : ReadAll(sys::kStdin);
}

int Convert(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt) {
    if (O.Lines) return RunLines(T, Keys, O, Encrypt);
    if (!O.Csv.empty()) return RunCsv(T, Keys, O, Encrypt);
    std::string Input = InputText(O);
    if (!Encrypt && !O.Raw) Input = DropLineBreak(Input);
    std::string Result = Encrypt ? T.EncryptString(Input) : T.DecryptString(Input);
    if (!Encrypt && O.ExpectUtf8 && !IsUtf8(Result)) {
        WipeString(Result);
        throw EInputError(msg::NotUtf8);
    }
    if (Encrypt && !O.Raw) Result += '\n';
    WriteStdout(Result);
    return 0;
}

int RunStringCommand(const Options& O, bool Encrypt) {
    if (Encrypt && O.Raw) RefuseRawToTerminal(O);
    RefuseSecretFileAsOutput(O.Keys, O.Output);
    TTarquel T;
    T.SetCipherMode(O.Mode);
    T.SetStringMode(O.Raw ? smNormal : smEncode);
    T.SetStrictPadding(!Encrypt && !O.LaxPadding);
    KeyMaterial Keys(O.Keys, O.Mode, Encrypt);
    Keys.Load(T);
    T.CheckKeys();
    OpenInputAsStdin(O.Input);

    // OUT takes the place of standard output; a regular (or new) OUT is
    // written under a temporary name and put in place only on success.
    std::optional<OutputFile> Out;
    if (O.Output != "-") {
        try {
            Out.emplace(O.Output);
        } catch (const framework::Exception& E) {
            throw Named(O.Output, E);
        }
        if (!sys::Redirect(Out->Fd(), sys::kStdout))
            throw Named(O.Output, EFileError("Tarquel: Could not open output file", errno));
    }
    const int Status = Convert(T, Keys, O, Encrypt);
    // IN has been read to its end; it may be OUT itself, which is replaced next.
    if (O.Input != "-") sys::DetachStandardInput();
    if (Out) {
        // A run that failed records under --keep-going still gives its
        // output: the good records, and an empty one for each bad one.
        try {
            Out->Commit();
        } catch (const framework::Exception& E) {
            throw Named(O.Output, E);
        }
    }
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
    WriteStdout(T.EncodeString(InputText(O)) + "\n");
    return 0;
}

int RunDecode(const Options& O) {
    TTarquel T;
    WriteStdout(T.DecodeString(std::string(DropLineBreak(InputText(O)))));
    return 0;
}

int RunVersion(const Options&) {
    WriteStdout(VersionText() + "\n");
    return 0;
}

} // namespace tarquel::cli
