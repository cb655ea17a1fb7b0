// Form text: a component and the components it owns, written as readable
// text with their published properties and read back into new instances
// created through the class registry.
//
//   object Form1: TComponent
//     Tag = 7
//     object Tarquel1: TTarquel
//       CipherMode = CBC
//       StringMode = smNormal
//     end
//   end
//
// Each object line gives the component's name (omitted when empty) and its
// class; each property line `Name = Value` holds an integer in decimal, an
// enumeration by its value name, or a string as a quoted literal ('it''s',
// with #13-style codes for other bytes). Nested objects are owned by the
// object around them. Properties equal to their declared default and
// properties not stored (Name) are left out.
#pragma once

#include <framework/Export.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <framework/Classes.h>

namespace framework {

class TComponent;

/// Form text that cannot be read; the message starts with "Line N: ".
class FRAMEWORK_API EReadError : public EFilerError {
public:
    EReadError(std::size_t Line, const std::string& Msg)
        : EFilerError("Line " + std::to_string(Line) + ": " + Msg), FLine(Line) {}
    std::size_t Line() const noexcept { return FLine; }

private:
    std::size_t FLine;
};

/// A component that cannot be written as form text.
class FRAMEWORK_API EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

/// Deepest nesting of objects that form text may hold.
inline constexpr std::size_t kMaxFormDepth = 64;

/// `Root` and everything it owns as form text. Every component's class must
/// be registered (EWriteError otherwise, as for a name that is not an
/// identifier or an enumeration value without a name).
FRAMEWORK_API std::string WriteComponentText(const TComponent& Root);

/// Reads form text into new components; the caller owns the new root. On
/// any error (EReadError) nothing created so far is left behind.
FRAMEWORK_API std::unique_ptr<TComponent> ReadComponentText(std::string_view Text);
/// The same, with the new root owned by `AOwner`, which frees it.
FRAMEWORK_API TComponent& ReadComponentText(std::string_view Text, TComponent& AOwner);

} // namespace framework
