// The component model: components that own components, carry a name unique
// among their owner's components, and hear of one another's insertion and
// removal.
//
// A component inserts itself into its owner's list when it is created and is
// freed with its owner: the owner frees its components in reverse order of
// creation. Whoever must learn of a component's end, beyond the owner and the
// owner's other components, asks with FreeNotification. Form resources
// (FormReader.h) create components with the form as owner, name them, set
// their published properties (Published.h) while csLoading is set, and call
// Loaded once the whole form is read. Relies on rtl's TObject and Set.
#pragma once

#include <vector>

#include "SysUtils.h"

class TComponent;

// Raised for a component name that is not an identifier or is already taken.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
  csLoading,     // being read from a form resource; cleared by Loaded
  csReading,     // its own properties are being read
  csDestroying,  // its owner or itself is being freed
  csDesigning,   // shown in a form designer (never set by this platform)
};
using TComponentState = Set<TComponentStateFlag>;

class TComponent : public TObject {
 public:
  // Joins owner's components (owner may be null). Owner and its components
  // hear of it through Notification(this, opInsert) before any derived
  // constructor has run, so they may only compare the pointer.
  explicit TComponent(TComponent* owner);
  // Frees the owned components, last created first, after telling those that
  // asked for it; then leaves the owner, which tells its other components.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }

  const String& Name() const { return FName; }
  // Renames the component. NewName must be empty or an identifier (letters,
  // digits and '_', not starting with a digit), else EComponentError
  // "'X' is not a valid component name"; a name another component of the same
  // owner carries, compared without regard to case, raises EComponentError
  // "A component named X already exists". Nothing changes when it raises.
  virtual void SetName(const String& NewName);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // The owned component at `index`, 0 <= index < ComponentCount(), in order of
  // insertion.
  TComponent* Components(int index) const;
  // Position of this component in its owner's list, or -1 without owner.
  int ComponentIndex() const;
  // The owned component of that name, compared without regard to case; null
  // for an empty name or none.
  TComponent* FindComponent(const String& name) const;

  // Moves `component` from its current owner into this one's list, checking
  // its name against this one's components first.
  void InsertComponent(TComponent* component);
  // Takes `component` out of this one's list; it is then without owner.
  void RemoveComponent(TComponent* component);
  // Frees every owned component, last created first.
  void DestroyComponents();
  // Marks this component and all it owns as being destroyed. A derived
  // destructor that must see csDestroying on itself calls it first. A
  // component that must act while its owner's other components still exist
  // (a worker using a connection on the same form) overrides it and calls
  // the inherited one.
  virtual void Destroying();

  // Asks that `component` be told (Notification(this, opRemove)) when this one
  // is freed, and that this one be told when `component` is. Components of
  // one owner already hear of each other through the owner.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  TComponentState ComponentState() const { return FComponentState; }

  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

  // Called once the form resource this component came from is read whole and
  // its references are resolved. Overrides call the inherited Loaded first,
  // which clears csLoading.
  virtual void Loaded();

  // A form resource calls this on a component nested inside another one's
  // object, with the enclosing component, after naming it and before its
  // properties are set. Controls take it as their parent; plain components
  // ignore it.
  virtual void SetParentComponent(TComponent* parent);

 protected:
  // Tells this component that `component` was inserted into or is being
  // removed from the owner. The inherited behaviour forgets a free
  // notification link to a removed component and passes the news on to every
  // owned component; overrides drop their references to a removed component
  // and then call it.
  virtual void Notification(TComponent* component, TOperation operation);

  // Checks that `component` (owned by this one, or about to be) may change its
  // name from curName to newName.
  virtual void ValidateRename(TComponent* component, const String& curName,
                              const String& newName) const;

  // Stores the name without checks.
  void ChangeName(const String& newName) { FName = newName; }

 private:
  friend class TFormReader;  // sets and clears csLoading and csReading

  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void UnlinkFreeNotification(TComponent* component);

  TComponent* FOwner = nullptr;
  String FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
  bool FWatched = false;  // some component asked for a free notification
  int FTag = 0;
};

// True for an identifier: a letter or '_' followed by letters, digits or '_'.
bool IsValidIdent(const String& text);

// Raises EDatabaseError with the message, prefixed with the component's name
// and ": " when the component has a name.
[[noreturn]] void DatabaseError(const String& message, const TComponent* component);
