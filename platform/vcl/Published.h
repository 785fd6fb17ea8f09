// Published properties and the class registry: what a form resource may set
// on a component, by name, and which classes it may create by name.
//
// Each component class registers its published properties once, with a short
// builder:
//
//   RegisterClass<TCTLibQuery, TComponent>("TCTLibQuery")
//       .Prop("DbName", &TCTLibQuery::DbName, &TCTLibQuery::SetDbName)
//       .Prop("CurFetchRows", &TCTLibQuery::CurFetchRows, &TCTLibQuery::SetCurFetchRows).Default(10)
//       .Prop("Sql.Strings", SqlLines, SetSqlLines)
//       .Prop("BeforeExec", &TCTLibQuery::BeforeExec);
//
// The kind of a property follows from its getter's type: a text (String or a
// short string), an integer, a float, a boolean, an enumeration or a Set of one
// (identifiers from RegisterEnumIdents), a string list (std::vector<String>),
// binary data (TBytes), an event (a std::function member: bound to a published
// method of the form, registered with Method) or a reference to a component
// (a pointer to a TComponent class: resolved by name among the form's
// components). Getters and setters are member functions or callables taking
// the component; an event is registered by its data member. Dotted names
// ("Font.Height", "Items.Strings") are registered as they are. A class
// inherits the properties and methods of the base named in the builder; a
// property registered again in a derived class replaces the inherited one.
//
// Registration happens before anything is read (at static initialisation or
// at the start of the program); reading the registry afterwards is safe from
// any thread. Relies on Component.h.
#pragma once

#include <algorithm>
#include <any>
#include <cctype>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "Component.h"

// Raised when a value does not suit a property, or a property, class, method
// or component does not exist.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Values, as a form resource writes them

using TBytes = std::vector<std::uint8_t>;

// An identifier: an enumeration member, a colour, a method or component name.
struct TIdentValue {
  String Name;
  friend bool operator==(const TIdentValue&, const TIdentValue&) = default;
};

// A set of identifiers, as [a, b].
struct TSetValue {
  std::vector<String> Members;
  friend bool operator==(const TSetValue&, const TSetValue&) = default;
};

// A list of strings, as ( 'a' 'b' ).
struct TStringsValue {
  std::vector<String> Items;
  friend bool operator==(const TStringsValue&, const TStringsValue&) = default;
};

using TPropValue = std::variant<std::monostate, std::int64_t, double, String, bool, TIdentValue,
                                TSetValue, TStringsValue, TBytes>;

enum TPropKind {
  pkString,
  pkInteger,
  pkFloat,
  pkBoolean,
  pkEnumeration,
  pkSet,
  pkStrings,
  pkBinary,
  pkEvent,
  pkComponent,
};

// Identifiers an integer property also accepts, such as colour names.
using TIdentMap = std::vector<std::pair<String, std::int64_t>>;

// One published property.
struct TPropInfo {
  String Name;
  TPropKind Kind = pkString;
  // Reads the value; an event reads as True when assigned, a reference as the
  // referenced component's name. Empty for a write-only property.
  std::function<TPropValue(const TComponent& instance, const TPropInfo& info)> Get;
  // Sets the value through the property's setter. `root` is the component
  // whose methods events bind to and among whose components references are
  // looked up. Raises EPropertyError for a value that does not suit.
  std::function<void(TComponent& instance, const TPropValue& value, TComponent* root,
                     const TPropInfo& info)>
      Set;
  // The declared default, computed when first asked for; empty when none.
  std::function<TPropValue()> Default;
  bool Stored = true;
  const TIdentMap* Idents = nullptr;

  // Whether a form resource would hold the property's current value: stored,
  // and not equal to its default (events and references: when assigned).
  bool IsStoredValue(const TComponent& instance) const;
};

// A published method of a form class, which events of its components bind to.
struct TMethodInfo {
  String Name;
  std::type_index Signature = typeid(void);
  // Returns a std::function of the method's signature bound to `root`.
  std::function<std::any(TComponent& root)> Bind;
};

struct TClassInfo {
  String Name;  // empty for a class that cannot be created by name
  std::type_index Type = typeid(void);
  std::optional<std::type_index> Base;
  std::function<TComponent*(TComponent* owner)> Create;
  std::vector<TPropInfo> Props;
  std::vector<TMethodInfo> Methods;
};

// ---------------------------------------------------------------------------
// Looking things up

