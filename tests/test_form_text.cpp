// The class registry and form text: round trips of TTarquel's published
// properties, nested owners, bad text, and ownership of what was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <framework/FormText.h>

#include "TestUtil.h"

using namespace tarquel;
using framework::TComponent;

namespace {

// A form-like component with a string property, counting its live
// instances so that tests can see that everything read was freed.
class TTestForm : public TComponent {
public:
    // Each construction increments Live and each destruction decrements it, so a count above zero
    // at TearDown means some form built or read by a test was never freed.
    explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) { ++Live; }
    ~TTestForm() override { --Live; }

    static const framework::TComponentClass ClassInfo;
    // Shared by every test and every instance; being inline static it needs no definition
    // elsewhere, and TearDown expects it back at zero.
    static inline int Live = 0;

    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string Value) { FCaption = std::move(Value); }

private:
    std::string FCaption;
};

// The one entry binds the published name "Caption" to the getter and setter by member pointer,
// which is how the writer reads FCaption and the reader sets it.
constexpr framework::TPropInfo kFormProps[] = {
    framework::StringProperty<&TTestForm::GetCaption, &TTestForm::SetCaption>("Caption"),
};
// constinit makes the class record a compile-time constant, so it already exists when SetUp
// registers it, whatever the order of static initialisation.
constinit const framework::TComponentClass TTestForm::ClassInfo =
    framework::DefineClass<TTestForm, TComponent>("TTestForm", kFormProps);

// Never registered.
class TUnregistered : public TComponent {
public:
    using TComponent::TComponent;
};

// SetUp runs before every test, so registration repeats; registering the same record again is
// accepted, as the registry test expects.
class FormText : public ::testing::Test {
protected:
    void SetUp() override {
        framework::RegisterClass(TTestForm::ClassInfo);
        // Puts TTarquel on the "Zarvel" palette page, the single class the registry test then
        // expects that page to list.
        framework::RegisterComponents("Zarvel", {&TTarquel::ClassInfo});
    }
    // Tests that use a local owner rely on that owner freeing every component under it when it
    // leaves scope.
    void TearDown() override { EXPECT_EQ(TTestForm::Live, 0); }
};

// Looks up a direct child by name and casts it to T; a missing child records a failure through
// EXPECT_NE, and a missing or wrongly typed child then throws so the caller never dereferences
// null.
template <class T> T& Child(const TComponent& Owner, const std::string& Name) {
    TComponent* C = Owner.FindComponent(Name);
    EXPECT_NE(C, nullptr) << Name;
    T* Typed = dynamic_cast<T*>(C);
    // An exception rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    if (Typed == nullptr) throw std::runtime_error("no " + Name + " of the expected class");
    return *Typed;
}

} // namespace

TEST_F(FormText, RegistryFindsClassesAndPages) {
    EXPECT_EQ(&framework::FindClass("TTarquel"), &TTarquel::ClassInfo);
    EXPECT_EQ(framework::GetClassOfType(typeid(TTarquel)), &TTarquel::ClassInfo);
    EXPECT_EQ(framework::PaletteClasses("Zarvel"),
              std::vector<const framework::TComponentClass*>{&TTarquel::ClassInfo});
    EXPECT_TRUE(TTarquel::ClassInfo.InheritsFrom(TComponent::ClassInfo));
    // GetClass answers null for an unknown name, whereas FindClass throws EClassNotFound with the
    // message checked below.
    EXPECT_EQ(framework::GetClass("TNoSuchClass"), nullptr);
    try {
        framework::FindClass("TNoSuchClass");
        // Reached only if FindClass returned instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const framework::EClassNotFound& E) {
        EXPECT_STREQ(E.what(), "Class TNoSuchClass not found");
    }

    // Another class under a taken name is refused; the same class again is fine.
    constexpr framework::TComponentClass Impostor =
        framework::DefineClass<TUnregistered, TComponent>("TTarquel", std::span<const framework::TPropInfo>{});
    // The impostor is a different record under the taken name "TTarquel", so registering it throws
    // EFilerError; the genuine record registers again without error and stays the one found.
    EXPECT_THROW(framework::RegisterClass(Impostor), framework::EFilerError);
    EXPECT_NO_THROW(framework::RegisterClass(TTarquel::ClassInfo));
    EXPECT_EQ(&framework::FindClass("TTarquel"), &TTarquel::ClassInfo);

    // Published properties: TComponent's first, then TTarquel's, in order.
    std::vector<std::string_view> Names;
    // AllProperties puts ancestors first: Name and Tag from TComponent, then TTarquel's three in
    // its table order.
    for (const framework::TPropInfo* P : TTarquel::ClassInfo.AllProperties()) Names.push_back(P->Name);
    EXPECT_EQ(Names, (std::vector<std::string_view>{"Name", "Tag", "CipherMode", "StringMode", "StrictPadding"}));
}

