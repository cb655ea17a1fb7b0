/*
 * Reads the key and the IV from hex, text, files, an environment variable or a hidden terminal
 * prompt, and guards the paths those secrets come from. The Refuse functions run before
 * KeyMaterial is built: one rejects an output that is a secret file, the other rejects a secret
 * file that is the same standard input the data comes from. KeyMaterial reads each source once and
 * holds the bytes. Load and ReloadIV hand them to TTarquel, using the byte entry point for values
 * given in hex and the string entry point otherwise. Buffers that held secrets are wiped with
 * SecureWipe once they are no longer needed or when a check fails.
 */
#include "KeyOptions.h"

#include <cerrno>
#include <span>
#include <utility>

#include <Tarquel/SecureWipe.h>

#include "Io.h"
#include "Prompt.h"
#include "System.h"

namespace tarquel::cli {

namespace {

// Key and IV files hold a few bytes; anything bigger is a wrong path.
constexpr std::size_t kMaxSecretFile = 1 << 20;

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Relies on IsHexBytes having accepted Hex. Each pair of digits becomes one byte, high digit
// first, so "0aFF" gives the bytes 0x0A and 0xFF.
std::string DecodeHex(std::string_view Hex) {
    std::string Out(Hex.size() / 2, '\0');
    for (std::size_t I = 0; I < Out.size(); ++I)
        Out[I] = static_cast<char>(HexValue(Hex[2 * I]) * 16 + HexValue(Hex[2 * I + 1]));
    return Out;
}

/// The file's bytes less one trailing line break ("\n" or "\r\n"), so
/// that a key written with echo or a Windows editor works, and less a
/// UTF-8 byte-order mark in front (some Windows editors write one), with a
/// note on standard error: a binary key starting with those bytes goes by
/// --key.
std::string ReadSecretFile(const std::string& Path, const char* Option) {
    const int Fd = sys::OpenRead(Path);
    if (Fd < 0)
        throw ToolError(std::string("tarquel: ") + Option + ": cannot open " + Path + ": " + sys::ErrorText(errno));
    // The buffer is one byte larger than the limit, so a read that fills it shows the file exceeds
    // 1 MiB without reading the rest.
    std::string Data(kMaxSecretFile + 1, '\0');
    std::size_t N = 0;
    try {
        N = ReadFull(Fd, reinterpret_cast<std::uint8_t*>(Data.data()), Data.size());
    } catch (...) {
        sys::Close(Fd);
        // A failed read may already have left key bytes in the buffer, so the buffer is wiped
        // before the error goes out.
        SecureWipe(Data.data(), Data.size());
        throw ToolError(std::string("tarquel: ") + Option + ": cannot read " + Path);
    }
    sys::Close(Fd);
    if (N > kMaxSecretFile) {
        SecureWipe(Data.data(), Data.size());
        throw ToolError(std::string("tarquel: ") + Option + ": " + Path + " is larger than 1 MiB");
    }
    std::string_view Bytes(Data.data(), N);
    // The byte-order mark is removed before the line break, so a file holding the mark, the value
    // and "\r\n" yields the value alone.
    if (Bytes.starts_with("\xEF\xBB\xBF")) {
        Bytes.remove_prefix(3);
        sys::WriteError(std::string("tarquel: ") + Option + ": " + Path +
                        " starts with a UTF-8 byte-order mark; it is not taken as part of the value\n");
    }
    // Out copies only the kept bytes; Data still holds the raw file and is wiped after the copy.
    std::string Out(DropLineBreak(Bytes));
    SecureWipe(Data.data(), Data.size());
    return Out;
}

std::span<const std::uint8_t> AsBytes(const std::string& S) {
    return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

} // namespace

void RefuseSecretFileAsOutput(const KeySources& S, const std::string& Output) {
    sys::FileInfo Out;
    // Only an existing regular file can be a secret file, so a missing path, a pipe or a terminal
    // returns at once. SameFile then catches the same file under another name or through a link.
    if (!(Output == "-" ? sys::Stat(sys::kStdout, Out) : sys::Stat(Output, Out)) || !Out.Regular()) return;
    const std::pair<const std::optional<std::string>*, const char*> Files[] = {{&S.KeyFile, "--key-file"},
                                                                               {&S.IVFile, "--iv-file"}};
    for (const auto& [File, Option] : Files) {
        sys::FileInfo St;
        if (*File && sys::Stat(**File, St) && St.SameFile(Out))
            throw ToolError("tarquel: " + DisplayName(Output, false) + ": refused as output: it is the " + Option +
                            " file");
    }
}

std::vector<std::string> SecretFiles(const KeySources& S) {
    std::vector<std::string> Files;
    if (S.KeyFile) Files.push_back(*S.KeyFile);
    if (S.IVFile) Files.push_back(*S.IVFile);
    return Files;
}

bool IsStandardInput(const std::string& Input) {
    return Input == "-" || Input == "/dev/stdin" || sys::DescriptorName(Input) == std::optional<int>(sys::kStdin);
}

void RefuseSecretFileOnStandardInput(const Options& O) {
    // The data comes from standard input when no TEXT and no FILEs are given and the input is
    // standard input, or when any FILE names standard input.
    bool DataOnStandardInput = !O.Text && O.Files.empty() && IsStandardInput(O.Input);
    for (const std::string& File : O.Files) DataOnStandardInput = DataOnStandardInput || IsStandardInput(File);
    if (!DataOnStandardInput) return;
    sys::FileInfo In;
    // If standard input cannot be stat'ed, only the name checks ("-", /dev/stdin, descriptor
    // names) still apply.
    const bool HaveIn = sys::Stat(sys::kStdin, In);
    auto Refuse = [&](const std::string& Path, const char* Option) {
        sys::FileInfo St;
        if (IsStandardInput(Path) || (HaveIn && sys::Stat(Path, St) && St.SameFile(In)))
            throw UsageError(std::string(Option) + ": '" + Path +
                                 "' is standard input, which the data comes from; give the value another way",
                             O.Usage);
    };
    const KeySources& S = O.Keys;
    if (S.KeyFile) Refuse(*S.KeyFile, "--key-file");
    if (S.IVFile) Refuse(*S.IVFile, "--iv-file");
    // Identify's --iv-file candidates are read like --iv-file, so they get the same check.
    for (const IVCandidate& C : O.IVCandidates)
        if (C.From == IVCandidate::Kind::File) Refuse(C.Value, "--iv-file");
}

bool IsHexBytes(std::string_view Hex) {
    if (Hex.size() % 2 != 0) return false;
    for (char C : Hex)
        if (HexValue(C) < 0) return false;
    return true;
}

void WipeString(std::string& S) noexcept {
    SecureWipe(S.data(), S.size());
}

void WipeSources(KeySources& S) noexcept {
    // File sources and the environment variable's name are paths or names, not values, so only the
    // hex and text sources are wiped.
    for (std::optional<std::string>* Src : {&S.KeyHex, &S.KeyText, &S.IVHex, &S.IVText})
        if (*Src) WipeString(**Src);
}

void WipeCandidates(std::vector<IVCandidate>& List) noexcept {
    for (IVCandidate& C : List)
        if (C.From != IVCandidate::Kind::File) WipeString(C.Value);
}

std::string ReadIVCandidate(const IVCandidate& C) {
    switch (C.From) {
    case IVCandidate::Kind::Hex: return DecodeHex(C.Value);
    case IVCandidate::Kind::Text: return C.Value;
    case IVCandidate::Kind::File: return ReadSecretFile(C.Value, "--iv-file");
    }
    return {};
}

// The first key source present wins, in the order hex, text, file, environment. The IV below
// follows the order hex, text, file.
KeyMaterial::KeyMaterial(const KeySources& S, TCipherMode Mode, bool Confirm) {
    if (S.KeyHex) {
        FKey = DecodeHex(*S.KeyHex);
        FKeyIsBytes = true;
    } else if (S.KeyText) {
        FKey = *S.KeyText;
    } else if (S.KeyFile) {
        FKey = ReadSecretFile(*S.KeyFile, "--key-file");
    } else if (S.KeyEnv) {
        std::optional<std::string> Value = sys::Environment(*S.KeyEnv);
        if (!Value) throw ToolError("tarquel: --key-env: the environment variable " + *S.KeyEnv + " is not set");
        FKey = *Value;
        // The copy returned from the environment is wiped once FKey holds its own.
        WipeString(*Value);
    } else {
        // Nobody should type a key for a run that fails anyway.
        if (Mode != ECB && !S.IVHex && !S.IVText && !S.IVFile) throw EKeyError(msg::IVNotSet);
        FKey = ReadHiddenLine("Key text: ");
        if (Confirm) {
            std::string Again = ReadHiddenLine("Key text again: ");
            const bool Same = Again == FKey;
            WipeString(Again);
            if (!Same) {
                // A constructor that throws never runs its destructor, so FKey is wiped by hand
                // here and before the empty-IV error.
                WipeString(FKey);
                throw ToolError("tarquel: keys do not match");
            }
        }
    }

    if (S.IVHex) {
        FIV = DecodeHex(*S.IVHex);
        FIVIsBytes = true;
    } else if (S.IVText) {
        FIV = *S.IVText;
    } else if (S.IVFile) {
        FIV = ReadSecretFile(*S.IVFile, "--iv-file");
    }
    // An empty IV would be all zeros: more likely an unset variable or an
    // empty file than a choice. A zero IV is written out on purpose.
    if (FIV && FIV->empty() && Mode != ECB) {
        WipeString(FKey);
        throw ToolError("tarquel: the IV is empty (an unset variable or an empty file?); an all-zero IV is "
                        "given as --iv 0000000000000000");
    }
}

KeyMaterial::~KeyMaterial() {
    WipeString(FKey);
    if (FIV) WipeString(*FIV);
}

// The key is initialised first, then the IV, if any, is loaded through ReloadIV.
void KeyMaterial::Load(TTarquel& T) const {
    if (FKeyIsBytes)
        T.InitialiseByte(AsBytes(FKey));
    else
        T.InitialiseString(FKey);
    ReloadIV(T);
}

// The IV goes back in by the same entry point it was first loaded with, so each record restarts
// from the same chain state.
void KeyMaterial::ReloadIV(TTarquel& T) const {
    if (!FIV) return;
    if (FIVIsBytes)
        T.LoadIVByte(AsBytes(*FIV));
    else
        T.LoadIVString(*FIV);
}

} // namespace tarquel::cli
