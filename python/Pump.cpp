// Inputs that cannot seek through the component's sequential operations,
// with a check for Ctrl-C before each read.
#include "Pump.h"

namespace tarquel::python {

namespace {

// Hands reads and writes on, asking for signals before each read.
class TPolledInput final : public framework::TStream {
public:
    TPolledInput(framework::TStream& In, TSignalCheck& Signals) : FIn(In), FSignals(Signals) {}
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        FSignals.Poll();
        return FIn.Read(Buffer, Count);
    }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override { return FIn.Write(Buffer, Count); }
    std::int64_t Seek(std::int64_t Offset, framework::TSeekOrigin Origin) override { return FIn.Seek(Offset, Origin); }

private:
    framework::TStream& FIn;
    TSignalCheck& FSignals;
};

} // namespace

void pump_encrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals) {
    TPolledInput Polled(In, Signals);
    T.EncryptSequence(Polled, Out);
}

void pump_decrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals) {
    TPolledInput Polled(In, Signals);
    T.DecryptSequence(Polled, Out);
}

} // namespace tarquel::python
