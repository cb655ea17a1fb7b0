// Component classes: the class record of each component class (its name,
// its published properties and its owner-taking constructor) and the
// process-wide registry that finds a class by name and groups classes on
// palette pages.
//
//   // in the class:            static const framework::TComponentClass ClassInfo;
//   // in one source file:      FRAMEWORK_CONSTINIT const framework::TComponentClass TMy::ClassInfo =
//   //                              framework::DefineClass<TMy, TComponent>("TMy", kPublished);
//   // (FRAMEWORK_CONSTINIT, from <framework/Export.h>: constinit, but in a
//   // program that imports the DLL on Windows)
//   framework::RegisterComponents("Zarvel", {&TTarquel::ClassInfo});
//   TComponent* C = framework::FindClass("TTarquel").Create(&Form);   // Form frees it
#pragma once

#include <framework/Export.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <framework/Exceptions.h>
#include <framework/TypInfo.h>

namespace framework {

class TComponent;

/// Errors of the class registry and of form text.
class FRAMEWORK_API EFilerError : public Exception {
public:
    using Exception::Exception;
};

/// No class of that name is registered.
class FRAMEWORK_API EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

/// The record of one component class: what the registry, the form writer and
/// the form reader know of it.
struct FRAMEWORK_API TComponentClass {
    std::string_view ClassName;
    /// The class it derives from; nullptr for TComponent.
    const TComponentClass* ClassParent = nullptr;
    /// The published properties this class adds to its parent's.
    std::span<const TPropInfo> Properties;
    /// The class's owner-taking constructor: a new instance that `AOwner`,
    /// if given, owns and frees.
    TComponent* (*Create)(TComponent* AOwner) = nullptr;
    /// The C++ type, to find the record of a component in hand.
    const std::type_info* Type = nullptr;

    /// Every published property, the root class's first.
    std::vector<const TPropInfo*> AllProperties() const;
    /// The published property of that name, or nullptr.
    const TPropInfo* FindProperty(std::string_view Name) const noexcept;
    bool InheritsFrom(const TComponentClass& Ancestor) const noexcept;
};

/// The record of class `T` deriving from `Parent`, for a FRAMEWORK_CONSTINIT
/// definition of `T::ClassInfo`.
template <class T, class Parent>
constexpr TComponentClass DefineClass(std::string_view ClassName, std::span<const TPropInfo> Properties) {
    return {ClassName, &Parent::ClassInfo, Properties, [](TComponent* AOwner) -> TComponent* { return new T(AOwner); },
            &typeid(T)};
}

/// Makes a class known by name (no palette page). Registering the same class
/// again does nothing; another class of the same name raises EFilerError.
FRAMEWORK_API void RegisterClass(const TComponentClass& AClass);
/// Registers classes and puts them on the palette page `Page`.
FRAMEWORK_API void RegisterComponents(std::string_view Page, std::initializer_list<const TComponentClass*> Classes);
/// Forgets a class and its palette entry; unknown classes are ignored.
FRAMEWORK_API void UnRegisterClass(const TComponentClass& AClass) noexcept;

/// The registered class of that name, or nullptr.
FRAMEWORK_API const TComponentClass* GetClass(std::string_view ClassName) noexcept;
/// The registered class of that name; EClassNotFound "Class X not found".
FRAMEWORK_API const TComponentClass& FindClass(std::string_view ClassName);
/// The registered class of exactly that C++ type, or nullptr.
FRAMEWORK_API const TComponentClass* GetClassOfType(const std::type_info& Type) noexcept;

/// The palette pages in the order they were first used, and the classes on
/// one page in the order they were registered.
FRAMEWORK_API std::vector<std::string> PalettePages();
FRAMEWORK_API std::vector<const TComponentClass*> PaletteClasses(std::string_view Page);

} // namespace framework
