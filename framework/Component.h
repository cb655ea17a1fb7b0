// TComponent: an object that can own other components.
#pragma once

#include <framework/Export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <framework/Object.h>

namespace framework {

struct TComponentClass;

/// A component may have an owner. The owner destroys the components it owns
/// when it is destroyed itself; a component destroyed first leaves its
/// owner's list on its own. Components are created through a constructor that
/// takes the owner (possibly none).
///
/// Adding, finding, renaming and freeing an owned component each take about
/// the same time however many components the owner has, except freeing
/// components other than the newest, which closes up the owner's list.
class FRAMEWORK_API TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    /// The class record (Classes.h): published properties Name and Tag.
    static const TComponentClass ClassInfo;

    TComponent* Owner() const noexcept { return FOwner; }
    std::size_t ComponentCount() const noexcept { return FComponents.size(); }
    /// The owned components in the order they were created.
    TComponent* Components(std::size_t Index) const { return FComponents.at(Index); }
    /// The owned component of that name (the earliest created if several
    /// share it), or nullptr; an empty name finds nothing.
    TComponent* FindComponent(const std::string& AName) const noexcept;

    const std::string& GetName() const noexcept { return FName; }
    void SetName(std::string AName);
    int GetTag() const noexcept { return FTag; }
    void SetTag(int ATag) noexcept { FTag = ATag; }

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent) noexcept;
    using TNameIndex = std::unordered_multimap<std::string, TComponent*>;
    // The entry of `AComponent` in the name index, or end().
    TNameIndex::iterator FindNameEntry(const TComponent* AComponent) noexcept;

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    // The owned components that have a name, by name.
    TNameIndex FNamed;
    // Where this component stands in its owner's list, relative to the other
    // owned components: a larger number means created later.
    std::uint64_t FCreation = 0;
    std::uint64_t FNextCreation = 0;
    std::string FName;
    int FTag = 0;
};

} // namespace framework
