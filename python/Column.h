// The items of a bulk call as the batch calls take them: each value's bytes
// seen in place (bytes, and the UTF-8 form a str keeps), with a reference
// that keeps its object alive, and where each stood among the items (None
// holds no value). Chunks of values are copied end to end into an arena,
// which needs no interpreter lock.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <Tarquel/Batch.h>
#include <Tarquel/TarquelTypes.h>

namespace tarquel::python {

/// Values copied end to end for one batch call; reused from chunk to chunk.
class TArena {
public:
    TArena() = default;
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;
    ~TArena();
    void Clear() noexcept;
    void Add(const std::uint8_t* Bytes, std::size_t Len);
    TBatchInput Input() const noexcept { return {{FData.data(), FUsed}, FOffsets}; }

private:
    std::vector<std::uint8_t> FData; // grown by hand, the old bytes wiped
    std::size_t FUsed = 0;
    std::vector<std::size_t> FOffsets{0};
};

class TColumn {
public:
    TColumn() = default;
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;
    TColumn(TColumn&&) = default;
    TColumn& operator=(TColumn&&) = delete;
    ~TColumn();

    std::size_t Count() const noexcept { return FValues.size(); }
    std::size_t Items() const noexcept { return FItems; }
    /// The item index of value `I`.
    std::size_t Index(std::size_t I) const noexcept { return FValues[I].Index; }
    /// Values `From` to `From + N` copied into `To`.
    void Fill(std::size_t From, std::size_t N, TArena& To) const;
    /// Lets go of the objects behind values `From` to `From + N`, whose
    /// bytes are no longer needed (under the interpreter lock, while those
    /// objects are still in the caches).
    void Release(std::size_t From, std::size_t N) noexcept;
    std::string Value(std::size_t I) const { return {reinterpret_cast<const char*>(FValues[I].Data), FValues[I].Len}; }

    friend TColumn gather_column(pybind11::handle Items, bool Ciphertexts, TStringMode Mode);

private:
    struct TView {
        const std::uint8_t* Data;
        std::size_t Len;
        std::size_t Index;
    };
    /// A value seen in place in `Owner` (nullptr: a copy of ours).
    void Add(const void* Data, std::size_t Len, std::size_t Index, PyObject* Owner) {
        FValues.push_back({static_cast<const std::uint8_t*>(Data), Len, Index});
        FRefs.push_back(Owner);
        if (Owner != nullptr) Py_INCREF(Owner);
        ++FItems;
    }

    std::vector<TView> FValues;
    std::size_t FItems = 0;
    std::vector<PyObject*> FRefs;    // per value: the object seen in place, until released
    std::deque<std::string> FCopies; // the bytes of other buffer objects (never moved), wiped
};

/// Every item of `Items` under the interpreter lock, with the checks and
/// messages of the item-by-item path: TypeError for an item that is no
/// bytes, str or None (and, where a ciphertext is expected in string mode
/// "normal", for a str), ValueError for a str without a UTF-8 form. Bytes
/// and str are seen in place (neither can change); other buffer objects,
/// which could, are copied.
TColumn gather_column(pybind11::handle Items, bool Ciphertexts, TStringMode Mode);

} // namespace tarquel::python
