#include "Component.h"

#include <algorithm>

namespace framework {

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Free owned components last-created first; each one unlinks itself.
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& AName) const noexcept {
    for (TComponent* C : FComponents)
        if (!AName.empty() && C->FName == AName) return C;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) noexcept {
    auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (It != FComponents.end()) FComponents.erase(It);
    AComponent->FOwner = nullptr;
}

} // namespace framework
