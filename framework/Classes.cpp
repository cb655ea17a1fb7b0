// The class registry and TComponent's class record.
#include "Classes.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Component.h"

namespace framework {

namespace {

// The published properties every class inherits: AllProperties lists them before a derived class's
// own, and FindProperty reaches them only after the derived ones.
constexpr TPropInfo kComponentProperties[] = {
    // The form text carries the name in the object's header line.
    StringProperty<&TComponent::GetName, &TComponent::SetName>("Name", /*Stored=*/false),
    IntegerProperty<&TComponent::GetTag, &TComponent::SetTag>("Tag", 0),
};

// RegisterClass leaves Page empty; RegisterComponents sets it, and may set it to an empty page.
struct TRegistration {
    const TComponentClass* Class;
    std::string Page; // empty: registered without a palette page
};

// Every public function below takes Lock before touching Entries or Pages, so Find and Add assume
// the caller already holds it.
struct TRegistry {
    std::mutex Lock;
    std::vector<TRegistration> Entries;
    std::vector<std::string> Pages;

    // Linear search by name. Add never lets two different classes share a name, so the first match
    // is the only one.
    TRegistration* Find(std::string_view ClassName) {
        for (TRegistration& R : Entries)
            if (R.Class->ClassName == ClassName) return &R;
        return nullptr;
    }

    // Adds a class, or finds it when it is already there.
    TRegistration& Add(const TComponentClass& AClass) {
        if (TRegistration* R = Find(AClass.ClassName)) {
            // A second record counts as the same class when it is the same object or describes the
            // same C++ type. The first registration is then kept, and its Page is left as it was.
            if (R->Class == &AClass || *R->Class->Type == *AClass.Type) return *R;
            throw EFilerError("A class named " + std::string(AClass.ClassName) + " already exists");
        }
        // The returned reference is only good until the next insertion; callers use it at once,
        // under the lock.
        return Entries.emplace_back(TRegistration{&AClass, {}});
    }
};

// Never destroyed: a module that unregisters its classes while the process
// exits may run after every ordinary static destructor.
TRegistry& Registry() {
    static TRegistry* R = new TRegistry;
    return *R;
}

} // namespace

// ClassParent is null, so every walk up a class chain ends here.
constinit const TComponentClass TComponent::ClassInfo = {"TComponent", nullptr, kComponentProperties,
                                                         [](TComponent* AOwner) { return new TComponent(AOwner); },
                                                         &typeid(TComponent)};

std::vector<const TPropInfo*> TComponentClass::AllProperties() const {
    std::vector<const TComponentClass*> Chain;
    // The chain runs from this class up to TComponent. Walking it backwards lists TComponent's
    // Name and Tag before, for example, TMainForm's Caption.
    for (const TComponentClass* C = this; C != nullptr; C = C->ClassParent) Chain.push_back(C);
    std::vector<const TPropInfo*> Result;
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        for (const TPropInfo& P : (*It)->Properties) Result.push_back(&P);
    return Result;
}

const TPropInfo* TComponentClass::FindProperty(std::string_view Name) const noexcept {
    // The search runs from the most derived class outward, so a derived property hides a base
    // property of the same name.
    for (const TComponentClass* C = this; C != nullptr; C = C->ClassParent)
        for (const TPropInfo& P : C->Properties)
            if (P.Name == Name) return &P;
    return nullptr;
}

bool TComponentClass::InheritsFrom(const TComponentClass& Ancestor) const noexcept {
    for (const TComponentClass* C = this; C != nullptr; C = C->ClassParent)
        if (C == &Ancestor) return true;
    return false;
}

void RegisterClass(const TComponentClass& AClass) {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    R.Add(AClass);
}

// A class already registered is moved to this page. If Add throws partway through, the classes
// before it stay registered and the page is not recorded.
void RegisterComponents(std::string_view Page, std::initializer_list<const TComponentClass*> Classes) {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    for (const TComponentClass* C : Classes) {
        TRegistration& Entry = R.Add(*C);
        Entry.Page = Page;
    }
    // Pages keeps pages in the order they were first seen; an empty page is never recorded.
    if (!Page.empty() && std::find(R.Pages.begin(), R.Pages.end(), Page) == R.Pages.end()) R.Pages.emplace_back(Page);
}

void UnRegisterClass(const TComponentClass& AClass) noexcept {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    // Classes are matched by address, so another record of the same type stays registered. Pages
    // is not pruned here; PalettePages skips pages that are left empty.
    std::erase_if(R.Entries, [&](const TRegistration& E) { return E.Class == &AClass; });
}

const TComponentClass* GetClass(std::string_view ClassName) noexcept {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    const TRegistration* E = R.Find(ClassName);
    return E != nullptr ? E->Class : nullptr;
}

// Unlike GetClass, which returns null, this throws EClassNotFound for an unknown name.
const TComponentClass& FindClass(std::string_view ClassName) {
    const TComponentClass* C = GetClass(ClassName);
    if (C == nullptr) throw EClassNotFound("Class " + std::string(ClassName) + " not found");
    return *C;
}

const TComponentClass* GetClassOfType(const std::type_info& Type) noexcept {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    for (const TRegistration& E : R.Entries)
        if (*E.Class->Type == Type) return E.Class;
    return nullptr;
}

std::vector<std::string> PalettePages() {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    std::vector<std::string> Result;
    for (const std::string& Page : R.Pages)
        if (std::any_of(R.Entries.begin(), R.Entries.end(), [&](const TRegistration& E) { return E.Page == Page; }))
            Result.push_back(Page);
    return Result;
}

std::vector<const TComponentClass*> PaletteClasses(std::string_view Page) {
    TRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    std::vector<const TComponentClass*> Result;
    for (const TRegistration& E : R.Entries)
        if (!Page.empty() && E.Page == Page) Result.push_back(E.Class);
    return Result;
}

} // namespace framework
