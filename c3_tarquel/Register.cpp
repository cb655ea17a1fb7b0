// Register: puts TTarquel on the palette page "Zarvel". The module's
// finalization takes it off again when the module is unloaded.
#include <Tarquel/Tarquel.h>
#include <framework/Classes.h>

#include "Package.h"

namespace {

// Static destructors of a dlopen'ed module run when it is closed; the
// registry itself is never destroyed, so this may also run at process exit.
struct TFinalization {
    bool Registered = false;
    ~TFinalization() {
        if (Registered) framework::UnRegisterClass(tarquel::TTarquel::ClassInfo);
    }
};

TFinalization Finalization;

} // namespace

void Register() {
    framework::RegisterComponents("Zarvel", {&tarquel::TTarquel::ClassInfo});
    Finalization.Registered = true;
}
