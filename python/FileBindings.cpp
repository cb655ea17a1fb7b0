// encrypt_file/decrypt_file and encrypt_stream/decrypt_stream: whole files and
// file objects, processed without the interpreter lock.
#include "Bindings.h"
#include "Convert.h"
#include "PyStream.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

using FileOp = void (TTarquel::*)(const std::string&, const std::string&);
using StreamOp = void (TTarquel::*)(framework::TStream&, framework::TStream&);

void run_file_op(PyTarquel& Self, const PathArg& Input, const PathArg& Output, FileOp Op) {
    auto T = Self.Use();
    py::gil_scoped_release Unlocked;
    ((*T).*Op)(Input.Path, Output.Path);
}

void run_stream_op(PyTarquel& Self, const StreamArg& Input, const StreamArg& Output, StreamOp Op) {
    auto T = Self.Use();
    // The adapters hold Python references: made and dropped under the lock.
    TPyStream In(Input.File, false);
    TPyStream Out(Output.File, true);
    py::gil_scoped_release Unlocked;
    ((*T).*Op)(In, Out);
}

constexpr const char* kEncryptFileDoc = R"(Encrypts the file input_file into output_file.

The output is created, or emptied if it exists, and receives the padded
ciphertext and nothing else; an empty input gives one block. The file is
read in 4096-byte chunks, so memory use does not grow with its size, and
the interpreter lock is released meanwhile. The chain starts where the
previous operation left it: call load_iv first to start a new message.

Raises FileError "Tarquel: Input file not found", "Tarquel: Could not open
output file" or "Tarquel: Error writing output file", OSError when the
system refuses a read, write or close.)";

constexpr const char* kDecryptFileDoc = R"(Decrypts the file input_file into output_file.

The counterpart of encrypt_file: the padding is removed from the end. A
ciphertext whose size is not a multiple of 8, or whose padding is longer
than its final chunk, raises InputError; what was written before stays.)";

constexpr const char* kEncryptStreamDoc = R"(Encrypts a whole binary file object into another.

input_stream, output_stream: seekable binary file objects, for example
io.BytesIO or files opened "rb" and "wb". The whole input is processed from
its first byte, whatever its position, and the output is written from its
first byte; it is not truncated, so bytes beyond the written length stay
(call output_stream.truncate() afterwards if it may have been longer). An
empty input writes nothing and needs no key. Both are left just after the
last byte moved.

The encryption runs without the interpreter lock, which is taken back for
each call of read(), write() and seek(); an exception raised by the file
object passes through unchanged.)";

constexpr const char* kDecryptStreamDoc = R"(Decrypts a whole binary file object into another.

The counterpart of encrypt_stream, with the same handling of the two
file objects. The bytes are those of encrypt_file, so a file written by
one decrypts with the other.)";

} // namespace

void bind_files(TarquelClass& C) {
    C.def(
        "encrypt_file",
        [](PyTarquel& Self, const PathArg& In, const PathArg& Out) {
            run_file_op(Self, In, Out, &TTarquel::EncryptFile);
        },
        py::arg("input_file"), py::arg("output_file"), kEncryptFileDoc);
    C.def(
        "decrypt_file",
        [](PyTarquel& Self, const PathArg& In, const PathArg& Out) {
            run_file_op(Self, In, Out, &TTarquel::DecryptFile);
        },
        py::arg("input_file"), py::arg("output_file"), kDecryptFileDoc);
    C.def(
        "encrypt_stream",
        [](PyTarquel& Self, const StreamArg& In, const StreamArg& Out) {
            run_stream_op(Self, In, Out, &TTarquel::EncryptStream);
        },
        py::arg("input_stream"), py::arg("output_stream"), kEncryptStreamDoc);
    C.def(
        "decrypt_stream",
        [](PyTarquel& Self, const StreamArg& In, const StreamArg& Out) {
            run_stream_op(Self, In, Out, &TTarquel::DecryptStream);
        },
        py::arg("input_stream"), py::arg("output_stream"), kDecryptStreamDoc);
}

} // namespace tarquel::python
