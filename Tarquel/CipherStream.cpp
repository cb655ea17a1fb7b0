// The encryptor and the decryptor: a copy of a component's key schedule and
// chaining register, run by the incremental core.
#include <Tarquel/CipherStream.h>

#include <cstdint>

#include <Tarquel/Tarquel.h>
#include <Tarquel/detail/StreamCore.h>
#include <Tarquel/detail/Wipe.h>

namespace tarquel {

namespace detail {

// Holds the copied schedule, chaining register and scratch block that Stream works on through
// references. It lives on the heap behind FState, so their addresses stay fixed when a
// TCipherStream is moved.
struct TCipherStreamState {
    TCipherStreamState(const TTarquel& T, bool Encrypt, bool Strict)
        : Mode(T.GetCipherMode()), Stream(Core, Mode, {IV, Temp}, Encrypt, Strict) {
        // Runs before any copy, so a refusal leaves no key material behind.
        T.CheckKeys();
        const TTarquelCore& From = *T.FCore;
        Core.P = From.P;
        Core.S1 = From.S1;
        Core.S2 = From.S2;
        Core.S3 = From.S3;
        Core.S4 = From.S4;
        Core.Block = From.Block;
        // The chaining register, not a freshly loaded IV, so the stream goes on from where T's
        // earlier operations left it.
        IV = T.ChainRegister();
        Temp = T.FTemp;
    }
    TCipherStreamState(const TCipherStreamState&) = delete;
    TCipherStreamState& operator=(const TCipherStreamState&) = delete;
    // Wipes each copied table and block separately.
    ~TCipherStreamState() {
        secure_wipe(&Core.P, sizeof(Core.P));
        secure_wipe(&Core.S1, sizeof(Core.S1));
        secure_wipe(&Core.S2, sizeof(Core.S2));
        secure_wipe(&Core.S3, sizeof(Core.S3));
        secure_wipe(&Core.S4, sizeof(Core.S4));
        secure_wipe_object(Core.Block);
        secure_wipe_object(IV);
        secure_wipe_object(Temp);
    }

    TTarquelCore Core;
    TBlock IV{};
    TBlock Temp{};
    TCipherMode Mode;
    TStreamCore Stream;
    bool Finished = false;
};

} // namespace detail

namespace {

// A component loaded with the key and IV, for its checks and its key
// schedule; it wipes them when it goes.
std::unique_ptr<detail::TCipherStreamState> FromKey(std::span<const std::uint8_t> Key, TCipherMode Mode,
                                                    std::optional<std::span<const std::uint8_t>> IV, bool Encrypt,
                                                    bool Strict) {
    // A temporary component carries out the key and IV checks; the state copies what it needs
    // before T goes.
    TTarquel T;
    T.SetCipherMode(Mode);
    T.InitialiseByte(Key);
    // Without an IV none is loaded, and outside ECB the state's CheckKeys then refuses.
    if (IV) T.LoadIVByte(*IV);
    return std::make_unique<detail::TCipherStreamState>(T, Encrypt, Strict);
}

} // namespace

TCipherStream::TCipherStream(const TTarquel& T, bool Encrypt, bool Strict)
    : FState(std::make_unique<detail::TCipherStreamState>(T, Encrypt, Strict)) {}

TCipherStream::TCipherStream(std::span<const std::uint8_t> Key, TCipherMode Mode,
                             std::optional<std::span<const std::uint8_t>> IV, bool Encrypt, bool Strict)
    : FState(FromKey(Key, Mode, IV, Encrypt, Strict)) {}

// A move transfers only FState, so the source is left without state and raises AlreadyFinished
// from then on.
TCipherStream::TCipherStream(TCipherStream&& Other) noexcept = default;
TCipherStream& TCipherStream::operator=(TCipherStream&& Other) noexcept = default;
TCipherStream::~TCipherStream() = default;

// Every operation that needs the stream passes through here, so a moved-from object and a finished
// one fail alike.
detail::TCipherStreamState& TCipherStream::Live() const {
    if (!FState || FState->Finished) throw EInputError(msg::AlreadyFinished);
    return *FState;
}

std::size_t TCipherStream::UpdateSize(std::size_t Len) const {
    return Live().Stream.UpdateSize(Len);
}

std::size_t TCipherStream::Update(std::span<const std::uint8_t> In, std::span<std::uint8_t> Out) {
    auto& S = Live();
    const std::size_t Need = S.Stream.UpdateSize(In.size());
    // SIZE_MAX from UpdateSize is refused like a short buffer, so the core's Update never runs
    // with it and no input is taken.
    if (Need == SIZE_MAX || Out.size() < Need) throw EInputError(msg::OutputTooSmall);
    return S.Stream.Update(In.data(), In.size(), Out.data());
}

std::vector<std::uint8_t> TCipherStream::Update(std::span<const std::uint8_t> In) {
    auto& S = Live();
    const std::size_t Need = S.Stream.UpdateSize(In.size());
    if (Need == SIZE_MAX) throw EInputError(msg::OutputTooSmall);
    std::vector<std::uint8_t> Out(Need);
    // Sized for the worst case, then cut to the count written; on decryption that can be less than
    // the input while plaintext is held back.
    Out.resize(S.Stream.Update(In.data(), In.size(), Out.data()));
    return Out;
}

std::size_t TCipherStream::FinishSize() const {
    return Live().Stream.FinishSize();
}

std::size_t TCipherStream::Finish(std::span<std::uint8_t> Out) {
    auto& S = Live();
    if (Out.size() < S.Stream.FinishSize()) throw EInputError(msg::OutputTooSmall);
    // Marked before the core runs, so a length or padding failure also finishes the object.
    S.Finished = true;
    return S.Stream.Finish(Out.data());
}

std::vector<std::uint8_t> TCipherStream::Finish() {
    auto& S = Live();
    std::vector<std::uint8_t> Out(S.Stream.FinishSize());
    S.Finished = true;
    Out.resize(S.Stream.Finish(Out.data()));
    return Out;
}

bool TCipherStream::Finished() const noexcept {
    return !FState || FState->Finished;
}

// Unlike Live, this still works after Finish, so the final chaining register can be read; only a
// moved-from object raises.
const TBlock& TCipherStream::ChainRegister() const {
    if (!FState) throw EInputError(msg::AlreadyFinished);
    return FState->IV;
}

TCipherMode TCipherStream::CipherMode() const {
    if (!FState) throw EInputError(msg::AlreadyFinished);
    return FState->Mode;
}

// Padding is checked only on decryption, so the encryptor passes false for the rule.
TEncryptor::TEncryptor(const TTarquel& T) : TCipherStream(T, true, false) {}

TEncryptor::TEncryptor(std::span<const std::uint8_t> Key, TCipherMode Mode,
                       std::optional<std::span<const std::uint8_t>> IV)
    : TCipherStream(Key, Mode, IV, true, false) {}

TDecryptor::TDecryptor(const TTarquel& T) : TCipherStream(T, false, T.GetStrictPadding()) {}

TDecryptor::TDecryptor(std::span<const std::uint8_t> Key, TCipherMode Mode,
                       std::optional<std::span<const std::uint8_t>> IV, bool Strict)
    : TCipherStream(Key, Mode, IV, false, Strict) {}

} // namespace tarquel