TEST_F(FormText, CreatesThroughTheOwnerTakingConstructor) {
    TTestForm Form(nullptr);
    // Create builds the object through the class record's owner-taking constructor; the new
    // TTarquel joins Form's components, making Form its owner and its count 1.
    TComponent* C = framework::FindClass("TTarquel").Create(&Form);
    ASSERT_NE(dynamic_cast<TTarquel*>(C), nullptr);
    EXPECT_EQ(C->Owner(), &Form);
    EXPECT_EQ(Form.ComponentCount(), 1u);
    // Form frees it; the sanitizers report it if not.
}

// The tree covers a negative tag, a caption with an apostrophe and a tab, a named child, and a
// nested owner holding an unnamed child.
TEST_F(FormText, WritesTheExactText) {
    TTestForm Form(nullptr);
    Form.SetName("Form1");
    Form.SetCaption("It's\tdone");
    Form.SetTag(-7);
    auto* T1 = new TTarquel(&Form);
    T1->SetName("Tarquel1");
    T1->SetCipherMode(CBC);
    T1->SetStringMode(smNormal);
    auto* Panel = new TTestForm(&Form);
    Panel->SetName("Panel1");
    auto* T2 = new TTarquel(Panel);
    T2->SetTag(3);
    T2->SetCipherMode(OFB);

    // The layout indents two spaces per level and puts Name in the object line, with "object
    // TTarquel" for the unnamed child. Inherited Tag comes before the class's own properties, and
    // only components given a nonzero tag have a Tag line. The apostrophe is doubled inside
    // quotes, and the tab leaves the quoted run as #9. Panel1's empty caption is still written as
    // '', and T2 shows StringMode = smEncode although it was never set.
    const std::string Expected = "object Form1: TTestForm\n"
                                 "  Tag = -7\n"
                                 "  Caption = 'It''s'#9'done'\n"
                                 "  object Tarquel1: TTarquel\n"
                                 "    CipherMode = CBC\n"
                                 "    StringMode = smNormal\n"
                                 "  end\n"
                                 "  object Panel1: TTestForm\n"
                                 "    Caption = ''\n"
                                 "    object TTarquel\n"
                                 "      Tag = 3\n"
                                 "      CipherMode = OFB\n"
                                 "      StringMode = smEncode\n"
                                 "    end\n"
                                 "  end\n"
                                 "end\n";
    const std::string Text = framework::WriteComponentText(Form);
    EXPECT_EQ(Text, Expected);

    // Read back: the same tree, the same classes, owners and values.
    std::unique_ptr<TComponent> Copy = framework::ReadComponentText(Text);
    ASSERT_NE(dynamic_cast<TTestForm*>(Copy.get()), nullptr);
    EXPECT_EQ(Copy->GetName(), "Form1");
    EXPECT_EQ(Copy->GetTag(), -7);
    // The ASSERT above has confirmed the dynamic type, so this static_cast reaches TTestForm's
    // caption.
    EXPECT_EQ(static_cast<TTestForm&>(*Copy).GetCaption(), "It's\tdone");
    ASSERT_EQ(Copy->ComponentCount(), 2u);
    auto& C1 = Child<TTarquel>(*Copy, "Tarquel1");
    EXPECT_EQ(C1.Owner(), Copy.get());
    EXPECT_EQ(C1.GetCipherMode(), CBC);
    EXPECT_EQ(C1.GetStringMode(), smNormal);
    auto& P1 = Child<TTestForm>(*Copy, "Panel1");
    ASSERT_EQ(P1.ComponentCount(), 1u);
    // This child has no name, so it is reached by index instead of through Child.
    auto* C2 = dynamic_cast<TTarquel*>(P1.Components(0));
    ASSERT_NE(C2, nullptr);
    EXPECT_EQ(C2->Owner(), &P1);
    EXPECT_EQ(C2->GetTag(), 3);
    EXPECT_EQ(C2->GetCipherMode(), OFB);
    // Writing the copy gives the same text byte for byte, so for this tree reading and then
    // writing again changes nothing.
    EXPECT_EQ(framework::WriteComponentText(*Copy), Expected);
}

