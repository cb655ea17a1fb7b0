// Encrypts Schneier's published ECB vector (key 0000000000000000, plaintext
// 0000000000000000, ciphertext 4EF997456198DD78), makes a string round trip
// and a form of its own with a TTarquel on it round trip through form text;
// exit status 0 only when all hold.
#include <Tarquel/Tarquel.h>
#include <framework/FormText.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

// A component class of the program's own, its record defined as the
// framework's header says, whether the library is the DLL or static.
class TConsumerForm : public framework::TComponent {
public:
    explicit TConsumerForm(framework::TComponent* AOwner) : TComponent(AOwner) {}
    static const framework::TComponentClass ClassInfo;
    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string Value) { FCaption = std::move(Value); }

private:
    std::string FCaption;
};

constexpr framework::TPropInfo kConsumerFormPublished[] = {
    framework::StringProperty<&TConsumerForm::GetCaption, &TConsumerForm::SetCaption>("Caption"),
};
TARQUEL_CONSTINIT const framework::TComponentClass TConsumerForm::ClassInfo =
    framework::DefineClass<TConsumerForm, framework::TComponent>("TConsumerForm", kConsumerFormPublished);

static bool FormRoundTrip() {
    framework::RegisterClass(TConsumerForm::ClassInfo);
    framework::RegisterClass(tarquel::TTarquel::ClassInfo);
    TConsumerForm Form(nullptr);
    Form.SetName("Form1");
    Form.SetCaption("From the ZIP");
    auto* Cipher = new tarquel::TTarquel(&Form);
    Cipher->SetName("Tarquel1");
    Cipher->SetCipherMode(tarquel::OFB);
    const std::string Text = framework::WriteComponentText(Form);
    std::unique_ptr<framework::TComponent> Copy = framework::ReadComponentText(Text);
    auto* CopyForm = dynamic_cast<TConsumerForm*>(Copy.get());
    auto* CopyCipher = dynamic_cast<tarquel::TTarquel*>(Copy->FindComponent("Tarquel1"));
    return CopyForm && CopyCipher && CopyForm->GetCaption() == "From the ZIP" &&
           CopyCipher->GetCipherMode() == tarquel::OFB && framework::WriteComponentText(*Copy) == Text;
}

int main() {
    try {
        tarquel::TTarquel T;
        T.SetCipherMode(tarquel::ECB);
        const std::uint8_t Key[8] = {};
        T.InitialiseByte(Key);
        const tarquel::TBlock Zero{};
        tarquel::TBlock Block{};
        T.EncryptBlock(Zero, Block);
        const tarquel::TBlock Expected = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
        if (Block != Expected) {
            std::puts("consumer: wrong ciphertext");
            return 1;
        }
        T.SetCipherMode(tarquel::CBC);
        T.InitialiseString("consumer key");
        T.LoadIVString("12345678");
        const std::string Cipher = T.EncryptString("from the ZIP");
        T.LoadIVString("12345678");
        if (T.DecryptString(Cipher) != "from the ZIP") {
            std::puts("consumer: round trip failed");
            return 1;
        }
        if (!FormRoundTrip()) {
            std::puts("consumer: form text round trip failed");
            return 1;
        }
        std::puts("consumer: ok");
        return 0;
    } catch (const std::exception& E) {
        std::printf("consumer: %s\n", E.what());
        return 1;
    }
}
