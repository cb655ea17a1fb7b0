// The compiled core tarquel._tarquel: the Core class behind tarquel.Tarquel,
// the printable text functions, the exception classes and the version.
#include "Bindings.h"
#include "Convert.h"
#include "Errors.h"

#include <Tarquel/TextCheck.h>

#ifndef TARQUEL_PYTHON_VERSION
#error "TARQUEL_PYTHON_VERSION must be defined by the build (the package version)"
#endif

namespace tarquel::python {

namespace py = pybind11;

namespace {

// The text conversions read no state of the component, so one shared
// instance serves every caller.
const TTarquel& codec() {
    static const TTarquel Codec;
    return Codec;
}

} // namespace

void bind_text(py::module_& M) {
    M.def("encode", [](py::handle Data) {
        return TextOrBytes{codec().EncodeString(ByteArg(to_bytes(Data, "data")).Data), true};
    });
    M.def("decode",
          [](py::handle Text) { return py::bytes(ByteArg(codec().DecodeString(to_bytes(Text, "text"))).Data); });
    // The text check of decryption's expect="utf8".
    M.def("is_utf8", [](py::handle Data) { return IsUtf8(ByteArg(to_bytes(Data, "data")).Data); });
    M.attr("NOT_UTF8") = msg::NotUtf8;
    M.attr("SAME_STREAM") = msg::SameStream;
}

} // namespace tarquel::python

PYBIND11_MODULE(_tarquel, M) {
    using namespace tarquel::python;
    M.doc() = "The compiled core of the tarquel package; use the package itself.";
    M.attr("__version__") = TARQUEL_PYTHON_VERSION;
    M.attr("component_version") = tarquel::TTarquel::GetVersion();
    register_errors(M);
    CoreClass C(M, "Core", "A TTarquel with its lease; see tarquel.Tarquel.");
    bind_component(C);
    bind_bulk(C);
    bind_files(C);
    bind_streams(M, C);
    bind_text(M);
    bind_identify(M);
}
