// identify: which mode, form and IV wrote a set of encrypted values, tried
// by the library's Identify without the interpreter lock.
#include <Tarquel/Identify.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/Tarquel.h>

#include "Bindings.h"
#include "Convert.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

/// The byte strings of an iterable of str or bytes, named `What` in errors.
std::vector<std::string> byte_strings(const py::handle Items, const char* What) {
    // A lone str, bytes or bytearray is itself iterable, item by item, so it is refused as a whole
    // before any iteration starts.
    if (PyUnicode_Check(Items.ptr()) || PyBytes_Check(Items.ptr()) || PyByteArray_Check(Items.ptr()))
        throw py::type_error(std::string(What) + " must be an iterable of strings, not " + type_name(Items));
    std::vector<std::string> Out;
    for (py::handle Item : py::iter(Items)) {
        // The name carries the item's index, for example "ivs item 2", so that a conversion error
        // points at the element that failed.
        const std::string Name = std::string(What) + " item " + std::to_string(Out.size());
        Out.push_back(to_bytes(Item, Name.c_str()));
    }
    return Out;
}

// Holds the candidate IVs so that their bytes are wiped when the call leaves, by return or by
// exception.
struct WipedStrings {
    std::vector<std::string> List;
    ~WipedStrings() {
        for (std::string& S : List) SecureWipe(S.data(), S.size());
    }
};

py::tuple candidate_tuple(const TIdentifyCandidate& C) {
    // A candidate IV of 0 stands for none; otherwise the Python index is one less, so a C.IV of 3
    // gives 2. A negative SameAs gives None.
    const py::object IV = C.IV == 0 ? py::object(py::none()) : py::object(py::int_(C.IV - 1));
    const py::object SameAs = C.SameAs < 0 ? py::object(py::none()) : py::object(py::int_(C.SameAs));
    return py::make_tuple(CipherModeName(C.Mode), SampleFormName(C.Form), IV, C.Fitting, C.Tried, C.WholeBlocks,
                          C.Plausibility, C.FirstBlockGarbled, SameAs, C.Score);
}

} // namespace

void bind_identify(py::module_& M) {
    M.def("identify", [](py::handle Samples, py::handle Key, py::handle IVs, bool Files, std::size_t MaxSamples) {
        const std::vector<std::string> Data = byte_strings(Samples, "samples");
        const ByteArg K(to_bytes(Key, "key"));
        const WipedStrings Candidates{byte_strings(IVs, "ivs")};
        TIdentifyOptions Options;
        Options.RawSamples = Files;
        Options.MaxSamples = MaxSamples;
        // A fresh component per call, given only the key, so no lease on any Core is involved.
        TTarquel T;
        T.InitialiseString(K.Data);
        TIdentifyResult R;
        {
            // Only C++ data (Data, Candidates, T, Options) is used while the lock is let go.
            py::gil_scoped_release Unlocked;
            R = Identify(T, Data, Candidates.List, Options);
        }
        py::list Ranked;
        for (const TIdentifyCandidate& C : R.Ranked) Ranked.append(candidate_tuple(C));
        // The tuple is the ranked candidates, then the flags and the counts of the result.
        return py::make_tuple(Ranked, R.StandsOut, R.WrongIV, R.Samples, R.Examined);
    });
}

} // namespace tarquel::python
