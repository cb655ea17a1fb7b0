// The object behind tarquel.Tarquel: one TTarquel, the IV it was last given
// (for the bulk operations, which load it again before each item), and a
// guard against use from two threads at once.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <Tarquel/Batch.h>
#include <Tarquel/Tarquel.h>

namespace tarquel::python {

class TSignalCheck;

/// One item of a bulk call: a byte string, or none (None passes through).
using TItem = std::optional<std::string>;

class PyTarquel {
public:
    PyTarquel(TCipherMode Mode, TStringMode StringMode, bool StrictPadding);
    ~PyTarquel();
    PyTarquel(const PyTarquel&) = delete;
    PyTarquel& operator=(const PyTarquel&) = delete;

    /// Marks the object busy for the life of the lease. The interpreter lock
    /// is let go during long operations, so a second thread could otherwise
    /// reach the component while it works: it gets RuntimeError instead.
    class Lease {
    public:
        explicit Lease(PyTarquel& Owner);
        ~Lease() { FOwner.FBusy.store(false, std::memory_order_release); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        TTarquel& operator*() const noexcept { return FOwner.FComponent; }
        TTarquel* operator->() const noexcept { return &FOwner.FComponent; }

    private:
        PyTarquel& FOwner;
    };
    Lease Use() { return Lease(*this); }
    bool Busy() const noexcept { return FBusy.load(std::memory_order_acquire); }

    /// Loads the IV and remembers it, folded onto 8 bytes.
    void LoadIV(const std::string& IV);
    /// Forgets key and IV.
    void Burn();

    /// Encrypts or decrypts every item in place, one string at a time; items
    /// that hold nothing stay so. With `ResetIV` the IV last loaded is loaded
    /// again before each item. With `KeepGoing` a failing item is emptied
    /// (set to none) and the rest go on; otherwise the exception leaves and
    /// `Done` is the index of the failing item. Checks for signals between
    /// items. Touches no Python object: runs without the interpreter lock
    /// while the caller holds a lease.
    void EncryptStrings(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done,
                        TSignalCheck& Signals);
    void DecryptStrings(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done,
                        TSignalCheck& Signals);

    /// A batch with the key, modes and padding rule of the component, from
    /// the IV last loaded: each value as one item of EncryptStrings or
    /// DecryptStrings with `ResetIV` gives it. EKeyError as the string
    /// operations raise it when no key (or, outside ECB, no IV) is loaded.
    TBatch Batch();
    /// One item as EncryptStrings or DecryptStrings with `ResetIV` handle
    /// it, in place; the chaining register is left as they leave it. With
    /// `KeepGoing` false is returned for a failure of the item (and `S` is
    /// emptied), key errors still leave.
    bool OneItem(std::string& S, bool Encrypt, bool KeepGoing);

private:
    void ReloadIV();
    bool KeysMissing() const;
    template <class Op>
    void EachItem(std::vector<TItem>& Items, bool ResetIV, bool KeepGoing, std::size_t& Done, TSignalCheck& Signals,
                  Op&& Work);

    TTarquel FComponent;
    TBlock FLoadedIV{};
    std::atomic<bool> FBusy{false};
};

} // namespace tarquel::python
