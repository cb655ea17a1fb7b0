// Gathering the items of a bulk call, and chunks of them end to end.
#include "Column.h"

#include <algorithm>
#include <cstring>

#include <Tarquel/SecureWipe.h>

#include "Convert.h"

namespace tarquel::python {

namespace py = pybind11;

TArena::~TArena() {
    SecureWipe(FData.data(), FData.size());
}

void TArena::Clear() noexcept {
    FUsed = 0;
    FOffsets.resize(1);
}

void TArena::Add(const std::uint8_t* Bytes, std::size_t Len) {
    if (FData.size() - FUsed < Len) {
        // Plaintexts pass through here: the bytes left behind by a move to
        // a larger store are wiped.
        std::vector<std::uint8_t> Larger(std::max(2 * FData.size(), FUsed + Len + 4096));
        if (FUsed != 0) std::memcpy(Larger.data(), FData.data(), FUsed);
        SecureWipe(FData.data(), FData.size());
        FData.swap(Larger);
    }
    if (Len != 0) std::memcpy(FData.data() + FUsed, Bytes, Len);
    FUsed += Len;
    FOffsets.push_back(FUsed);
}

TColumn::~TColumn() {
    for (std::string& S : FCopies) SecureWipe(S.data(), S.size());
    // Made and dropped under the interpreter lock, as the bulk call holds it.
    for (PyObject* Obj : FRefs) Py_XDECREF(Obj);
}

void TColumn::Release(std::size_t From, std::size_t N) noexcept {
    for (std::size_t I = From; I < From + N; ++I) {
        Py_XDECREF(FRefs[I]);
        FRefs[I] = nullptr;
    }
}

void TColumn::Fill(std::size_t From, std::size_t N, TArena& To) const {
    To.Clear();
    for (std::size_t I = From; I < From + N; ++I) To.Add(FValues[I].Data, FValues[I].Len);
}

TColumn gather_column(py::handle Items, bool Ciphertexts, TStringMode Mode) {
    if (PyUnicode_Check(Items.ptr()) || PyBytes_Check(Items.ptr()) || PyByteArray_Check(Items.ptr()))
        throw py::type_error("items must be an iterable of strings, not " + type_name(Items));
    const py::iterator It = py::iter(Items); // TypeError naming the type when not iterable
    TColumn Out;
    const Py_ssize_t Hint = PyObject_LengthHint(Items.ptr(), 0);
    if (Hint > 0) {
        Out.FValues.reserve(static_cast<std::size_t>(Hint));
        Out.FRefs.reserve(static_cast<std::size_t>(Hint));
    }
    for (py::handle Item : It) {
        PyObject* const Obj = Item.ptr();
        const std::size_t Index = Out.FItems;
        if (Obj == Py_None) {
            ++Out.FItems;
            continue;
        }
        if (PyBytes_Check(Obj)) {
            Out.Add(PyBytes_AS_STRING(Obj), static_cast<std::size_t>(PyBytes_GET_SIZE(Obj)), Index, Obj);
            continue;
        }
        const bool IsText = PyUnicode_Check(Obj);
        if (IsText && !(Ciphertexts && Mode == smNormal)) {
            Py_ssize_t Len = 0;
            // The UTF-8 form is kept by the str itself, for its lifetime.
            if (const char* Data = PyUnicode_AsUTF8AndSize(Obj, &Len)) {
                Out.Add(Data, static_cast<std::size_t>(Len), Index, Obj);
                continue;
            }
            PyErr_Clear(); // to_bytes below gives the error that names no character
        }
        const std::string Name = "item " + std::to_string(Index);
        if (Ciphertexts && IsText && Mode == smNormal)
            throw py::type_error(Name + ": in string_mode \"normal\" a ciphertext is bytes, not str");
        if (!IsText && !PyObject_CheckBuffer(Obj))
            throw py::type_error(Name + " must be bytes, str or None, not " + type_name(Item));
        Out.FCopies.push_back(to_bytes(Item, Name.c_str()));
        Out.Add(Out.FCopies.back().data(), Out.FCopies.back().size(), Index, nullptr);
    }
    return Out;
}

} // namespace tarquel::python
