// TObject: the root of the framework's class tree.
#pragma once

#include <framework/Export.h>

namespace framework {

/// Root class. Objects start value-initialised (every field zero) and are
/// destroyed through a virtual destructor, so an owner can free any object
/// it holds through a base pointer.
class FRAMEWORK_API TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;

    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    /// Destroys `Obj` if there is one; freeing no object does nothing.
    static void Free(TObject* Obj) noexcept { delete Obj; }
};

} // namespace framework
