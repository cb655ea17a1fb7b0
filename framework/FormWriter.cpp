// Writing a component tree as form text.
#include <typeinfo>

#include "Component.h"
#include "FormSyntax.h"
#include "FormText.h"

namespace framework {

namespace {

// Names the component for an error message: by its name in quotes, or a fixed phrase when the name
// is empty.
std::string Describe(const TComponent& C) {
    return C.GetName().empty() ? std::string("an unnamed component") : "component '" + C.GetName() + "'";
}

// 'text' with quotes doubled; bytes outside printable ASCII as #N.
void AppendStringLiteral(std::string& Out, const std::string& Value) {
    // The loop below would emit nothing for an empty value, so an explicit pair of quotes is
    // needed for the reader to find a value.
    if (Value.empty()) {
        Out += "''";
        return;
    }
    // InQuotes tracks whether a quoted run is open, so quotes open and close only where printable
    // and coded bytes meet; for example "a\rb" becomes 'a'#13'b', and "it's" becomes 'it''s'.
    bool InQuotes = false;
    for (char C : Value) {
        if (detail::IsQuotable(C)) {
            if (!InQuotes) Out += '\'';
            InQuotes = true;
            Out += C;
            if (C == '\'') Out += '\'';
        } else {
            if (InQuotes) Out += '\'';
            InQuotes = false;
            Out += '#';
            // The cast makes bytes 128 to 255 print as those numbers rather than as negative
            // values.
            Out += std::to_string(static_cast<unsigned char>(C));
        }
    }
    if (InQuotes) Out += '\'';
}

void AppendProperty(std::string& Out, const TComponent& C, const TPropInfo& P) {
    std::string Value;
    // Strings are never compared with a default, so each stored string property is written, an
    // empty one as ''.
    if (P.Kind == TTypeKind::tkString) {
        AppendStringLiteral(Value, P.GetStr(C));
    } else {
        const std::int64_t V = P.GetOrd(C);
        // Leaving Value and Out empty is how WriteObject learns to skip this property.
        if (P.HasDefault && V == P.Default) return;
        if (P.Kind == TTypeKind::tkInteger) {
            Value = std::to_string(V);
        } else {
            // The ordinal must index ValueNames; a negative value or one at or past its size has
            // no name to write.
            if (V < 0 || static_cast<std::uint64_t>(V) >= P.ValueNames.size())
                throw EWriteError(std::string(P.Name) + " of " + Describe(C) + " has no value name for " +
                                  std::to_string(V));
            Value = P.ValueNames[static_cast<std::size_t>(V)];
        }
    }
    Out.append(P.Name).append(" = ").append(Value).append("\n");
}

void WriteObject(std::string& Out, const TComponent& C, std::size_t Depth) {
    // The root is at depth 0, so depths 0 to 63 are written and a 65th level raises.
    if (Depth >= kMaxFormDepth)
        throw EWriteError("Components nested deeper than " + std::to_string(kMaxFormDepth) + " levels");
    const TComponentClass* Class = GetClassOfType(typeid(C));
    if (Class == nullptr) throw EWriteError("The class of " + Describe(C) + " is not registered");
    const std::string& Name = C.GetName();
    if (!Name.empty() && !detail::IsIdentifier(Name))
        throw EWriteError("Component name '" + Name + "' is not a valid identifier");

    // Each level indents two spaces, and its property lines two more than its object line.
    const std::string Indent(2 * Depth, ' ');
    Out.append(Indent).append("object ");
    if (!Name.empty()) Out.append(Name).append(": ");
    Out.append(Class->ClassName).append("\n");
    for (const TPropInfo* P : Class->AllProperties()) {
        if (!P->Stored) continue;
        // Each property goes into its own string so that one left out at its default adds no stray
        // indent.
        std::string Line;
        AppendProperty(Line, C, *P);
        if (!Line.empty()) Out.append(Indent).append("  ").append(Line);
    }
    // Owned components are written in index order, each one level deeper, before this object's end
    // line.
    for (std::size_t I = 0; I < C.ComponentCount(); ++I) WriteObject(Out, *C.Components(I), Depth + 1);
    Out.append(Indent).append("end\n");
}

} // namespace

std::string WriteComponentText(const TComponent& Root) {
    std::string Out;
    WriteObject(Out, Root, 0);
    return Out;
}

} // namespace framework