TEST_F(FormText, EveryModeRoundTrips) {
    // Each pair holds a value and the name the writer must use for it. The nested loops cover all
    // 4 × 2 combinations.
    const std::pair<TCipherMode, const char*> Cipher[] = {{ECB, "ECB"}, {CBC, "CBC"}, {CFB, "CFB"}, {OFB, "OFB"}};
    const std::pair<TStringMode, const char*> String[] = {{smEncode, "smEncode"}, {smNormal, "smNormal"}};
    for (auto [CM, CMName] : Cipher) {
        for (auto [SM, SMName] : String) {
            TTestForm Form(nullptr);
            auto* T = new TTarquel(&Form);
            T->SetName("Tarquel1");
            T->SetCipherMode(CM);
            T->SetStringMode(SM);
            const std::string Text = framework::WriteComponentText(Form);
            // The trailing "\n" makes the check match a whole value, so that a value name followed
            // by further text would not pass.
            EXPECT_NE(Text.find(std::string("CipherMode = ") + CMName + "\n"), std::string::npos) << Text;
            EXPECT_NE(Text.find(std::string("StringMode = ") + SMName + "\n"), std::string::npos) << Text;

            TTestForm Owner(nullptr);
            // The owner-taking overload returns a reference to the root, which Owner owns and
            // frees at the end of each iteration.
            TComponent& Copy = framework::ReadComponentText(Text, Owner);
            EXPECT_EQ(Copy.Owner(), &Owner);
            auto& C = Child<TTarquel>(Copy, "Tarquel1");
            EXPECT_EQ(C.GetCipherMode(), CM) << CMName;
            EXPECT_EQ(C.GetStringMode(), SM) << SMName;
        }
    }
}

TEST_F(FormText, StringsOfEveryByteRoundTrip) {
    std::string All;
    // Every byte value from 0 to 255, NUL, CR, LF and the apostrophe among them.
    for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
    TTestForm Form(nullptr);
    // The doubled apostrophe between the two runs also tests quote doubling next to control bytes.
    Form.SetCaption(All + "''" + All);
    const std::string Text = framework::WriteComponentText(Form);
    // No CR and exactly three line ends (the object line, Caption and end; Tag is zero and the
    // name empty) show that control bytes are written as #n codes and the caption stays on one
    // line.
    EXPECT_EQ(Text.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 3);
    auto Copy = framework::ReadComponentText(Text);
    EXPECT_EQ(static_cast<TTestForm&>(*Copy).GetCaption(), All + "''" + All);
}

TEST_F(FormText, ReaderToleratesLayout) {
    // Indentation, blank lines, CR LF line ends, no final line end,
    // properties omitted (defaults kept) or given twice (last wins).
    auto Copy = framework::ReadComponentText("\r\n\tobject  F : TTestForm\r\n"
                                             "object T:TTarquel\n CipherMode=CFB\nCipherMode = CBC\nend\n\n"
                                             "  object TTarquel\n  end\nend");
    auto& T = Child<TTarquel>(*Copy, "T");
    EXPECT_EQ(T.GetCipherMode(), CBC);
    // The input never gives StringMode, so it keeps smEncode, the value the component starts with.
    // CipherMode was given twice, and the CBC checked above is the later value.
    EXPECT_EQ(T.GetStringMode(), smEncode);
    // The unnamed TTarquel with no properties is still created, next to T.
    EXPECT_EQ(Copy->ComponentCount(), 2u);
}

