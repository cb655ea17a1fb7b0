// The state behind tarquel.Tarquel and the bulk string operations.
#include "PyTarquel.h"

#include <stdexcept>

#include <Tarquel/SecureWipe.h>

namespace tarquel::python {

PyTarquel::PyTarquel(TCipherMode Mode, TStringMode StringMode) {
    FComponent.SetCipherMode(Mode);
    FComponent.SetStringMode(StringMode);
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

void PyTarquel::EncryptStrings(std::vector<std::string>& Items, bool ResetIV, std::size_t& Done) {
    for (Done = 0; Done < Items.size(); ++Done) {
        if (ResetIV) ReloadIV();
        FComponent.EncryptString(Items[Done], Items[Done]);
    }
}

void PyTarquel::DecryptStrings(std::vector<std::string>& Items, bool ResetIV, std::size_t& Done) {
    for (Done = 0; Done < Items.size(); ++Done) {
        if (ResetIV) ReloadIV();
        FComponent.DecryptString(Items[Done], Items[Done]);
    }
}

} // namespace tarquel::python
