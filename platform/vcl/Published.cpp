// The registry of classes, published properties and methods, and the
// conversions of the builder that need no template.
#include "Published.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace {

// Each byte is folded separately through std::tolower, so case folding follows the current C
// locale, one byte at a time.
String Lower(const String& text) {
  String result = text;
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool SameText(const String& a, const String& b) { return Lower(a) == Lower(b); }

struct TRegistry {
  // Node-based maps: entries keep their address while others are added.
  std::map<std::type_index, TClassInfo> Classes;
  // Keys are lower-cased, so FindClass matches "timagelist" as well as "TImageList".
  std::map<String, std::type_index> ByName;  // lower-case name
};

TRegistry& Registry();

// TComponent publishes Tag; Name comes from the object header of a resource.
void RegisterComponentProperties(TRegistry& registry) {
  // TComponent gets no Base, which ends every chain, and no Create or Name, so it cannot be
  // created by name.
  TClassInfo& entry = registry.Classes[typeid(TComponent)];
  entry.Type = typeid(TComponent);
  TClassBuilder<TComponent, TComponent>(entry).Prop("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

// The registry is built on first use from whichever static initialiser calls first, so the order
// in which files initialise does not matter. It is never deleted, so it stays valid during static
// destruction.
TRegistry& Registry() {
  static TRegistry* registry = [] {
    auto* made = new TRegistry;
    RegisterComponentProperties(*made);
    return made;
  }();
  return *registry;
}

// The returned pointer stays valid as more classes are added, because map nodes do not move.
const TClassInfo* Lookup(std::type_index type) {
  auto& classes = Registry().Classes;
  auto it = classes.find(type);
  return it == classes.end() ? nullptr : &it->second;
}

// The chain from the instance's class up to TComponent, most derived first.
std::vector<const TClassInfo*> Chain(const TComponent& instance) {
  // For a TImageList the chain is TImageList, TCustomImageList, TComponent. An instance of an
  // unregistered class yields an empty chain, so it has no properties.
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* info = FindClassInfo(instance); info;
       info = info->Base ? Lookup(*info->Base) : nullptr) {
    chain.push_back(info);
    // A base named in a builder must itself be registered, or the chain would
    // silently lose the properties above it.
    assert(!info->Base || Lookup(*info->Base));
  }
  return chain;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

namespace published_detail {

// Classes[type] creates the entry on first use. Later calls for the same type return the same
// entry, so several builders add to one class.
TClassInfo& ClassEntry(std::type_index type) {
  TClassInfo& entry = Registry().Classes[type];
  entry.Type = type;
  return entry;
}

void NameClass(TClassInfo& entry, const String& name) {
  assert(IsValidIdent(name));
  auto& byName = Registry().ByName;
  // The key is lower-cased, but entry.Name keeps the spelling given.
  auto [it, inserted] = byName.emplace(Lower(name), entry.Type);
  // Two classes under one name would make resources ambiguous.
  assert(inserted || it->second == entry.Type);
  (void)it;
  (void)inserted;
  entry.Name = name;
}

void AddProp(TClassInfo& entry, TPropInfo prop) {
  // Names may not repeat within one class in any letter case. A derived class may reuse a base's
  // name, and it then replaces that property.
  assert(std::none_of(entry.Props.begin(), entry.Props.end(),
                      [&](const TPropInfo& p) { return SameText(p.Name, prop.Name); }));
  entry.Props.push_back(std::move(prop));
}

void Mismatch(const TPropInfo& info, const TPropValue& value, const char* wanted) {
  throw EPropertyError("Invalid value for property " + info.Name + ": " + wanted +
                       " is expected, not " + DescribeValue(value));
}

// Mismatch never returns, so no value follows it.
const String& IdentOf(const TPropInfo& info, const TPropValue& value) {
  if (auto* ident = std::get_if<TIdentValue>(&value)) return ident->Name;
  Mismatch(info, value, "an identifier");
}

// The match is case-insensitive, and the first identifier that matches wins.
std::int64_t IntegerFromIdent(const TPropInfo& info, const String& name) {
  for (auto& [ident, number] : *info.Idents)
    if (SameText(ident, name)) return number;
  throw EPropertyError("'" + name + "' is not a valid value of property " + info.Name);
}

TComponent* ResolveComponent(const TPropInfo& info, const String& name, TComponent* root) {
  // A null root reports the component as missing.
  TComponent* found = root ? root->FindComponent(name) : nullptr;
  if (!found)
    throw EPropertyError("Component " + name + " for property " + info.Name + " does not exist");
  return found;
}

const TMethodInfo& ResolveMethod(const TPropInfo& info, const String& name, TComponent* root,
                                 std::type_index signature) {
  const TMethodInfo* method = root ? FindMethod(*root, name) : nullptr;
  if (!method)
    throw EPropertyError("Method " + name + " for event " + info.Name + " does not exist" +
                         (root ? " in " + root->ClassName() : String()));
  // The method's whole function type must equal the event's, so only an exact match binds.
  if (method->Signature != signature)
    throw EPropertyError("Method " + name + " does not have the parameters event " + info.Name +
                         " needs");
  return *method;
}

}  // namespace published_detail

// ---------------------------------------------------------------------------
// Lookup

const TClassInfo* FindClassInfo(const TComponent& instance) { return Lookup(typeid(instance)); }

const TClassInfo* FindClass(const String& className) {
  auto& byName = Registry().ByName;
  auto it = byName.find(Lower(className));
  return it == byName.end() ? nullptr : Lookup(it->second);
}

// An unknown name, or an entry without a factory, raises the same error.
TComponent* CreateComponent(const String& className, TComponent* owner) {
  const TClassInfo* info = FindClass(className);
  if (!info || !info->Create) throw EClassNotFound("Class " + className + " not found");
  return info->Create(owner);
}

const TPropInfo* GetPropInfo(const TComponent& instance, const String& name) {
  // The search runs from the most derived class down, so a property registered again in a subclass
  // is found before the inherited one.
  for (const TClassInfo* info : Chain(instance))
    for (const TPropInfo& prop : info->Props)
      if (SameText(prop.Name, name)) return &prop;
  return nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TComponent& instance) {
  auto chain = Chain(instance);
  std::vector<const TPropInfo*> list;
  // The chain is walked from the base up. A redefinition replaces the inherited entry in its slot,
  // so inherited order is kept: Tag, then Width, Height and Bitmap for an image list.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& prop : (*it)->Props) {
      auto same = std::find_if(list.begin(), list.end(),
                               [&](const TPropInfo* p) { return SameText(p->Name, prop.Name); });
      if (same != list.end())
        *same = &prop;
      else
        list.push_back(&prop);
    }
  }
  return list;
}

const TMethodInfo* FindMethod(const TComponent& instance, const String& name) {
  for (const TClassInfo* info : Chain(instance))
    for (const TMethodInfo& method : info->Methods)
      if (SameText(method.Name, name)) return &method;
  return nullptr;
}

TPropValue GetPropValue(const TComponent& instance, const String& name) {
  const TPropInfo* prop = GetPropInfo(instance, name);
  if (!prop) throw EPropertyError("Property " + name + " does not exist");
  // This is the write-only case, registered through WriteOnly.
  if (!prop->Get) throw EPropertyError("Property " + name + " cannot be read");
  return prop->Get(instance, *prop);
}

void SetPropValue(TComponent& instance, const String& name, const TPropValue& value,
                  TComponent* root) {
  const TPropInfo* prop = GetPropInfo(instance, name);
  if (!prop) throw EPropertyError("Property " + name + " does not exist");
  // With no root given, events and references resolve against the owner, or the instance itself
  // when it has none.
  if (!root) root = instance.Owner() ? instance.Owner() : &instance;
  prop->Set(instance, value, root, *prop);
}

bool TPropInfo::IsStoredValue(const TComponent& instance) const {
  // A property that is not stored, or cannot be read, is never held.
  if (!Stored || !Get) return false;
  TPropValue value = Get(instance, *this);
  if (Kind == pkEvent) return std::get<bool>(value);
  if (Kind == pkComponent) return !std::get<TIdentValue>(value).Name.empty();
  // Without a default every value is held. For example, ImageIndex 3 is held, while -1, equal to
  // its default, is not.
  return !Default || value != Default();
}

String DescribeValue(const TPropValue& value) {
  struct {
    String operator()(std::monostate) const { return "no value"; }
    String operator()(std::int64_t) const { return "an integer"; }
    String operator()(double) const { return "a float"; }
    String operator()(const String&) const { return "a string"; }
    String operator()(bool) const { return "a boolean"; }
    String operator()(const TIdentValue& v) const { return "the identifier " + v.Name; }
    String operator()(const TSetValue&) const { return "a set"; }
    String operator()(const TStringsValue&) const { return "a list of strings"; }
    String operator()(const TBytes&) const { return "binary data"; }
  } describe;
  // Each alternative of the variant maps to its own phrase, and an identifier also gives its name,
  // as in "the identifier clRed".
  return std::visit(describe, value);
}
