// encrypt-string, decrypt-string, encode, decode and version.
#include <string>
#include <string_view>
#include <unistd.h>

#include <Tarquel/Tarquel.h>

#include "Io.h"
#include "KeyOptions.h"
#include "Lines.h"
#include "Options.h"

namespace tarquel::cli {

namespace {

/// TEXT from the command line, or else all of standard input.
std::string InputText(const Options& O) {
    return O.Text ? *O.Text : ReadAll(STDIN_FILENO);
}

int RunStringCommand(const Options& O, bool Encrypt) {
    RefuseSecretFileAsOutput(O.Keys, "-");
    TTarquel T;
    T.SetCipherMode(O.Mode);
    T.SetStringMode(O.Raw ? smNormal : smEncode);
    T.SetStrictPadding(!Encrypt && !O.LaxPadding);
    KeyMaterial Keys(O.Keys);
    Keys.Load(T);
    T.CheckKeys();
    if (O.Lines) return RunLines(T, Keys, O, Encrypt);

    std::string Input = InputText(O);
    if (!Encrypt && !O.Raw) Input = DropLineBreak(Input);
    std::string Result = Encrypt ? T.EncryptString(Input) : T.DecryptString(Input);
    if (Encrypt && !O.Raw) Result += '\n';
    WriteStdout(Result);
    return 0;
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
    WriteStdout(TTarquel::GetVersion() + "\n");
    return 0;
}

} // namespace tarquel::cli
