/*
 * Keeps the ownership tree of components: an owner lists its components, and each points back to
 * its owner, so both sides must change together. Free is the full way to destroy one:
 * BeforeDestruction first, then the owned components, then the object itself. A data module's
 * OnDestroy therefore fires while its components still exist.
 */
#include "platform/ui/Component.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"

#include <algorithm>

namespace ui {

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    FDestroying = true;
    // Finds nothing to do after Free, but covers a component that is deleted directly.
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        // The last one added goes first. It is unlinked before it is freed, so its destructor does
        // not come back to this list.
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        Free(c);
    }
}

void TComponent::SetName(const std::string& name) {
    FName = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Otherwise an empty name would match the first unnamed component.
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (rtl::SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->FOwner == this) return;
    // Leaving the old list first keeps two owners from freeing the same component.
    if (c->FOwner) c->FOwner->RemoveComponent(c);
    c->FOwner = this;
    FComponents.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it != FComponents.end()) FComponents.erase(it);
    if (c->FOwner == this) c->FOwner = nullptr;
}

void TComponent::BeforeDestruction() {
    FDestroying = true;
}

bool TComponent::SetTextProperty(const std::string& property, const std::string& value) {
    if (rtl::SameText(property, "Name")) {
        SetName(value);
        return true;
    }
    return false;
}

bool TComponent::GetTextProperty(const std::string& property, std::string& value) const {
    if (rtl::SameText(property, "Name")) {
        value = FName;
        return true;
    }
    return false;
}

void Free(TComponent* obj) {
    if (!obj) return;
    // This must happen before delete, since a virtual call from ~TComponent no longer reaches a
    // derived override.
    if (!obj->Destroying()) obj->BeforeDestruction();
    obj->DestroyComponents();
    delete obj;
}

void TDataModule::AfterConstruction() {
    Fire(this, OnCreate, this);
}

void TDataModule::BeforeDestruction() {
    // The flag is set before the event fires, so a nested call returns here and OnDestroy fires
    // once.
    if (Destroying()) return;
    TComponent::BeforeDestruction();
    Fire(this, OnDestroy, this);
}

} // namespace ui
