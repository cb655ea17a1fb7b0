// DecryptStream over arbitrary ciphertext, with streams that may fail: the
// input's Read or the output's Write at a chosen call moves half the bytes
// asked or throws. The exception, the bytes written (the output's older
// tail kept) and the chaining register are checked against a model built
// from DecryptBlock on a second instance.
//
// Input: a flags byte (bits 0-1 cipher mode, bit 2 no key, bit 3 no IV), a
// fault byte (bits 0-1: none, short, throwing; bit 2: on the output;
// bits 4-7: the call it hits), the output's old length (2 bytes), the
// input's starting position (2 bytes), a key length byte, the key, 8 IV
// bytes, then the ciphertext.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <framework/Streams.h>

#include "FuzzSupport.h"

using namespace tarquel;
using framework::TMemoryStream;
using framework::TSeekOrigin;

namespace {

constexpr std::int64_t kChunk = 4096;

enum class Fault { None, Short, Throw };

// A memory stream whose Read or Write goes wrong at one chosen call.
class FaultyStream : public framework::TStream {
public:
    FaultyStream(TMemoryStream& Inner, Fault Kind, bool OnWrite, int AtCall)
        : FInner(Inner), FKind(Kind), FOnWrite(OnWrite), FAtCall(AtCall) {}

    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        if (!FOnWrite && ++FCalls == FAtCall) {
            if (FKind == Fault::Throw) throw framework::EStreamError("injected read fault");
            if (FKind == Fault::Short) Count /= 2;
        }
        return FInner.Read(Buffer, Count);
    }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        if (FOnWrite && ++FCalls == FAtCall) {
            if (FKind == Fault::Throw) throw framework::EStreamError("injected write fault");
            if (FKind == Fault::Short) Count /= 2;
        }
        return FInner.Write(Buffer, Count);
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override { return FInner.Seek(Offset, Origin); }
    std::int64_t Size() override { return FInner.Size(); }

private:
    TMemoryStream& FInner;
    Fault FKind;
    bool FOnWrite;
    int FAtCall;
    int FCalls = 0;
};

std::vector<std::uint8_t> Bytes(const std::string& S) {
    return {S.begin(), S.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::Input In(Data, Size);
    const std::uint8_t Flags = In.Byte();
    const TCipherMode Mode = fuzz::ModeOf(Flags);
    const bool WithKey = !(Flags & 4);
    const bool WithIV = !(Flags & 8);
    const std::uint8_t FaultByte = In.Byte();
    const auto Kind = static_cast<Fault>(std::min(FaultByte & 3, 2));
    const bool FaultOnWrite = FaultByte & 4;
    const int FaultAt = 1 + (FaultByte >> 4) % 5;
    const std::size_t OldLength = In.Word() % 10000;
    const std::int64_t StartPos = In.Word();
    const std::string Key = In.Bytes(1 + In.Byte() % 56);
    const std::string IV = In.Bytes(8);
    const std::string Cipher = In.Rest();

    auto Prepare = [&](TTarquel& T) {
        T.SetCipherMode(Mode);
        if (WithKey && !Key.empty()) T.InitialiseString(Key);
        if (WithIV) T.LoadIVString(IV);
    };
    TTarquel T;
    Prepare(T);

    TMemoryStream Source(Bytes(Cipher));
    Source.Seek(std::min<std::int64_t>(StartPos, Source.Size()), framework::soBeginning);
    TMemoryStream Target(std::vector<std::uint8_t>(OldLength, 0xEE));
    Target.Seek(0, framework::soEnd);
    FaultyStream InStream(Source, FaultOnWrite ? Fault::None : Kind, false, FaultAt);
    FaultyStream OutStream(Target, FaultOnWrite ? Kind : Fault::None, true, FaultAt);

    // The model: every block decrypted one by one; the register noted after
    // each chunk.
    const auto S = static_cast<std::int64_t>(Cipher.size());
    const std::int64_t Chunks = (S + kChunk - 1) / kChunk;
    const std::int64_t FinalLen = S - (Chunks - 1) * kChunk;
    std::string Plain = Cipher.substr(0, static_cast<std::size_t>(S / 8 * 8));
    std::vector<TBlock> RegisterAfter{T.ChainRegister()};
    if (T.KeyLoaded() && (Mode == ECB || WithIV)) {
        TTarquel M;
        Prepare(M);
        for (std::size_t Off = 0; Off < Plain.size(); Off += 8) {
            TBlock B;
            std::copy_n(Plain.data() + Off, 8, reinterpret_cast<char*>(B.data()));
            M.DecryptBlock(B, B);
            std::copy_n(reinterpret_cast<const char*>(B.data()), 8, Plain.data() + Off);
            if ((Off + 8) % kChunk == 0 || Off + 8 == Plain.size()) RegisterAfter.push_back(M.ChainRegister());
        }
    }

    // Walks the chunks as the operation must: the expected exception, the
    // bytes written and the number of chunks decrypted.
    std::string ExpectedError;
    std::size_t Written = 0;
    std::size_t Decrypted = 0;
    if (S != 0 && S % 8 != 0) {
        ExpectedError = "EInputError: Tarquel: Input not valid - length not a multiple of 8";
    } else {
        for (std::int64_t C = 1; C <= Chunks && ExpectedError.empty(); ++C) {
            const std::int64_t Len = C == Chunks ? FinalLen : kChunk;
            if (!FaultOnWrite && FaultAt == C && Kind != Fault::None) {
                ExpectedError = Kind == Fault::Throw ? "Exception: injected read fault"
                                                     : "EFileError: Tarquel: Error reading input stream";
                break;
            }
            if (!T.KeyLoaded()) {
                ExpectedError = "EKeyError: Tarquel: Key not set";
                break;
            }
            if (Mode != ECB && !WithIV) {
                ExpectedError = "EKeyError: Tarquel: IV not set";
                break;
            }
            ++Decrypted;
            std::int64_t Out = Len;
            if (C == Chunks) {
                const auto P = static_cast<unsigned char>(Plain.back());
                if (P > Len) {
                    ExpectedError = "EInputError: Tarquel: Input not valid - bad padding";
                    break;
                }
                Out -= P;
            }
            if (FaultOnWrite && FaultAt == C && Kind == Fault::Throw) {
                ExpectedError = "Exception: injected write fault";
            } else if (FaultOnWrite && FaultAt == C && Kind == Fault::Short && Out > 0) {
                ExpectedError = "EFileError: Tarquel: Error writing output stream";
                Written += static_cast<std::size_t>(Out / 2);
            } else {
                Written += static_cast<std::size_t>(Out);
            }
        }
    }

    const std::string Error = fuzz::ErrorOf([&] { T.DecryptStream(InStream, OutStream); });
    fuzz::Check(Error == ExpectedError, "expected '" + ExpectedError + "', got '" + Error + "'");

    std::string Expected = Plain.substr(0, Written);
    if (OldLength > Written) Expected.append(OldLength - Written, static_cast<char>(0xEE));
    const auto Mem = Target.Memory();
    fuzz::Check(std::string(Mem.begin(), Mem.end()) == Expected, "output stream differs from the model");
    fuzz::Check(T.ChainRegister() == RegisterAfter[Decrypted], "register differs from the model");
    if (S == 0) fuzz::Check(Source.Position() == 0 && Target.Position() == 0, "empty input leaves both at 0");
    return 0;
}
