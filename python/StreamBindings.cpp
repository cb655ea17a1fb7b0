// Encryptors and decryptors for data in pieces: tarquel._tarquel.Stream,
// made by Core.encryptor()/decryptor(), wrapping TEncryptor/TDecryptor.
// Large pieces are processed without the interpreter lock.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <variant>

#include <Tarquel/SecureWipe.h>

#include "Bindings.h"
#include "Convert.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Below this a piece is not worth letting the lock go.
constexpr std::size_t kUnlockFrom = 16384;

// The bytes of a bytes-like argument, without a copy (str as UTF-8 bytes,
// copied and wiped afterwards).
class TInput {
public:
    TInput(py::handle Obj, const char* What) {
        // Anything that offers a buffer, other than str, is viewed in place. Everything else goes
        // through to_bytes into a copy that ByteArg holds.
        if (!PyUnicode_Check(Obj.ptr()) && PyObject_CheckBuffer(Obj.ptr()) &&
            PyObject_GetBuffer(Obj.ptr(), &FView, PyBUF_SIMPLE) == 0) {
            FHeld = true;
            return;
        }
        // A failed PyObject_GetBuffer leaves a Python error set, so it is cleared before the
        // fallback conversion.
        PyErr_Clear();
        FCopy.Data = to_bytes(Obj, What);
    }
    ~TInput() {
        if (FHeld) PyBuffer_Release(&FView);
    }
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;
    // The span points into either the view or the copy, so it is valid only while this object
    // lives.
    std::span<const std::uint8_t> Bytes() const {
        if (FHeld) return {static_cast<const std::uint8_t*>(FView.buf), static_cast<std::size_t>(FView.len)};
        return {reinterpret_cast<const std::uint8_t*>(FCopy.Data.data()), FCopy.Data.size()};
    }

private:
    Py_buffer FView{};
    bool FHeld = false;
    ByteArg FCopy;
};

class PyStream {
public:
    explicit PyStream(TEncryptor E) : FStream(std::move(E)) {}
    explicit PyStream(TDecryptor D) : FStream(std::move(D)) {}

    // One call at a time: the lock is let go while a large piece works.
    class Lease {
    public:
        // The exchange returns the earlier value: true means another call already holds the
        // stream.
        explicit Lease(PyStream& S) : FOwner(S) {
            if (FOwner.FBusy.exchange(true, std::memory_order_acquire))
                throw std::runtime_error("this stream is in use by another call; use one per thread");
        }
        ~Lease() { FOwner.FBusy.store(false, std::memory_order_release); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Whichever of TEncryptor or TDecryptor the variant holds is returned as its TCipherStream
        // base.
        TCipherStream& operator*() const {
            return std::visit([](auto& X) -> TCipherStream& { return X; }, FOwner.FStream);
        }

    private:
        PyStream& FOwner;
    };

