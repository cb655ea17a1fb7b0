// Reading form text back into new components.
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "Component.h"
#include "FormSyntax.h"
#include "FormText.h"

namespace framework {

namespace {

// The tokens of one line, read left to right.
class TLineLexer {
public:
    // A fresh lexer is made for each line. FLineNo is 1-based and only labels the EReadError that
    // Fail raises.
    TLineLexer(std::string_view Text, std::size_t LineNo) : FText(Text), FLineNo(LineNo) {}

    [[noreturn]] void Fail(const std::string& Msg) const { throw EReadError(FLineNo, Msg); }

    bool AtEnd() {
        SkipSpaces();
        return FPos == FText.size();
    }

    // At most 20 bytes of what follows are quoted. Bytes that detail::IsQuotable rejects become
    // '?', so they cannot garble the message.
    void ExpectEnd() {
        if (AtEnd()) return;
        // Quote a little of the rest, with bytes that would garble the
        // message shown as '?'.
        std::string Rest(FText.substr(FPos, 20));
        for (char& C : Rest)
            if (!detail::IsQuotable(C)) C = '?';
        Fail("unexpected text '" + Rest + "'");
    }

    bool Accept(char C) {
        SkipSpaces();
        if (FPos < FText.size() && FText[FPos] == C) {
            ++FPos;
            return true;
        }
        return false;
    }

    // An identifier, or an empty view when none starts here.
    std::string_view Identifier() {
        SkipSpaces();
        const std::size_t Start = FPos;
        if (FPos < FText.size() && detail::IsIdentStart(FText[FPos]))
            while (FPos < FText.size() && detail::IsIdentChar(FText[FPos])) ++FPos;
        return FText.substr(Start, FPos - Start);
    }

    std::string_view ExpectIdentifier(const char* What) {
        std::string_view Id = Identifier();
        if (Id.empty()) Fail(std::string(What) + " expected");
        return Id;
    }

    // An optionally negative decimal integer in [Lo, Hi].
    std::int64_t Integer(std::int64_t Lo, std::int64_t Hi) {
        SkipSpaces();
        const char* First = FText.data() + FPos;
        const char* Last = FText.data() + FText.size();
        std::int64_t V = 0;
        auto [End, Ec] = std::from_chars(First, Last, V);
        if (Ec == std::errc::result_out_of_range || (Ec == std::errc() && (V < Lo || V > Hi)))
            Fail("integer out of range " + std::to_string(Lo) + " to " + std::to_string(Hi));
        if (Ec != std::errc()) Fail("integer expected");
        FPos += static_cast<std::size_t>(End - First);
        return V;
    }

    // A string literal: quoted runs ('' for a quote) and #N byte codes.
    std::string StringLiteral() {
        SkipSpaces();
        std::string Value;
        bool Any = false;
        for (;;) {
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos == FText.size()) Fail("unterminated string");
                    const char C = FText[FPos++];
                    if (C != '\'') {
                        Value += C;
                    } else if (FPos < FText.size() && FText[FPos] == '\'') {
                        Value += '\'';
                        ++FPos;
                    } else {
                        break;
                    }
                }
            } else if (FPos < FText.size() && FText[FPos] == '#') {
                ++FPos;
                unsigned Code = 0;
                const char* First = FText.data() + FPos;
                auto [End, Ec] = std::from_chars(First, FText.data() + FText.size(), Code);
                if (Ec != std::errc() || Code > 255) Fail("byte code #0 to #255 expected");
                FPos += static_cast<std::size_t>(End - First);
                Value += static_cast<char>(Code);
            } else {
                break;
            }
            Any = true;
        }
        if (!Any) Fail("string expected");
        return Value;
    }

private:
    void SkipSpaces() noexcept {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
    }

    std::string_view FText;
    std::size_t FLineNo;
    std::size_t FPos = 0;
};

// An object whose 'end' has not yet been read. Properties are looked up in Class, the record named
// on its object line.
struct TOpenObject {
    TComponent* Component;
    const TComponentClass* Class;
};

class TFormReader {
public:
    explicit TFormReader(TComponent* AOwner) : FOwner(AOwner) {}

    // Reads the whole text; the new root, which FOwner (if any) owns.
    std::unique_ptr<TComponent> Read(std::string_view Text) {
        std::size_t LineNo = 0;
        while (!Text.empty() || LineNo == 0) {
            const std::size_t Eol = Text.find('\n');
            std::string_view Line = Text.substr(0, Eol);
            Text = Eol == std::string_view::npos ? std::string_view() : Text.substr(Eol + 1);
            if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
            ReadLine(TLineLexer(Line, ++LineNo));
        }
        if (!FRoot) throw EReadError(LineNo, "'object' expected");
        if (!FOpen.empty()) throw EReadError(LineNo, "'end' expected before the end of the text");
        return std::move(FRoot);
    }

private:
    // Blank lines are skipped. Once the root's 'end' is read, any further text fails. "object" is
    // tested before the open stack, so the very first line may open the root; 'end' pops the
    // innermost open object.
    void ReadLine(TLineLexer Lex) {
        if (Lex.AtEnd()) return;
        if (FRoot && FOpen.empty()) Lex.Fail("text after the end of the form");
        const std::string_view Word = Lex.Identifier();
        if (Word == "object") return ReadObjectLine(Lex);
        if (FOpen.empty()) Lex.Fail("'object' expected");
        if (Word == "end") {
            Lex.ExpectEnd();
            FOpen.pop_back();
            return;
        }
        if (Word.empty()) Lex.Fail("property, 'object' or 'end' expected");
        ReadPropertyLine(Lex, Word);
    }

