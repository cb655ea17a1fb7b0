// The state behind tarquel.Tarquel and the bulk string operations.
#include "PyTarquel.h"

#include <stdexcept>

#include <Tarquel/SecureWipe.h>

#include "Signals.h"

namespace tarquel::python {

PyTarquel::PyTarquel(TCipherMode Mode, TStringMode StringMode, bool StrictPadding) {
    FComponent.SetCipherMode(Mode);
    FComponent.SetStringMode(StringMode);
    FComponent.SetStrictPadding(StrictPadding);
}

PyTarquel::~PyTarquel() {
    SecureWipeObject(FLoadedIV);
}

PyTarquel::Lease::Lease(PyTarquel& Owner) : FOwner(Owner) {
    if (FOwner.FBusy.exchange(true, std::memory_order_acquire))
        throw std::runtime_error("Tarquel object is in use by another call; use one object per thread");
}

void PyTarquel::LoadIV(const std::string& IV) {
    FComponent.LoadIVString(IV);
    FLoadedIV = FComponent.ChainRegister();
}

void PyTarquel::Burn() {
    FComponent.Burn();
    SecureWipeObject(FLoadedIV);
}

void PyTarquel::ReloadIV() {
    // Without an IV there is nothing to reload; the key check of the string
    // operation then reports "IV not set" outside ECB.
    if (FComponent.IVLoaded()) FComponent.LoadIVByte(FLoadedIV);
}

bool PyTarquel::KeysMissing() const {
    return !FComponent.KeyLoaded() || (FComponent.GetCipherMode() != ECB && !FComponent.IVLoaded());
}

TBatch PyTarquel::Batch() {
    ReloadIV();
    return TBatch(FComponent);
}

bool PyTarquel::OneItem(std::string& S, bool Encrypt, bool KeepGoing) {
    ReloadIV();
    try {
        Encrypt ? FComponent.EncryptString(S, S) : FComponent.DecryptString(S, S);
        return true;
    } catch (const Exception&) {
        if (!KeepGoing || KeysMissing()) throw;
        S.clear();
        return false;
    }
}

template <class Op>
void PyTarquel::EachItem(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done,
                         TSignalCheck& Signals, Op&& Work) {
    for (Done = 0; Done < Items.size(); ++Done) {
        // Asking the clock costs little next to a string; the interpreter
        // is asked only every few hundredths of a second.
        Signals.Poll();
        TItem& Item = Items[Done];
        if (!Item) continue;
        if (ResetIV) ReloadIV();
        if (!KeepGoing) {
            Work(*Item);
            continue;
        }
        try {
            Work(*Item);
        } catch (const Exception&) {
            // Key errors concern every item alike: they still leave.
            if (KeysMissing()) throw;
            Item.reset();
        }
    }
}

void PyTarquel::EncryptStrings(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done,
                               TSignalCheck& Signals) {
    EachItem(Items, ResetIV, KeepGoing, Done, Signals, [this](std::string& S) { FComponent.EncryptString(S, S); });
}

void PyTarquel::DecryptStrings(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done,
                               TSignalCheck& Signals) {
    EachItem(Items, ResetIV, KeepGoing, Done, Signals, [this](std::string& S) { FComponent.DecryptString(S, S); });
}

} // namespace tarquel::python