// The registered information of the dynamic class of `instance`, or null.
const TClassInfo* FindClassInfo(const TComponent& instance);
// The class registered under `className` (compared without regard to case),
// or null.
const TClassInfo* FindClass(const String& className);
// Creates a component of the registered class `className` with `owner`.
// Raises EClassNotFound "Class X not found" for a class not registered.
TComponent* CreateComponent(const String& className, TComponent* owner);

// The property `name` (without regard to case) of the instance's class or its
// bases, or null.
const TPropInfo* GetPropInfo(const TComponent& instance, const String& name);
// Every published property of the instance's class, inherited ones first.
std::vector<const TPropInfo*> GetPropList(const TComponent& instance);
// The published method `name` of the instance's class or its bases, or null.
const TMethodInfo* FindMethod(const TComponent& instance, const String& name);

// Reads or sets a property by name; EPropertyError when there is none. Events
// bind to methods of, and references resolve among the components of, `root`:
// by default the instance's owner, or the instance itself without one.
TPropValue GetPropValue(const TComponent& instance, const String& name);
void SetPropValue(TComponent& instance, const String& name, const TPropValue& value,
                  TComponent* root = nullptr);

// A short description of a value's kind for messages ("a string").
String DescribeValue(const TPropValue& value);

// ---------------------------------------------------------------------------
// Enumeration identifiers

// The identifiers of enumeration E in declaration order with their values.
template <class E>
std::vector<std::pair<String, E>>& EnumIdents() {
  static std::vector<std::pair<String, E>> table;
  return table;
}

// Names the members of enumeration E, for its properties and its sets.
template <class E>
void RegisterEnumIdents(std::initializer_list<std::pair<const char*, E>> idents) {
  auto& table = EnumIdents<E>();
  table.clear();
  for (auto& [name, value] : idents) table.emplace_back(name, value);
}

// ---------------------------------------------------------------------------
// Implementation of the builder

