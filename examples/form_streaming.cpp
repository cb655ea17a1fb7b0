// A form with a TTarquel on it: set the component's properties, write the
// form as text, read the text back into new objects and show that the
// properties came back.
#include <cstdio>
#include <memory>
#include <string>

#include <Tarquel/Tarquel.h>
#include <framework/FormText.h>

using framework::TComponent;
using tarquel::TTarquel;

// The application's main form: a component that owns the others and has a
// published property of its own.
class TMainForm : public TComponent {
public:
    explicit TMainForm(TComponent* AOwner) : TComponent(AOwner) {}

    static const framework::TComponentClass ClassInfo;

    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string Value) { FCaption = std::move(Value); }

private:
    std::string FCaption;
};

constexpr framework::TPropInfo kMainFormPublished[] = {
    framework::StringProperty<&TMainForm::GetCaption, &TMainForm::SetCaption>("Caption"),
};
TARQUEL_CONSTINIT const framework::TComponentClass TMainForm::ClassInfo =
    framework::DefineClass<TMainForm, TComponent>("TMainForm", kMainFormPublished);

static const char* ModeName(const TTarquel& T) {
    static const char* const Names[] = {"ECB", "CBC", "CFB", "OFB"};
    return Names[static_cast<int>(T.GetCipherMode())];
}

int main() {
    // Form text is read back through the class registry.
    framework::RegisterClass(TMainForm::ClassInfo);
    framework::RegisterClass(TTarquel::ClassInfo);

    TMainForm Form(nullptr);
    Form.SetName("MainForm");
    Form.SetCaption("Secrets");
    auto* Cipher = new TTarquel(&Form); // the form frees it
    Cipher->SetName("Tarquel1");
    Cipher->SetCipherMode(tarquel::CBC);
    Cipher->SetStringMode(tarquel::smNormal);

    const std::string Text = framework::WriteComponentText(Form);
    std::printf("Written:\n%s\n", Text.c_str());

    std::unique_ptr<TComponent> Copy = framework::ReadComponentText(Text);
    auto* CopyForm = dynamic_cast<TMainForm*>(Copy.get());
    auto* CopyCipher = dynamic_cast<TTarquel*>(Copy->FindComponent("Tarquel1"));
    if (CopyForm == nullptr || CopyCipher == nullptr) {
        std::fprintf(stderr, "the form did not come back as written\n");
        return 1;
    }
    std::printf("Read back: %s \"%s\" owning %s with CipherMode %s, StringMode %s\n", CopyForm->GetName().c_str(),
                CopyForm->GetCaption().c_str(), CopyCipher->GetName().c_str(), ModeName(*CopyCipher),
                CopyCipher->GetStringMode() == tarquel::smNormal ? "smNormal" : "smEncode");

    const bool Same =
        CopyForm->GetCaption() == Form.GetCaption() && CopyCipher->GetCipherMode() == Cipher->GetCipherMode() &&
        CopyCipher->GetStringMode() == Cipher->GetStringMode() && framework::WriteComponentText(*Copy) == Text;
    std::printf("%s\n", Same ? "The properties came back." : "The properties differ!");
    return Same ? 0 : 1;
}
