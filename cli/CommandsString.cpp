// encrypt-string, decrypt-string, encode, decode and version.
#include <string>
#include <string_view>
#include <unistd.h>

#include <Tarquel/Tarquel.h>

#include "Io.h"
#include "KeyOptions.h"
#include "Options.h"

namespace tarquel::cli {

namespace {

/// TEXT from the command line, or else all of standard input.
std::string InputText(const Options& O) {
    return O.Text ? *O.Text : ReadAll(STDIN_FILENO);
}

/// The lines of TEXT or of standard input, one at a time, without their
/// line breaks; memory grows only with the longest line.
class LineSource {
public:
    explicit LineSource(const std::optional<std::string>& Text) : FText(Text) {}

    bool Next(std::string& Line) {
        for (;;) {
            const std::string_view Pending = std::string_view(FBuf).substr(FPos);
            if (const auto Nl = Pending.find('\n'); Nl != std::string_view::npos) {
                Line.assign(Pending.substr(0, Nl));
                FPos += Nl + 1;
                return true;
            }
            if (FAtEnd) {
                // A last line without a line break still counts.
                if (Pending.empty()) return false;
                Line.assign(Pending);
                FPos = FBuf.size();
                return true;
            }
            Refill();
        }
    }

private:
    void Refill() {
        FBuf.erase(0, FPos);
        FPos = 0;
        if (FText) {
            FBuf += *FText;
            FAtEnd = true;
            return;
        }
        constexpr std::size_t kStep = 65536;
        const std::size_t Old = FBuf.size();
        FBuf.resize(Old + kStep);
        const std::size_t N = ReadFull(STDIN_FILENO, reinterpret_cast<std::uint8_t*>(FBuf.data()) + Old, kStep);
        FBuf.resize(Old + N);
        FAtEnd = N < kStep;
    }

    const std::optional<std::string>& FText;
    std::string FBuf;
    std::size_t FPos = 0;
    bool FAtEnd = false;
};

/// Collects output lines and writes them in batches.
class LineSink {
public:
    void Add(const std::string& Line) {
        FBuf += Line;
        FBuf += '\n';
        if (FBuf.size() >= 65536) Flush();
    }
    void Flush() {
        WriteStdout(FBuf);
        FBuf.clear();
    }

private:
    std::string FBuf;
};

int RunLines(TTarquel& T, const KeyMaterial& Keys, const Options& O, bool Encrypt) {
    LineSource Source(O.Text);
    LineSink Sink;
    std::string Line;
    std::string Result;
    for (unsigned long long Number = 1; Source.Next(Line); ++Number) {
        // Without --chain every line is a message of its own.
        if (!O.Chain && Number > 1) Keys.ReloadIV(T);
        // Printable text has no carriage return: one is part of the line break.
        if (!Encrypt && Line.ends_with('\r')) Line.pop_back();
        try {
            Encrypt ? T.EncryptString(Line, Result) : T.DecryptString(Line, Result);
        } catch (const framework::Exception& E) {
            Sink.Flush();
            throw ToolError("line " + std::to_string(Number) + ": " + E.what());
        }
        Sink.Add(Result);
    }
    Sink.Flush();
    return 0;
}

int RunStringCommand(const Options& O, bool Encrypt) {
    TTarquel T;
    T.SetCipherMode(O.Mode);
    T.SetStringMode(O.Raw ? smNormal : smEncode);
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