TEST_F(FormText, BadTextNamesTheLine) {
    const std::string Head = "object Form1: TTestForm\n";
    // Every message starts "Line N:", the number the check below also expects from Line(). The NUL
    // byte after the class name is shown as '?' in the message.
    const std::pair<std::string, std::string> Cases[] = {
        {"", "Line 1: 'object' expected"},
        {"\n\n", "Line 2: 'object' expected"},
        {"Tag = 1\n", "Line 1: 'object' expected"},
        {"end\n", "Line 1: 'object' expected"},
        {"object\n", "Line 1: class name expected"},
        {"object 1Form: TTestForm\n", "Line 1: class name expected"},
        {"object Form1: \n", "Line 1: class name expected"},
        {"object Form1: TTestForm extra\nend\n", "Line 1: unexpected text 'extra'"},
        {"object Form1: TNoSuch\nend\n", "Line 1: class TNoSuch not found"},
        {Head, "Line 1: 'end' expected before the end of the text"},
        {Head + "  object T: TTarquel\nend\n", "Line 3: 'end' expected before the end of the text"},
        {Head + "end\nend\n", "Line 3: text after the end of the form"},
        {Head + "end\nobject F2: TTestForm\nend\n", "Line 3: text after the end of the form"},
        {Head + "  Colour = 3\nend\n", "Line 2: unknown property Colour of TTestForm"},
        {Head + "  Tag 3\nend\n", "Line 2: '=' expected after Tag"},
        {Head + "  Tag = \nend\n", "Line 2: integer expected"},
        {Head + "  Tag = x\nend\n", "Line 2: integer expected"},
        {Head + "  Tag = 2147483648\nend\n", "Line 2: integer out of range -2147483648 to 2147483647"},
        {Head + "  Tag = -99999999999999999999\nend\n", "Line 2: integer out of range -2147483648 to 2147483647"},
        {Head + "  Tag = 1.5\nend\n", "Line 2: unexpected text '.5'"},
        {Head + "  Name = 'x'\nend\n", "Line 2: property Name is given in the object line"},
        {Head + "  Caption = 'open\nend\n", "Line 2: unterminated string"},
        {Head + "  Caption = #256\nend\n", "Line 2: byte code #0 to #255 expected"},
        {Head + "  Caption = x\nend\n", "Line 2: string expected"},
        {Head + "  = 1\nend\n", "Line 2: property, 'object' or 'end' expected"},
        {Head + "  object T: TTarquel\n    CipherMode = XTS\n  end\nend\n",
         "Line 3: 'XTS' is not a value of CipherMode (ECB, CBC, CFB, OFB)"},
        {Head + "  object T: TTarquel\n    StringMode = 1\n  end\nend\n",
         "Line 3: value of StringMode expected (smEncode, smNormal)"},
        {Head + "  object T: TTarquel\n  end\n  object T: TTarquel\n  end\nend\n",
         "Line 4: a component named T already exists"},
        {Head + "  object T: TTarquel\n  end extra\nend\n", "Line 3: unexpected text 'extra'"},
        {std::string("object Form1: TTestForm") + '\0' + "\nend\n", "Line 1: unexpected text '?'"},
    };
    for (const auto& [Text, Msg] : Cases) {
        try {
            framework::ReadComponentText(Text);
            ADD_FAILURE() << "no exception for:\n" << Text;
        } catch (const framework::EReadError& E) {
            EXPECT_EQ(std::string(E.what()), Msg) << Text;
            // substr(5) skips "Line ", and stoul reads digits up to the colon, so Line() must
            // equal the number written in the message.
            EXPECT_EQ(E.Line(), std::stoul(Msg.substr(5)));
        }
        // Checked after every case: whatever the reader built before the error must be freed by
        // the reader itself.
        EXPECT_EQ(TTestForm::Live, 0) << "left behind after:\n" << Text;
    }
}

