// The tool's output over the library's TOutputTarget, with the temporary
// file named to the handlers that remove it on an interruption.
#include "Output.h"

#include "Cleanup.h"
#include "System.h"

namespace tarquel::cli {

namespace {

TOutputRules Rules() {
    TOutputRules R;
    R.TemporaryNamed = [](const std::string& Temp) { RemoveOnInterrupt(Temp); };
    return R;
}

} // namespace

OutputFile::OutputFile(const std::string& Path) {
    // Interruptions wait while the temporary file is made and named.
    const InterruptsHeld Held;
    if (Path == "-")
        FTarget.emplace(sys::kStdout, Rules());
    else
        FTarget.emplace(Path, Rules());
}

OutputFile::~OutputFile() {
    const InterruptsHeld Held;
    FTarget.reset();
}

void OutputFile::Commit() {
    const InterruptsHeld Held;
    FTarget->Commit();
}

} // namespace tarquel::cli