    // object [Name ':'] ClassName
    void ReadObjectLine(TLineLexer& Lex) {
        // kMaxFormDepth limits how many objects can be open at once.
        if (FOpen.size() >= kMaxFormDepth)
            Lex.Fail("objects nested deeper than " + std::to_string(kMaxFormDepth) + " levels");
        std::string_view Name;
        std::string_view ClassName = Lex.ExpectIdentifier("class name");
        if (Lex.Accept(':')) {
            Name = ClassName;
            ClassName = Lex.ExpectIdentifier("class name");
        }
        Lex.ExpectEnd();

        const TComponentClass* Class = GetClass(ClassName);
        if (Class == nullptr) Lex.Fail("class " + std::string(ClassName) + " not found");
        TComponent* Owner = FOpen.empty() ? FOwner : FOpen.back().Component;
        // The duplicate name is rejected before Create, so a failing line creates nothing.
        if (!Name.empty() && Owner != nullptr && Owner->FindComponent(std::string(Name)) != nullptr)
            Lex.Fail("a component named " + std::string(Name) + " already exists");

        TComponent* C = Class->Create(Owner);
        // The root is handed to FRoot before SetName can throw. From then on, a failure anywhere
        // frees the root and, through ownership, every child created since.
        if (!FRoot) FRoot.reset(C);
        // An empty Name leaves the new component unnamed and out of its owner's name index.
        C->SetName(std::string(Name));
        FOpen.push_back({C, Class});
    }

    // Name '=' Value
    void ReadPropertyLine(TLineLexer& Lex, std::string_view Name) {
        const TOpenObject& Obj = FOpen.back();
        if (!Lex.Accept('=')) Lex.Fail("'=' expected after " + std::string(Name));
        const TPropInfo* P = Obj.Class->FindProperty(Name);
        if (P == nullptr)
            Lex.Fail("unknown property " + std::string(Name) + " of " + std::string(Obj.Class->ClassName));
        // A property that is not stored cannot be given on a line of its own.
        if (!P->Stored) Lex.Fail("property " + std::string(Name) + " is given in the object line");

        switch (P->Kind) {
        case TTypeKind::tkInteger: {
            using L = std::numeric_limits<std::int32_t>;
            const std::int64_t V = Lex.Integer(L::min(), L::max());
            Lex.ExpectEnd();
            P->SetOrd(*Obj.Component, V);
            break;
        }
        case TTypeKind::tkEnumeration: {
            const std::string_view Value = Lex.Identifier();
            std::size_t Ord = 0;
            while (Ord < P->ValueNames.size() && P->ValueNames[Ord] != Value) ++Ord;
            if (Value.empty() || Ord == P->ValueNames.size()) {
                std::string Names;
                for (std::string_view N : P->ValueNames) Names.append(Names.empty() ? "" : ", ").append(N);
                if (Value.empty()) Lex.Fail("value of " + std::string(Name) + " expected (" + Names + ")");
                Lex.Fail("'" + std::string(Value) + "' is not a value of " + std::string(Name) + " (" + Names + ")");
            }
            Lex.ExpectEnd();
            P->SetOrd(*Obj.Component, static_cast<std::int64_t>(Ord));
            break;
        }
        case TTypeKind::tkString: {
            std::string Value = Lex.StringLiteral();
            Lex.ExpectEnd();
            P->SetStr(*Obj.Component, std::move(Value));
            break;
        }
        }
    }

    TComponent* FOwner;
    // Owns the root until the whole text has been read; freeing the root
    // frees everything read so far.
    std::unique_ptr<TComponent> FRoot;
    // The objects opened and not yet ended, innermost last; the root stays first while the text
    // lasts.
    std::vector<TOpenObject> FOpen;
};

} // namespace

// With no owner, the caller gets sole ownership of the root.
std::unique_ptr<TComponent> ReadComponentText(std::string_view Text) {
    return TFormReader(nullptr).Read(Text);
}

TComponent& ReadComponentText(std::string_view Text, TComponent& AOwner) {
    // AOwner owns the new root and frees it, so the unique_ptr lets go. If reading fails, FRoot
    // frees the partial root, which leaves AOwner's list on its own.
    return *TFormReader(&AOwner).Read(Text).release();
}

} // namespace framework