TEST_F(FormText, NestingIsBounded) {
    std::string Text;
    // Exactly kMaxFormDepth nested unnamed forms, each closed by an end: the deepest nesting
    // accepted.
    for (std::size_t I = 0; I < framework::kMaxFormDepth; ++I) Text += "object TTestForm\n";
    for (std::size_t I = 0; I < framework::kMaxFormDepth; ++I) Text += "end\n";
    EXPECT_NO_THROW(framework::ReadComponentText(Text));
    try {
        // One level more is refused, and the error falls on line kMaxFormDepth + 1, the first
        // object line beyond the limit.
        framework::ReadComponentText("object TTestForm\n" + Text + "end\n");
        ADD_FAILURE() << "no exception";
    } catch (const framework::EReadError& E) {
        EXPECT_EQ(E.Line(), framework::kMaxFormDepth + 1);
    }

    // A tree the reader would refuse is not written either.
    TTestForm Root(nullptr);
    TComponent* Deepest = &Root;
    // Each new form is owned by the previous one, so Root and its kMaxFormDepth descendants make
    // one level more than the reader accepts. Root frees the whole chain.
    for (std::size_t I = 0; I < framework::kMaxFormDepth; ++I) Deepest = new TTestForm(Deepest);
    EXPECT_THROW(framework::WriteComponentText(Root), framework::EWriteError);
}

TEST_F(FormText, ReadErrorWithAnOwnerLeavesTheOwnerAsItWas) {
    TTestForm Owner(nullptr);
    EXPECT_THROW(
        framework::ReadComponentText("object A: TTestForm\n object B: TTestForm\n end\n Tag = q\nend\n", Owner),
        framework::EReadError);
    EXPECT_EQ(Owner.ComponentCount(), 0u);
    // The one live form is Owner itself.
    EXPECT_EQ(TTestForm::Live, 1);

    // A second root of an existing name under the same owner is refused.
    framework::ReadComponentText("object A: TTestForm\nend\n", Owner);
    // This second root is also named A, and the A already under Owner makes the read fail.
    EXPECT_THROW(framework::ReadComponentText("object A: TTestForm\nend\n", Owner), framework::EReadError);
    // The failed read adds nothing; only the first A remains.
    EXPECT_EQ(Owner.ComponentCount(), 1u);
}

TEST_F(FormText, OwnerFreesWhatWasRead) {
    {
        TTestForm Owner(nullptr);
        framework::ReadComponentText("object A: TTestForm\n object B: TTestForm\n  object C: TTestForm\n  end\n"
                                     " end\n object D: TTarquel\n end\nend\n",
                                     Owner);
        // Owner, A, B and C are TTestForm and so counted; D is a TTarquel and is not.
        EXPECT_EQ(TTestForm::Live, 4);
    }
    // Destroying Owner at the end of the block freed the whole tree that was read.
    EXPECT_EQ(TTestForm::Live, 0);
}

TEST_F(FormText, WriterRefusesWhatCannotBeReadBack) {
    TTestForm Form(nullptr);
    Form.SetName("Form1");
    auto* T = new TTarquel(&Form);
    // A name with a space could not be read back from the object line, so the writer refuses the
    // whole tree.
    T->SetName("has space");
    EXPECT_THROW(framework::WriteComponentText(Form), framework::EWriteError);
    T->SetName("T1");
    // 9 has no value name in the enumeration; the message gives the property, the component's name
    // and the number.
    T->SetCipherMode(static_cast<TCipherMode>(9));
    try {
        framework::WriteComponentText(Form);
        ADD_FAILURE() << "no exception";
    } catch (const framework::EWriteError& E) {
        EXPECT_STREQ(E.what(), "CipherMode of component 'T1' has no value name for 9");
    }
    T->SetCipherMode(ECB);
    // T owns this unnamed, unregistered component, and Form frees it with T. The writer refuses
    // because its class has no registered name to write.
    new TUnregistered(T);
    try {
        framework::WriteComponentText(Form);
        ADD_FAILURE() << "no exception";
    } catch (const framework::EWriteError& E) {
        EXPECT_STREQ(E.what(), "The class of an unnamed component is not registered");
    }
}
