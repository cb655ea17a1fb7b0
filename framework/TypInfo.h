// Published properties: one descriptor per property, built from the class's
// own getter and setter, so that a class lists each published property once
// and the form writer and reader work from that list.
//
//   constexpr std::string_view kModeNames[] = {"ECB", "CBC"};
//   constexpr framework::TPropInfo kPublished[] = {
//       framework::EnumProperty<&TMy::GetMode, &TMy::SetMode>("Mode", kModeNames),
//       framework::IntegerProperty<&TMy::GetCount, &TMy::SetCount>("Count", 0),
//   };
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace framework {

class TComponent;

/// What a property holds, and so how it is written as text.
enum class TTypeKind : std::uint8_t {
    tkInteger,     // a 32-bit signed integer, written in decimal
    tkEnumeration, // an enumeration, written by its value name
    tkString,      // a byte string, written as a quoted literal
};

/// One published property of a component class. Integer and enumeration
/// properties go through GetOrd/SetOrd, strings through GetStr/SetStr. The
/// accessors take the component as a TComponent; the class record that lists
/// the property guarantees that it is of the declaring class.
struct TPropInfo {
    std::string_view Name;
    TTypeKind Kind = TTypeKind::tkInteger;
    /// Enumerations: the value names, in ordinal order.
    std::span<const std::string_view> ValueNames{};
    std::int64_t (*GetOrd)(const TComponent&) = nullptr;
    void (*SetOrd)(TComponent&, std::int64_t) = nullptr;
    std::string (*GetStr)(const TComponent&) = nullptr;
    void (*SetStr)(TComponent&, std::string) = nullptr;
    /// False for a property carried elsewhere in the form text (Name).
    bool Stored = true;
    /// An ordinal property equal to its default is not written.
    bool HasDefault = false;
    std::int64_t Default = 0;
};

namespace detail {

template <class> struct TGetter;
template <class C, class R, bool NE> struct TGetter<R (C::*)() const noexcept(NE)> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};

template <class> struct TSetter;
template <class C, class A, bool NE> struct TSetter<void (C::*)(A) noexcept(NE)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
};

} // namespace detail

/// A 32-bit integer property; `Default`, when given, is not written.
template <auto Get, auto Set> constexpr TPropInfo IntegerProperty(std::string_view Name) {
    using G = detail::TGetter<decltype(Get)>;
    using S = detail::TSetter<decltype(Set)>;
    static_assert(std::is_same_v<typename G::Value, std::int32_t> && std::is_same_v<typename S::Value, std::int32_t>);
    TPropInfo P;
    P.Name = Name;
    P.Kind = TTypeKind::tkInteger;
    P.GetOrd = [](const TComponent& C) -> std::int64_t { return (static_cast<const typename G::Class&>(C).*Get)(); };
    P.SetOrd = [](TComponent& C, std::int64_t V) {
        (static_cast<typename S::Class&>(C).*Set)(static_cast<std::int32_t>(V));
    };
    return P;
}

template <auto Get, auto Set> constexpr TPropInfo IntegerProperty(std::string_view Name, std::int32_t Default) {
    TPropInfo P = IntegerProperty<Get, Set>(Name);
    P.HasDefault = true;
    P.Default = Default;
    return P;
}

/// An enumeration property whose ordinals are 0 .. ValueNames.size() - 1.
/// The reader sets only values it found among the names.
template <auto Get, auto Set>
constexpr TPropInfo EnumProperty(std::string_view Name, std::span<const std::string_view> ValueNames) {
    using G = detail::TGetter<decltype(Get)>;
    using S = detail::TSetter<decltype(Set)>;
    using E = typename G::Value;
    static_assert(std::is_enum_v<E> && std::is_same_v<E, typename S::Value>);
    TPropInfo P;
    P.Name = Name;
    P.Kind = TTypeKind::tkEnumeration;
    P.ValueNames = ValueNames;
    P.GetOrd = [](const TComponent& C) -> std::int64_t {
        return static_cast<std::int64_t>((static_cast<const typename G::Class&>(C).*Get)());
    };
    P.SetOrd = [](TComponent& C, std::int64_t V) { (static_cast<typename S::Class&>(C).*Set)(static_cast<E>(V)); };
    return P;
}

inline constexpr std::string_view kBooleanNames[] = {"False", "True"};

/// A boolean property, written as False or True; `Default` is not written.
template <auto Get, auto Set> constexpr TPropInfo BooleanProperty(std::string_view Name, bool Default) {
    using G = detail::TGetter<decltype(Get)>;
    using S = detail::TSetter<decltype(Set)>;
    static_assert(std::is_same_v<typename G::Value, bool> && std::is_same_v<typename S::Value, bool>);
    TPropInfo P;
    P.Name = Name;
    P.Kind = TTypeKind::tkEnumeration;
    P.ValueNames = kBooleanNames;
    P.GetOrd = [](const TComponent& C) -> std::int64_t {
        return (static_cast<const typename G::Class&>(C).*Get)() ? 1 : 0;
    };
    P.SetOrd = [](TComponent& C, std::int64_t V) { (static_cast<typename S::Class&>(C).*Set)(V != 0); };
    P.HasDefault = true;
    P.Default = Default ? 1 : 0;
    return P;
}

/// A byte-string property. `Stored` false keeps it out of the property lines.
template <auto Get, auto Set> constexpr TPropInfo StringProperty(std::string_view Name, bool Stored = true) {
    using G = detail::TGetter<decltype(Get)>;
    using S = detail::TSetter<decltype(Set)>;
    static_assert(std::is_same_v<typename G::Value, std::string> && std::is_same_v<typename S::Value, std::string>);
    TPropInfo P;
    P.Name = Name;
    P.Kind = TTypeKind::tkString;
    P.GetStr = [](const TComponent& C) -> std::string { return (static_cast<const typename G::Class&>(C).*Get)(); };
    P.SetStr = [](TComponent& C, std::string V) { (static_cast<typename S::Class&>(C).*Set)(std::move(V)); };
    P.Stored = Stored;
    return P;
}

} // namespace framework
