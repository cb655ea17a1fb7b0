// encrypt_strings and decrypt_strings: a whole column in one call, processed
// without the interpreter lock. Values that each start from the IV go
// through the library's batch calls; a chained column (reset_iv=False) goes
// one string after the other.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include <Tarquel/SecureWipe.h>

#include "Bindings.h"
#include "Column.h"
#include "Convert.h"
#include "Errors.h"
#include "Signals.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Copies every item of `Items` into a byte string, under the interpreter
// lock; None stays none. In "normal" mode a str is refused where a
// ciphertext is expected.
std::vector<TItem> collect(const py::handle Items, bool Ciphertexts, TStringMode Mode) {
    if (PyUnicode_Check(Items.ptr()) || PyBytes_Check(Items.ptr()) || PyByteArray_Check(Items.ptr()))
        throw py::type_error("items must be an iterable of strings, not " + type_name(Items));
    const py::iterator It = py::iter(Items); // TypeError naming the type when not iterable
    std::vector<TItem> Out;
    const Py_ssize_t Hint = PyObject_LengthHint(Items.ptr(), 0);
    if (Hint > 0) Out.reserve(static_cast<std::size_t>(Hint));
    for (py::handle Item : It) {
        if (Item.is_none()) {
            Out.emplace_back();
            continue;
        }
        const std::string Name = "item " + std::to_string(Out.size());
        if (Ciphertexts && PyUnicode_Check(Item.ptr()) && Mode == smNormal)
            throw py::type_error(Name + ": in string_mode \"normal\" a ciphertext is bytes, not str");
        if (!PyUnicode_Check(Item.ptr()) && !PyObject_CheckBuffer(Item.ptr()))
            throw py::type_error(Name + " must be bytes, str or None, not " + type_name(Item));
        Out.emplace_back(to_bytes(Item, Name.c_str()));
    }
    return Out;
}

py::list to_list(const std::vector<TItem>& Items, bool AsText) {
    py::list Out(Items.size());
    for (std::size_t I = 0; I < Items.size(); ++I) {
        PyObject* Obj = Items[I] ? from_bytes(*Items[I], AsText).release().ptr() : py::none().release().ptr();
        PyList_SET_ITEM(Out.ptr(), static_cast<Py_ssize_t>(I), Obj);
    }
    return Out;
}

bool keep_going(const py::handle Errors) {
    const std::string Name = to_name(Errors, "errors");
    if (Name == "raise") return false;
    if (Name == "none") return true;
    throw py::value_error("errors must be \"raise\" or \"none\"");
}

/// A new str (printable text, all ASCII) or bytes holding `Len` bytes.
PyObject* new_value(const std::uint8_t* Data, std::size_t Len, bool AsText) {
    const auto N = static_cast<Py_ssize_t>(Len);
    PyObject* Obj;
    if (AsText) {
        Obj = PyUnicode_New(N, 127);
        if (Obj != nullptr && Len != 0) std::memcpy(PyUnicode_1BYTE_DATA(Obj), Data, Len);
    } else {
        Obj = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(Data), N);
    }
    if (Obj == nullptr) throw py::error_already_set();
    return Obj;
}

/// A copy of a value, wiped however the scope is left.
struct TWipedString {
    std::string S;
    ~TWipedString() { SecureWipe(S.data(), S.size()); }
};

/// Values at a time between two looks for signals: large enough that the
/// look and the hand-over of the interpreter lock cost nothing, small enough
/// that the work stays in the caches.
constexpr std::size_t kChunk = 4096;