    py::bytes Update(py::handle Data) {
        // The input is converted before the lease is taken, so a conversion error leaves the busy
        // flag untouched. The lease is destroyed first, so the flag is cleared before the view is
        // released.
        const TInput In(Data, "data");
        Lease L(*this);
        const auto Bytes = In.Bytes();
        // UpdateSize gives the room the update may need. The bytes object is made uninitialised at
        // that size and cut down to Done afterwards.
        const std::size_t Need = (*L).UpdateSize(Bytes.size());
        PyObject* Out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(Need));
        if (Out == nullptr) throw py::error_already_set();
        auto Result = py::reinterpret_steal<py::bytes>(Out);
        std::span<std::uint8_t> Room(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(Out)), Need);
        std::size_t Done = 0;
        // Only pieces of at least kUnlockFrom bytes let the lock go; a 1000-byte piece runs with
        // the lock held.
        if (Bytes.size() >= kUnlockFrom) {
            py::gil_scoped_release Unlocked;
            Done = (*L).Update(Bytes, Room);
        } else {
            Done = (*L).Update(Bytes, Room);
        }
        return Shrunk(std::move(Result), Done);
    }

    std::size_t UpdateInto(py::handle Data, py::handle Buffer) {
        const TInput In(Data, "data");
        Py_buffer View{};
        if (PyObject_GetBuffer(Buffer.ptr(), &View, PyBUF_WRITABLE) != 0) {
            PyErr_Clear();
            throw py::type_error("buf must be a writable bytes-like object, not " + type_name(Buffer));
        }
        // The view is released on every exit from here, including an exception thrown by Update.
        std::unique_ptr<Py_buffer, void (*)(Py_buffer*)> Release(&View, PyBuffer_Release);
        Lease L(*this);
        const auto Bytes = In.Bytes();
        std::span<std::uint8_t> Room(static_cast<std::uint8_t*>(View.buf), static_cast<std::size_t>(View.len));
        if (Bytes.size() >= kUnlockFrom) {
            py::gil_scoped_release Unlocked;
            // The result is the count of bytes written at the start of buf.
            return (*L).Update(Bytes, Room);
        }
        return (*L).Update(Bytes, Room);
    }

    py::bytes Finalize() {
        Lease L(*this);
        const auto Out = (*L).Finish();
        py::bytes Result(reinterpret_cast<const char*>(Out.data()), Out.size());
        // The component's copy of the last bytes is wiped once the Python bytes object holds its
        // own copy.
        SecureWipe(const_cast<std::uint8_t*>(Out.data()), Out.size());
        return Result;
    }

    // Decrypts everything `ReadInto` (a binary file's readinto) delivers,
    // after the plaintext `Head` already given, into one bytes object made
    // for `Left` more bytes of ciphertext (grown if more come), and ends the
    // data. No copy of the whole is made on the way.
    py::bytes ReadAll(py::handle Head, py::handle ReadInto, std::size_t Left) {
        char* HeadData = nullptr;
        Py_ssize_t HeadLen = 0;
        // Head must be a bytes object; otherwise the error set by the call is raised.
        if (PyBytes_AsStringAndSize(Head.ptr(), &HeadData, &HeadLen) != 0) throw py::error_already_set();
        Lease L(*this);
        // The capacity is the head, the expected ciphertext and the margin: a head of 10 and a
        // Left of 1000 give 1522.
        std::size_t Cap = static_cast<std::size_t>(HeadLen) + Left + kMargin;
        PyObject* Out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(Cap));
        if (Out == nullptr) throw py::error_already_set();
        auto Result = py::reinterpret_steal<py::object>(Out);
        std::memcpy(PyBytes_AS_STRING(Out), HeadData, static_cast<std::size_t>(HeadLen));
        std::size_t Pos = static_cast<std::size_t>(HeadLen);
        // The reusable read piece is Left clamped to between 1 byte and kReadPiece: a Left of 0
        // gives 1, and 5 MiB gives 1 MiB.
        const auto PieceLen = static_cast<Py_ssize_t>(std::max<std::size_t>(1, std::min(Left, kReadPiece)));
        auto Piece = py::reinterpret_steal<py::object>(PyByteArray_FromStringAndSize(nullptr, PieceLen));
        if (!Piece) throw py::error_already_set();
        for (;;) {
            const py::object Got = py::reinterpret_borrow<py::object>(ReadInto)(Piece);
            // readinto returns None when a non-blocking file has nothing ready.
            if (Got.is_none()) throw py::value_error("the file gave no data without blocking");
            const auto N = Got.cast<std::size_t>();
            if (N == 0) break;
            // Grows when the room left is under N plus the margin. With Cap 1522, Pos 1400 and N
            // 200, the room is 122 and the new size is 1400 + 200 + 512 + 761 = 2873.
            if (Cap - Pos < N + kMargin) Grow(Result, Cap, Pos + N + kMargin + Cap / 2);
            std::span<const std::uint8_t> In(reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(Piece.ptr())),
                                             N);
            std::span<std::uint8_t> Room(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(Result.ptr())) + Pos,
                                         Cap - Pos);
            // The lock is let go only for this Update and is taken back at the end of each turn,
            // before the next readinto call.
            py::gil_scoped_release Unlocked;
            Pos += (*L).Update(In, Room);
        }
        std::span<std::uint8_t> Room(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(Result.ptr())) + Pos, Cap - Pos);
        // Finish writes whatever the decryptor held back into the room the margin keeps.
        Pos += (*L).Finish(Room);
        // Here Grow cuts the object down to exactly the bytes written.
        Grow(Result, Cap, Pos);
        return py::reinterpret_steal<py::bytes>(Result.release());
    }

    std::size_t UpdateSize(std::size_t Len) {
        Lease L(*this);
        return (*L).UpdateSize(Len);
    }

    bool Finished() {
        Lease L(*this);
        return (*L).Finished();
    }

private:
    // Room beyond the ciphertext for what the decryptor holds back.
    static constexpr std::size_t kMargin = 512;
    static constexpr std::size_t kReadPiece = std::size_t{1} << 20;

    // Resizes the bytes object `B` (ours alone) to `Len`.
    static void Grow(py::object& B, std::size_t& Cap, std::size_t Len) {
        // The reference is taken out of B because _PyBytes_Resize may move the object, or drop it
        // on failure.
        PyObject* P = B.release().ptr();
        if (_PyBytes_Resize(&P, static_cast<Py_ssize_t>(Len)) != 0) throw py::error_already_set();
        B = py::reinterpret_steal<py::object>(P);
        Cap = Len;
    }

    static py::bytes Shrunk(py::bytes B, std::size_t Len) {
        // A bytes object already of the right length is returned untouched.
        if (static_cast<std::size_t>(PyBytes_GET_SIZE(B.ptr())) == Len) return B;
        PyObject* P = B.release().ptr();
        if (_PyBytes_Resize(&P, static_cast<Py_ssize_t>(Len)) != 0) throw py::error_already_set();
        return py::reinterpret_steal<py::bytes>(P);
    }

    std::variant<TEncryptor, TDecryptor> FStream;
    std::atomic<bool> FBusy{false};
};

} // namespace

void bind_streams(py::module_& M, CoreClass& C) {
    // Every method of Stream takes the stream's own lease, so two threads cannot use one stream at
    // once.
    py::class_<PyStream>(M, "Stream", "An encryptor or decryptor; see tarquel.Tarquel.encryptor().")
        .def("update", &PyStream::Update)
        .def("update_into", &PyStream::UpdateInto)
        .def("finalize", &PyStream::Finalize)
        .def("read_all", &PyStream::ReadAll)
        .def("update_size", &PyStream::UpdateSize)
        .def("finished", &PyStream::Finished);
    // The Core's lease is held while the IV is loaded and the encryptor is made from the
    // component. It ends on return, and the stream then keeps its own busy flag.
    C.def("encryptor", [](py::handle Self, py::handle IV) {
        auto& T = self_of(Self);
        auto Lease = T.Use();
        load_iv_unless_none(T, IV);
        return std::make_unique<PyStream>(TEncryptor(*Lease));
    });
    C.def("decryptor", [](py::handle Self, py::handle IV) {
        auto& T = self_of(Self);
        auto Lease = T.Use();
        load_iv_unless_none(T, IV);
        return std::make_unique<PyStream>(TDecryptor(*Lease));
    });
}

} // namespace tarquel::python
