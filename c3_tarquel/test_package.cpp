// The package module loaded as a design environment loads it: dlopen, call
// Register, create TTarquel by name, read the palette bitmap and the version
// resource, and unload it again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include <Tarquel/Tarquel.h>
#include <c3_tarquel/Package.h>
#include <framework/Classes.h>

namespace {

using TRegister = void (*)();
using TFindResource = const unsigned char* (*)(const char*, const char*, std::size_t*);

std::uint32_t LoadLE(const unsigned char* P, int Bytes) {
    std::uint32_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I) V = V << 8 | P[I];
    return V;
}

// The module, loaded for one test and closed after it. RTLD_DEEPBIND is not
// used: the sanitizer runtimes refuse it, and the module is to bind to the
// host's copy of the library anyway.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        Module = dlopen(C3_TARQUEL_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Module, nullptr) << dlerror();
    }
    void TearDown() override {
        if (Module != nullptr) {
            EXPECT_EQ(dlclose(Module), 0) << dlerror();
        }
    }

    template <class F> F Symbol(const char* Name) {
        void* S = dlsym(Module, Name);
        EXPECT_NE(S, nullptr) << Name << ": " << dlerror();
        return reinterpret_cast<F>(S);
    }

    void* Module = nullptr;
};

} // namespace

TEST(PackageFile, VersionInFileNameAndSoname) {
    EXPECT_STREQ(C3_TARQUEL_FILE_NAME, "libc3_tarquel.so.1.14.2.4");
    EXPECT_STREQ(C3_TARQUEL_SONAME, "libc3_tarquel.so.1.14.2.4");
}

TEST_F(Package, RegisterMakesTTarquelCreatableByName) {
    ASSERT_EQ(framework::GetClass("TTarquel"), nullptr);
    auto Register = Symbol<TRegister>("Register");
    ASSERT_NE(Register, nullptr);
    Register();
    Register();

    EXPECT_EQ(framework::PalettePages(), std::vector<std::string>{"Zarvel"});
    EXPECT_EQ(framework::PaletteClasses("Zarvel"),
              std::vector<const framework::TComponentClass*>{&tarquel::TTarquel::ClassInfo});

    framework::TComponent Form(nullptr);
    framework::TComponent* C = framework::FindClass("TTarquel").Create(&Form);
    auto* T = dynamic_cast<tarquel::TTarquel*>(C);
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->Owner(), &Form);
    // The instance made through the registry is a working component.
    T->InitialiseString("key");
    T->SetStringMode(tarquel::smNormal);
    EXPECT_EQ(T->DecryptString(T->EncryptString("sixteen bytes...")), "sixteen bytes...");
}

TEST_F(Package, UnloadingUnregisters) {
    Symbol<TRegister>("Register")();
    ASSERT_NE(framework::GetClass("TTarquel"), nullptr);
    ASSERT_EQ(dlclose(Module), 0) << dlerror();
    Module = nullptr;
    EXPECT_EQ(framework::GetClass("TTarquel"), nullptr);
    EXPECT_TRUE(framework::PaletteClasses("Zarvel").empty());
    EXPECT_TRUE(framework::PalettePages().empty());
}

TEST_F(Package, PaletteBitmapIs20By20With256Colours) {
    auto Find = Symbol<TFindResource>("FindResource");
    ASSERT_NE(Find, nullptr);
    std::size_t Size = 0;
    const unsigned char* Bmp = Find("BITMAP", "TTARQUEL", &Size);
    ASSERT_NE(Bmp, nullptr);
    ASSERT_GE(Size, 54u);

    EXPECT_EQ(Bmp[0], 'B');
    EXPECT_EQ(Bmp[1], 'M');
    EXPECT_EQ(LoadLE(Bmp + 2, 4), Size);
    const std::uint32_t PixelOffset = LoadLE(Bmp + 10, 4);
    EXPECT_EQ(LoadLE(Bmp + 14, 4), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(LoadLE(Bmp + 18, 4), 20u);  // width
    EXPECT_EQ(LoadLE(Bmp + 22, 4), 20u);  // height, bottom-up
    EXPECT_EQ(LoadLE(Bmp + 26, 2), 1u);   // planes
    EXPECT_EQ(LoadLE(Bmp + 28, 2), 8u);   // bits per pixel
    EXPECT_EQ(LoadLE(Bmp + 30, 4), 0u);   // uncompressed
    EXPECT_EQ(LoadLE(Bmp + 46, 4), 256u); // colours in the table
    EXPECT_EQ(PixelOffset, 14u + 40u + 256u * 4u);
    ASSERT_EQ(Size, PixelOffset + 20u * 20u);

    // A picture, not a blank: several colours, the background in the corner.
    const std::set<unsigned char> Used(Bmp + PixelOffset, Bmp + Size);
    EXPECT_GE(Used.size(), 6u);
    std::set<std::uint32_t> Colours;
    for (int I = 0; I < 256; ++I) Colours.insert(LoadLE(Bmp + 54 + 4 * I, 3));
    EXPECT_GT(Colours.size(), 200u);

    EXPECT_EQ(Find("BITMAP", "TNOSUCH", &Size), nullptr);
    EXPECT_EQ(Size, 0u);
    EXPECT_EQ(Find(nullptr, "TTARQUEL", &Size), nullptr);
}

TEST_F(Package, VersionResource) {
    auto Find = Symbol<TFindResource>("FindResource");
    ASSERT_NE(Find, nullptr);
    std::size_t Size = 0;
    const unsigned char* Info = Find("VERSION", "VS_VERSION_INFO", &Size);
    ASSERT_NE(Info, nullptr);
    const std::string Text(reinterpret_cast<const char*>(Info), Size);
    EXPECT_EQ(Text.rfind("FileVersion=1.14.2.4\n", 0), 0u) << Text;
    EXPECT_NE(Text.find("OriginalFilename=libc3_tarquel.so.1.14.2.4\n"), std::string::npos) << Text;
}