/// Runs every value of `Col` from the IV into `Out`, a list with a slot for
/// every item. All values but the last go through one batch, a chunk at a
/// time without the interpreter lock, their results made Python objects
/// between chunks; the last goes through the component, which leaves the
/// chaining register as the item-by-item path does. Without `KeepGoing`
/// the first failing value is run again through the component, which
/// raises its own exception. `Done` names the item at hand.
void run_column(PyTarquel& Self, TColumn& Col, bool Encrypt, bool KeepGoing, bool AsText, std::size_t& Done,
                py::list& Out) {
    const std::size_t N = Col.Count();
    if (N == 0) return;
    auto Set = [&](std::size_t I, const std::uint8_t* Data, std::size_t Len) {
        PyList_SET_ITEM(Out.ptr(), static_cast<Py_ssize_t>(Col.Index(I)), new_value(Data, Len, AsText));
    };
    TSignalCheck Signals;
    const std::size_t M = N - 1;
    if (M > 0) {
        std::optional<TBatch> B;
        TArena In;
        TBatchResult R;
        {
            py::gil_scoped_release Unlocked;
            Done = Col.Index(0);
            B.emplace(Self.Batch());
        }
        for (std::size_t From = 0; From < M; From += kChunk) {
            const std::size_t Count = std::min(kChunk, M - From);
            {
                py::gil_scoped_release Unlocked;
                Signals.Poll();
                Col.Fill(From, Count, In);
                const std::size_t Failed = Encrypt ? B->Encrypt(In.Input(), R) : B->Decrypt(In.Input(), R);
                if (Failed != 0 && !KeepGoing) {
                    for (std::size_t I = 0; I < Count; ++I) {
                        if (R.Status[I] == TValueStatus::Ok) continue;
                        Done = Col.Index(From + I);
                        TWipedString Value{Col.Value(From + I)};
                        Self.OneItem(Value.S, Encrypt, false); // raises the value's own exception
                        if (R.Status[I] == TValueStatus::BadText) throw EConvertError(ValueStatusMessage(R.Status[I]));
                        throw EInputError(ValueStatusMessage(R.Status[I]));
                    }
                }
            }
            Col.Release(From, Count);
            for (std::size_t I = 0; I < Count; ++I) {
                if (R.Status[I] != TValueStatus::Ok) continue;
                const std::span<const std::uint8_t> V = R.Value(I);
                Set(From + I, V.data(), V.size());
            }
        }
    }
    TWipedString Last{Col.Value(M)};
    bool Ok;
    {
        py::gil_scoped_release Unlocked;
        Done = Col.Index(M);
        Ok = Self.OneItem(Last.S, Encrypt, KeepGoing);
    }
    if (Ok) Set(M, reinterpret_cast<const std::uint8_t*>(Last.S.data()), Last.S.size());
}

py::list run_bulk(PyTarquel& Self, const py::handle Items, const py::handle ResetIV, const py::handle Errors,
                  bool Encrypt) {
    if (!PyBool_Check(ResetIV.ptr())) throw py::type_error("reset_iv must be bool, not " + type_name(ResetIV));
    const bool Reset = ResetIV.ptr() == Py_True;
    const bool KeepGoing = keep_going(Errors);
    auto Lease = Self.Use();
    const TStringMode Mode = Lease->GetStringMode();
    const bool AsText = Encrypt && Mode == smEncode;
    std::size_t Done = 0;
    if (Reset) {
        TColumn Col = gather_column(Items, !Encrypt, Mode);
        py::list Out = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(Col.Items())));
        if (!Out) throw py::error_already_set();
        try {
            run_column(Self, Col, Encrypt, KeepGoing, AsText, Done, Out);
        } catch (const Exception&) {
            raise_with_note(std::current_exception(), "at item " + std::to_string(Done) + " (counting from 0)");
        }
        // The slots left are the items that were None, or failed.
        for (Py_ssize_t I = 0; I < PyList_GET_SIZE(Out.ptr()); ++I)
            if (PyList_GET_ITEM(Out.ptr(), I) == nullptr) PyList_SET_ITEM(Out.ptr(), I, py::none().release().ptr());
        return Out;
    }
    std::vector<TItem> Data = collect(Items, !Encrypt, Mode);
    try {
        py::gil_scoped_release Unlocked;
        TSignalCheck Signals;
        if (Encrypt)
            Self.EncryptStrings(Data, Reset, KeepGoing, Done, Signals);
        else
            Self.DecryptStrings(Data, Reset, KeepGoing, Done, Signals);
    } catch (const Exception&) {
        raise_with_note(std::current_exception(), "at item " + std::to_string(Done) + " (counting from 0)");
    }
    return to_list(Data, AsText);
}

} // namespace

void bind_bulk(CoreClass& C) {
    C.def("encrypt_strings", [](py::handle Self, py::handle Items, py::handle ResetIV, py::handle Errors) {
        return run_bulk(self_of(Self), Items, ResetIV, Errors, true);
    });
    C.def("decrypt_strings", [](py::handle Self, py::handle Items, py::handle ResetIV, py::handle Errors) {
        return run_bulk(self_of(Self), Items, ResetIV, Errors, false);
    });
}

} // namespace tarquel::python
