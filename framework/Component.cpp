#include "Component.h"

#include <algorithm>

namespace framework {

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Free owned components last-created first; each one unlinks itself,
    // from the end of the list.
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& AName) const noexcept {
    if (AName.empty()) return nullptr;
    // Names are meant to be unique; when several components share one, the
    // earliest created wins, as a walk along the list would find it.
    auto [First, Last] = FNamed.equal_range(AName);
    TComponent* Found = nullptr;
    for (auto It = First; It != Last; ++It)
        if (Found == nullptr || It->second->FCreation < Found->FCreation) Found = It->second;
    return Found;
}

void TComponent::SetName(std::string AName) {
    if (FOwner != nullptr && AName != FName) {
        auto Old = FOwner->FindNameEntry(this);
        // Index the new name first: when that fails, nothing has changed.
        if (!AName.empty()) FOwner->FNamed.emplace(AName, this);
        if (Old != FOwner->FNamed.end()) FOwner->FNamed.erase(Old);
    }
    FName = std::move(AName);
}

TComponent::TNameIndex::iterator TComponent::FindNameEntry(const TComponent* AComponent) noexcept {
    if (AComponent->FName.empty()) return FNamed.end();
    auto [First, Last] = FNamed.equal_range(AComponent->FName);
    for (auto It = First; It != Last; ++It)
        if (It->second == AComponent) return It;
    return FNamed.end();
}

// A new component, from its constructor: it has no name yet.
void TComponent::InsertComponent(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    AComponent->FCreation = FNextCreation++;
}

void TComponent::RemoveComponent(TComponent* AComponent) noexcept {
    if (auto It = FindNameEntry(AComponent); It != FNamed.end()) FNamed.erase(It);
    // An owner frees its components newest first, so the one leaving is
    // usually the last: look from the end.
    auto It = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
    if (It != FComponents.rend()) FComponents.erase(std::next(It).base());
    AComponent->FOwner = nullptr;
}

} // namespace framework
