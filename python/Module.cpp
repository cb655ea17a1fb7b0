// The module tarquel: the Tarquel class, the printable text functions and the
// exception classes.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// The text conversions read no state of the component, so one shared
// instance serves every caller.
const TTarquel& codec() {
    static const TTarquel Codec;
    return Codec;
}

constexpr const char* kModuleDoc = R"(Blowfish encryption in the Tarquel formats.

Tarquel encrypts with Blowfish in ECB, CBC, CFB or OFB chaining on whole
64-bit blocks: single blocks, strings (padded, as printable text or raw
bytes), whole files and seekable binary streams, and reads out a CBC-MAC.
Its formats carry no header, so data written by other programs in these
formats reads back unchanged.

    >>> import tarquel
    >>> t = tarquel.Tarquel(mode="cbc", string_mode="encode")
    >>> t.initialise("a secret key")
    >>> t.load_iv("8 bytes!")
    >>> t.decrypt_strings(t.encrypt_strings(["alpha", "beta"]))
    [b'alpha', b'beta']

Errors: tarquel.Error and its subclasses TarquelKeyError, FileError,
InputError and ConvertError carry the component's messages, for example
"Tarquel: Key not set"; input/output failures raise OSError.)";

constexpr const char* kClassDoc = R"(A Blowfish component: key, chaining mode and chaining register.

    >>> t = Tarquel(mode="cbc", string_mode="encode")
    >>> t.initialise("a secret key")    # 1 to 56 bytes; str as UTF-8
    >>> t.load_iv("8 bytes!")           # folded onto 8 bytes
    >>> text = t.encrypt_string("hello")
    >>> t.load_iv("8 bytes!")           # the chain runs on until reloaded
    >>> t.decrypt_string(text)
    b'hello'

In CBC, CFB and OFB every operation moves the chaining register on, so
successive calls form one chained message until load_iv is called again;
encrypt_strings and decrypt_strings reload the IV before each item unless
told otherwise.

Threads: one object serves one thread at a time; a call from a second
thread while one runs raises RuntimeError. Separate objects work in
parallel: files, streams and the bulk operations release the interpreter
lock while they work.)";

} // namespace

void bind_text(py::module_& M) {
    M.def(
        "encode",
        [](const ByteArg& Data) {
            return TextOrBytes{codec().EncodeString(Data.Data), true};
        },
        py::arg("data"),
        R"(Bytes to the component's printable text.

Base64 bit grouping over the alphabet "+-0-9A-Za-z", without filler
characters: n bytes give (4n + 2) // 3 characters.)");
    M.def(
        "decode", [](const ByteArg& Text) { return py::bytes(codec().DecodeString(Text.Data)); }, py::arg("text"),
        R"(The component's printable text back to bytes.

A character outside the alphabet raises ConvertError "Tarquel: Error
converting from Base64 - invalid character".)");
}

} // namespace tarquel::python

PYBIND11_MODULE(tarquel, M) {
    using namespace tarquel::python;
    M.doc() = kModuleDoc;
    register_errors(M);
    TarquelClass C(M, "Tarquel", kClassDoc);
    bind_component(C);
    bind_bulk(C);
    bind_files(C);
    bind_text(M);
}