namespace published_detail {

[[noreturn]] void Mismatch(const TPropInfo& info, const TPropValue& value, const char* wanted);
const String& IdentOf(const TPropInfo& info, const TPropValue& value);
TClassInfo& ClassEntry(std::type_index type);
void NameClass(TClassInfo& entry, const String& name);
void AddProp(TClassInfo& entry, TPropInfo prop);
TComponent* ResolveComponent(const TPropInfo& info, const String& name, TComponent* root);
const TMethodInfo& ResolveMethod(const TPropInfo& info, const String& name, TComponent* root,
                                 std::type_index signature);
std::int64_t IntegerFromIdent(const TPropInfo& info, const String& name);

template <class V>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<Set<E>> : std::true_type {
  using Enum = E;
};

template <class V>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {
  using Signature = R(A...);
};

template <class V>
constexpr TPropKind KindOf() {
  if constexpr (std::is_same_v<V, bool>) return pkBoolean;
  else if constexpr (std::is_enum_v<V>) return pkEnumeration;
  else if constexpr (IsSet<V>::value) return pkSet;
  else if constexpr (std::is_integral_v<V>) return pkInteger;
  else if constexpr (std::is_floating_point_v<V>) return pkFloat;
  else if constexpr (std::is_same_v<V, std::vector<String>>) return pkStrings;
  else if constexpr (std::is_same_v<V, TBytes>) return pkBinary;
  else if constexpr (IsFunction<V>::value) return pkEvent;
  else if constexpr (std::is_pointer_v<V> &&
                     std::is_base_of_v<TComponent, std::remove_pointer_t<V>>)
    return pkComponent;
  else {
    static_assert(std::is_convertible_v<V, String>, "no published property kind for this type");
    return pkString;
  }
}

template <class E>
E EnumFromIdent(const TPropInfo& info, const String& name) {
  for (auto& [ident, value] : EnumIdents<E>())
    if (ident.size() == name.size() &&
        std::equal(ident.begin(), ident.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return value;
  throw EPropertyError("'" + name + "' is not a valid value of property " + info.Name);
}

template <class E>
String IdentOfEnum(E member) {
  for (auto& [ident, value] : EnumIdents<E>())
    if (value == member) return ident;
  // Every member must be named; a gap is a registration fault.
  assert(false && "enumeration member without identifier");
  return String();
}

// Converts a resource value into the property's type V.
template <class V>
V FromValue(const TPropInfo& info, const TPropValue& value, TComponent* root) {
  constexpr TPropKind kind = KindOf<V>();
  if constexpr (kind == pkBoolean) {
    if (auto* b = std::get_if<bool>(&value)) return *b;
    Mismatch(info, value, "True or False");
  } else if constexpr (kind == pkEnumeration) {
    return EnumFromIdent<V>(info, IdentOf(info, value));
  } else if constexpr (kind == pkSet) {
    auto* set = std::get_if<TSetValue>(&value);
    if (!set) Mismatch(info, value, "a set");
    V result;
    for (const String& member : set->Members)
      result.Include(EnumFromIdent<typename IsSet<V>::Enum>(info, member));
    return result;
  } else if constexpr (kind == pkInteger) {
    std::int64_t number;
    if (auto* i = std::get_if<std::int64_t>(&value))
      number = *i;
    else if (std::holds_alternative<TIdentValue>(value) && info.Idents)
      number = IntegerFromIdent(info, std::get<TIdentValue>(value).Name);
    else
      Mismatch(info, value, info.Idents ? "an integer or identifier" : "an integer");
    if constexpr (std::is_signed_v<V>) {
      if (number < std::int64_t(std::numeric_limits<V>::min()) ||
          number > std::int64_t(std::numeric_limits<V>::max()))
        throw EPropertyError("Value " + std::to_string(number) + " is out of range for property " +
                             info.Name);
    } else {
      if (number < 0 || std::uint64_t(number) > std::uint64_t(std::numeric_limits<V>::max()))
        throw EPropertyError("Value " + std::to_string(number) + " is out of range for property " +
                             info.Name);
    }
    return static_cast<V>(number);
  } else if constexpr (kind == pkFloat) {
    if (auto* d = std::get_if<double>(&value)) return static_cast<V>(*d);
    if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<V>(*i);
    Mismatch(info, value, "a number");
  } else if constexpr (kind == pkStrings) {
    if (auto* list = std::get_if<TStringsValue>(&value)) return list->Items;
    Mismatch(info, value, "a list of strings");
  } else if constexpr (kind == pkBinary) {
    if (auto* bytes = std::get_if<TBytes>(&value)) return *bytes;
    Mismatch(info, value, "binary data");
  } else if constexpr (kind == pkEvent) {
    using Signature = typename IsFunction<V>::Signature;
    const TMethodInfo& method = ResolveMethod(info, IdentOf(info, value), root, typeid(Signature));
    return std::any_cast<V>(method.Bind(*root));
  } else if constexpr (kind == pkComponent) {
    TComponent* found = ResolveComponent(info, IdentOf(info, value), root);
    auto* typed = dynamic_cast<V>(found);
    if (!typed)
      throw EPropertyError("Component " + found->Name() + " is a " + found->ClassName() +
                           ", which does not suit property " + info.Name);
    return typed;
  } else {
    if (auto* s = std::get_if<String>(&value)) return V(*s);
    Mismatch(info, value, "a string");
  }
}

// Converts a property's value for reading.
template <class V>
TPropValue ToValue(const TPropInfo* info, const V& v) {
  constexpr TPropKind kind = KindOf<V>();
  if constexpr (kind == pkBoolean) return v;
  else if constexpr (kind == pkEnumeration) return TIdentValue{IdentOfEnum(v)};
  else if constexpr (kind == pkSet) {
    TSetValue set;
    for (auto& [ident, member] : EnumIdents<typename IsSet<V>::Enum>())
      if (v.Contains(member)) set.Members.push_back(ident);
    return set;
  } else if constexpr (kind == pkInteger) {
    if (info && info->Idents)
      for (auto& [ident, number] : *info->Idents)
        if (number == std::int64_t(v)) return TIdentValue{ident};
    return std::int64_t(v);
  } else if constexpr (kind == pkFloat) return double(v);
  else if constexpr (kind == pkStrings) return TStringsValue{v};
  else if constexpr (kind == pkBinary) return v;
  else if constexpr (kind == pkEvent) return bool(v);
  else if constexpr (kind == pkComponent) return TIdentValue{v ? v->Name() : String()};
  else return String(v);
}

// Defaults are written in the property's C++ type; texts may be literals.
template <class D>
TPropValue DefaultToValue(const D& d) {
  if constexpr (std::is_convertible_v<D, String> && !std::is_same_v<D, bool>)
    return String(d);
  else
    return ToValue<D>(nullptr, d);
}

}  // namespace published_detail

// The builder RegisterClass and PublishedProperties return; each call adds to
// the class's entry, so a builder may be dropped at any point.
template <class T, class Base>
class TClassBuilder {
  static_assert(std::is_base_of_v<TComponent, Base> && std::is_base_of_v<Base, T>,
                "T must derive from Base, and Base from TComponent");

 public:
  explicit TClassBuilder(TClassInfo& entry) : FEntry(&entry) {}

  // A property read by `get` and written by `set` (member functions, or
  // callables taking the component).
  template <class G, class S>
  TClassBuilder& Prop(const char* name, G get, S set) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    TPropInfo info = Make<V>(name, std::move(set));
    info.Get = [get](const TComponent& instance, const TPropInfo& self) {
      return published_detail::ToValue<V>(&self, std::invoke(get, static_cast<const T&>(instance)));
    };
    published_detail::AddProp(*FEntry, std::move(info));
    return *this;
  }

  // A property held in a public data member, as events are.
  template <class V, class C>
    requires(std::is_base_of_v<C, T> && !std::is_function_v<V>)
  TClassBuilder& Prop(const char* name, V C::*member) {
    TPropInfo info = Make<V>(name, [member](T& instance, const V& v) { instance.*member = v; });
    info.Get = [member](const TComponent& instance, const TPropInfo& self) {
      return published_detail::ToValue<V>(&self, static_cast<const T&>(instance).*member);
    };
    published_detail::AddProp(*FEntry, std::move(info));
    return *this;
  }

  // A property that is only written, with a value of type V.
  template <class V, class S>
  TClassBuilder& WriteOnly(const char* name, S set) {
    TPropInfo info = Make<V>(name, std::move(set));
    info.Stored = false;
    published_detail::AddProp(*FEntry, std::move(info));
    return *this;
  }

  // The declared default of the property added last.
  template <class D>
  TClassBuilder& Default(D value) {
    Last().Default = [value] { return published_detail::DefaultToValue(value); };
    return *this;
  }

  // The property added last is never held in a form resource.
  TClassBuilder& NotStored() {
    Last().Stored = false;
    return *this;
  }

  // The integer property added last also accepts these identifiers; the table
  // must outlive the registry.
  TClassBuilder& Idents(const TIdentMap& idents) {
    assert(Last().Kind == pkInteger);
    Last().Idents = &idents;
    return *this;
  }

  // A published method, which events of the components of a form of this
  // class may name.
  template <class R, class... A>
  TClassBuilder& Method(const char* name, R (T::*method)(A...)) {
    TMethodInfo info;
    info.Name = name;
    info.Signature = typeid(R(A...));
    info.Bind = [method](TComponent& root) -> std::any {
      T* self = &static_cast<T&>(root);
      return std::function<R(A...)>(
          [self, method](A... args) -> R { return (self->*method)(std::forward<A>(args)...); });
    };
    FEntry->Methods.push_back(std::move(info));
    return *this;
  }

 private:
  template <class V, class S>
  static TPropInfo Make(const char* name, S set) {
    TPropInfo info;
    info.Name = name;
    info.Kind = published_detail::KindOf<V>();
    if constexpr (std::is_convertible_v<V, String> && published_detail::KindOf<V>() == pkString)
      info.Default = [] { return TPropValue(String()); };
    else if constexpr (published_detail::KindOf<V>() == pkStrings)
      info.Default = [] { return TPropValue(TStringsValue{}); };
    else if constexpr (published_detail::KindOf<V>() == pkBinary)
      info.Default = [] { return TPropValue(TBytes{}); };
    info.Set = [set](TComponent& instance, const TPropValue& value, TComponent* root,
                     const TPropInfo& self) {
      std::invoke(set, static_cast<T&>(instance),
                  published_detail::FromValue<V>(self, value, root));
    };
    return info;
  }

  TPropInfo& Last() {
    assert(!FEntry->Props.empty());
    return FEntry->Props.back();
  }

  TClassInfo* FEntry;
};

// Registers T (derived from Base) to be created by `className` with an owner,
// and returns the builder of its published properties and methods.
template <class T, class Base>
TClassBuilder<T, Base> RegisterClass(const char* className) {
  TClassInfo& entry = published_detail::ClassEntry(typeid(T));
  entry.Base = std::type_index(typeid(Base));
  entry.Create = [](TComponent* owner) -> TComponent* { return new T(owner); };
  published_detail::NameClass(entry, className);
  return TClassBuilder<T, Base>(entry);
}

// Publishes properties of T (derived from Base) without making the class
// creatable by name, for base classes of others.
template <class T, class Base>
TClassBuilder<T, Base> PublishedProperties() {
  TClassInfo& entry = published_detail::ClassEntry(typeid(T));
  entry.Base = std::type_index(typeid(Base));
  return TClassBuilder<T, Base>(entry);
}
