// TComponent: an object that can own other components.
#pragma once

#include <Tarquel/Export.h>

#include <cstddef>
#include <string>
#include <vector>

#include <framework/Object.h>

namespace framework {

struct TComponentClass;

/// A component may have an owner. The owner destroys the components it owns
/// when it is destroyed itself; a component destroyed first leaves its
/// owner's list on its own. Components are created through a constructor that
/// takes the owner (possibly none).
class TARQUEL_API TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    /// The class record (Classes.h): published properties Name and Tag.
    static const TComponentClass ClassInfo;

    TComponent* Owner() const noexcept { return FOwner; }
    std::size_t ComponentCount() const noexcept { return FComponents.size(); }
    TComponent* Components(std::size_t Index) const { return FComponents.at(Index); }
    /// The owned component of that name, or nullptr.
    TComponent* FindComponent(const std::string& AName) const noexcept;

    const std::string& GetName() const noexcept { return FName; }
    void SetName(std::string AName) { FName = std::move(AName); }
    int GetTag() const noexcept { return FTag; }
    void SetTag(int ATag) noexcept { FTag = ATag; }

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent) noexcept;

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::string FName;
    int FTag = 0;
};

} // namespace framework
