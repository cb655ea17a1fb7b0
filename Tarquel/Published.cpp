// TTarquel's class record: its published properties, in order, and its
// owner-taking constructor.
#include <Tarquel/Tarquel.h>
#include <framework/Classes.h>

namespace tarquel {

namespace {

constexpr std::string_view kCipherModeNames[] = {"ECB", "CBC", "CFB", "OFB"};
constexpr std::string_view kStringModeNames[] = {"smEncode", "smNormal"};

constexpr framework::TPropInfo kPublished[] = {
    framework::EnumProperty<&TTarquel::GetCipherMode, &TTarquel::SetCipherMode>("CipherMode", kCipherModeNames),
    framework::EnumProperty<&TTarquel::GetStringMode, &TTarquel::SetStringMode>("StringMode", kStringModeNames),
    // Written only when set, so that form texts without it read as before.
    framework::BooleanProperty<&TTarquel::GetStrictPadding, &TTarquel::SetStrictPadding>("StrictPadding", false),
};

} // namespace

constinit const framework::TComponentClass TTarquel::ClassInfo =
    framework::DefineClass<TTarquel, TComponent>("TTarquel", kPublished);

} // namespace tarquel
