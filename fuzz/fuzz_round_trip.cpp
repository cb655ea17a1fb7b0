// The round trip: arbitrary data cut at arbitrary points into pieces, each
// piece encrypted by one carrier (string, memory stream, C++ stream handing
// out a few bytes at a time, file) and decrypted by another, one chain
// running through all of them. Every piece must come back unchanged, the
// ciphertext must have the format's length and equal the raw string form,
// and both instances' registers must stay in step.
//
// Input: a flags byte (bits 0-1 cipher mode, bit 2 smNormal), a key length
// byte, the key, 8 IV bytes, a piece count byte, then for each piece a
// carrier byte (bits 0-1 encrypting carrier, bits 2-3 decrypting carrier,
// bits 4-7 the C++ stream's delivery size) and a length word, then the data.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <framework/Streams.h>

#include "FuzzSupport.h"

using namespace tarquel;

namespace {

enum Carrier { kString = 0, kMemory = 1, kStdStream = 2, kFile = 3 };

// Hands out its bytes `Piece` at a time, so that every Read of the adapter
// is put together from several refills.
class PieceBuf : public std::streambuf {
public:
    PieceBuf(std::string Data, std::size_t Piece) : FData(std::move(Data)), FPiece(Piece) {}

protected:
    int_type underflow() override {
        if (FNext >= FData.size()) return traits_type::eof();
        char* B = FData.data() + FNext;
        const std::size_t N = std::min(FPiece, FData.size() - FNext);
        setg(B, B, B + N);
        FNext += N;
        return traits_type::to_int_type(*B);
    }
    pos_type seekoff(off_type Off, std::ios_base::seekdir Dir, std::ios_base::openmode) override {
        const auto Cur = static_cast<off_type>(FNext) - (egptr() - gptr());
        const off_type Base = Dir == std::ios_base::beg ? 0 : Dir == std::ios_base::cur ? Cur : off_type(FData.size());
        const off_type Pos = Base + Off;
        if (Pos < 0 || Pos > static_cast<off_type>(FData.size())) return pos_type(off_type(-1));
        setg(nullptr, nullptr, nullptr);
        FNext = static_cast<std::size_t>(Pos);
        return pos_type(Pos);
    }
    pos_type seekpos(pos_type Pos, std::ios_base::openmode Which) override {
        return seekoff(off_type(Pos), std::ios_base::beg, Which);
    }

private:
    std::string FData;
    std::size_t FPiece;
    std::size_t FNext = 0;
};

// A directory for the file carrier, removed when the program ends.
class TScratchDir {
public:
    TScratchDir() {
        std::string Templ = (std::filesystem::temp_directory_path() / "tarquel-fuzz-XXXXXX").string();
        if (::mkdtemp(Templ.data()) == nullptr) fuzz::Fail("cannot create a scratch directory");
        Path = Templ;
    }
    ~TScratchDir() {
        std::error_code Ignored;
        std::filesystem::remove_all(Path, Ignored);
    }
    std::filesystem::path Path;
};

const std::filesystem::path& ScratchDir() {
    static const TScratchDir Dir;
    return Dir.Path;
}

void WriteFile(const std::filesystem::path& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream F(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
}

std::string Contents(const framework::TMemoryStream& S) {
    return {S.Memory().begin(), S.Memory().end()};
}

// One pass of `Data` through a carrier; `Encrypt` picks the direction. For
// strings in smEncode, the text is turned into raw bytes and back here so
// that every carrier exchanges the same raw ciphertext.
std::string Run(TTarquel& T, Carrier C, bool Encrypt, const std::string& Data, std::size_t Piece) {
    switch (C) {
    case kString:
        if (Encrypt) {
            const std::string Out = T.EncryptString(Data);
            return T.GetStringMode() == smEncode ? T.DecodeString(Out) : Out;
        }
        return T.DecryptString(T.GetStringMode() == smEncode ? T.EncodeString(Data) : Data);
    case kMemory: {
        framework::TMemoryStream In({reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size()}), Out;
        Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out);
        return Contents(Out);
    }
    case kStdStream: {
        PieceBuf Buf(Data, Piece);
        std::istream InStd(&Buf);
        std::ostringstream OutStd;
        framework::TStdStream In(InStd), Out(OutStd);
        Encrypt ? T.EncryptStream(In, Out) : T.DecryptStream(In, Out);
        return OutStd.str();
    }
    case kFile: {
        const auto InPath = ScratchDir() / "in", OutPath = ScratchDir() / "out";
        WriteFile(InPath, Data);
        Encrypt ? T.EncryptFile(InPath.string(), OutPath.string()) : T.DecryptFile(InPath.string(), OutPath.string());
        return ReadFile(OutPath);
    }
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzz::Input In(Data, Size);
    const std::uint8_t Flags = In.Byte();
    const std::string Key = In.Bytes(1 + In.Byte() % 56);
    const std::string IV = In.Bytes(8);
    if (Key.empty()) return 0;

    struct Piece {
        Carrier Enc, Dec;
        std::size_t Delivery, Length;
    };
    std::vector<Piece> Pieces(1 + In.Byte() % 6);
    for (Piece& P : Pieces) {
        const std::uint8_t C = In.Byte();
        P = {Carrier(C & 3), Carrier((C >> 2) & 3), 1u + (C >> 4) * 97u, In.Word() % 9000u};
    }
    const std::string Plain = In.Rest();

    TTarquel Enc, Dec, Ref;
    for (TTarquel* T : {&Enc, &Dec, &Ref}) {
        T->SetCipherMode(fuzz::ModeOf(Flags));
        T->SetStringMode((Flags & 4) ? smNormal : smEncode);
        T->InitialiseString(Key);
        T->LoadIVString(IV);
    }
    Ref.SetStringMode(smNormal);

    std::size_t Pos = 0;
    for (const Piece& P : Pieces) {
        const std::string Part = Plain.substr(Pos, P.Length);
        Pos += Part.size();

        const std::string Cipher = Run(Enc, P.Enc, true, Part, P.Delivery);
        // The format: no ciphertext for an empty string or stream, one
        // padding block for an empty file, else the padded length.
        const bool Empty = Part.empty() && P.Enc != kFile;
        fuzz::Check(Cipher.size() == (Empty ? 0 : Part.size() / 8 * 8 + 8), "ciphertext length");
        std::string Expected;
        if (!Part.empty()) {
            Expected = Ref.EncryptString(Part);
        } else if (!Empty) {
            TBlock B;
            B.fill(8);
            Ref.EncryptBlock(B, B);
            Expected.assign(B.begin(), B.end());
        }
        fuzz::Check(Cipher == Expected, "ciphertext differs from the raw string form");

        const std::string Back = Run(Dec, P.Dec, false, Cipher, P.Delivery);
        fuzz::Check(Back == Part, "the round trip did not give the piece back");
        fuzz::Check(Enc.ChainRegister() == Dec.ChainRegister(), "registers out of step");
        fuzz::Check(Enc.ChainRegister() == Ref.ChainRegister(), "register differs from the raw string form");
    }
    return 0;
}
