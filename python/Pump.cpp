// The pieces pump: 4096-byte chunks, the last one told by reading one ahead.
#include "Pump.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <Tarquel/SecureWipe.h>

namespace tarquel::python {

namespace {

constexpr std::int64_t kChunk = 4096;

void write_all(framework::TStream& Out, const std::uint8_t* Data, std::int64_t Len) {
    if (Len > 0 && Out.Write(Data, Len) != Len) throw EFileError("Tarquel: Error writing output file");
}

// A plaintext chunk held while the next one is read: wiped when it goes.
struct TChunk {
    std::array<std::uint8_t, kChunk> Data{};
    std::int64_t Len = 0;
    ~TChunk() { SecureWipeObject(Data); }
};

} // namespace

void pump_encrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals) {
    T.CheckKeys(); // before waiting on an input that may never come
    std::uint8_t* const Buf = T.Buffer().data();
    for (;;) {
        Signals.Poll();
        std::int64_t N = In.Read(Buf, kChunk);
        if (N == kChunk) {
            T.EncryptBuffer(kChunk);
            write_all(Out, Buf, kChunk);
            continue;
        }
        // The chunk that reaches the end carries the padding: p bytes of
        // value p, 1 <= p <= 8 (a whole block after a whole chunk).
        const std::int64_t P = 8 - N % 8;
        std::fill_n(Buf + N, P, static_cast<std::uint8_t>(P));
        N += P;
        T.EncryptBuffer(static_cast<std::int32_t>(N));
        write_all(Out, Buf, N);
        return;
    }
}

void pump_decrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals) {
    T.CheckKeys();
    std::uint8_t* const Buf = T.Buffer().data();
    TChunk Held, Next;
    Held.Len = In.Read(Held.Data.data(), kChunk);
    if (Held.Len == 0) return; // an empty input: nothing to decrypt or write
    for (;;) {
        Signals.Poll();
        Next.Len = Held.Len == kChunk ? In.Read(Next.Data.data(), kChunk) : 0;
        if (Next.Len == 0) {
            // The last chunk goes through the component's own stream call,
            // which checks its length and removes the padding by its rule.
            framework::TMemoryStream Cipher({Held.Data.data(), static_cast<std::size_t>(Held.Len)});
            framework::TMemoryStream Plain;
            T.DecryptStream(Cipher, Plain);
            const auto Bytes = Plain.Memory();
            write_all(Out, Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
            SecureWipe(const_cast<std::uint8_t*>(Bytes.data()), Bytes.size());
            return;
        }
        std::memcpy(Buf, Held.Data.data(), kChunk);
        T.DecryptBuffer(kChunk);
        write_all(Out, Buf, kChunk);
        std::swap(Held.Data, Next.Data);
        Held.Len = Next.Len;
    }
}

} // namespace tarquel::python
