// TComponent: ownership, names and notifications.
#include "Component.h"

#include <algorithm>
#include <cassert>

namespace {

bool SameText(const String& a, const String& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool IsValidIdent(const String& text) {
  return !text.empty() && IsIdentStart(text[0]) &&
         std::all_of(text.begin() + 1, text.end(), IsIdentChar);
}

void DatabaseError(const String& message, const TComponent* component) {
  if (component && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

// ---------------------------------------------------------------------------
// Life

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell those that asked; each link is undone before the call so that an
  // override of Notification that does not call the inherited one cannot
  // leave a pointer to this component behind.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    UnlinkFreeNotification(other);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* component : FComponents) component->Destroying();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    // The owner's other components hear of a component only when one of them
    // asked; otherwise the whole family is going and nobody needs telling.
    if (last->FWatched)
      RemoveComponent(last);
    else
      Remove(last);
    delete last;
  }
}

// ---------------------------------------------------------------------------
// Ownership

TComponent* TComponent::Components(int index) const {
  assert(index >= 0 && index < ComponentCount());
  return FComponents[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* component : FComponents)
    if (SameText(component->FName, name)) return component;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  assert(component && component != this);
  ValidateRename(component, String(), component->FName);
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  assert(component && component->FOwner == this);
  // Told while still in the list, so the component itself hears of it too.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  assert(it != FComponents.end());
  FComponents.erase(it);
  component->FOwner = nullptr;
}

// ---------------------------------------------------------------------------
// Names

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  ChangeName(NewName);
}

void TComponent::ValidateRename(TComponent* component, const String& /*curName*/,
                                const String& newName) const {
  if (!component) return;
  // Finding the component itself is a change of case only, which is no clash.
  TComponent* same = FindComponent(newName);
  if (same && same != component)
    throw EComponentError("A component named " + newName + " already exists");
}

// ---------------------------------------------------------------------------
// Notifications

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) UnlinkFreeNotification(component);
  // From the last to the first; a component may leave the list in between.
  std::size_t i = FComponents.size();
  while (i > 0) {
    --i;
    FComponents[i]->Notification(component, operation);
    if (i > FComponents.size()) i = FComponents.size();
  }
}

void TComponent::FreeNotification(TComponent* component) {
  assert(component);
  FWatched = true;
  if (component == this) return;
  // Components of the same owner hear of each other through it.
  if (FOwner && component->FOwner == FOwner) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
      component->FFreeNotifies.end())
    component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) { UnlinkFreeNotification(component); }

void TComponent::UnlinkFreeNotification(TComponent* component) {
  auto drop = [](std::vector<TComponent*>& list, TComponent* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
  };
  drop(FFreeNotifies, component);
  drop(component->FFreeNotifies, this);
}

// ---------------------------------------------------------------------------
// Loading

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetParentComponent(TComponent*) {}
