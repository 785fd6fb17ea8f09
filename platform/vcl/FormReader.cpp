// Reading form resources into components, and the table of resources
// compiled into the program.
#include "FormReader.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "FormParser.h"
#include "Published.h"

using form_parser::TObjectNode;
using form_parser::TPropNode;

namespace {

// Lowers each byte on its own; the cast to unsigned char keeps std::tolower defined for bytes
// above 127. The lowered text is the key of the resource table and the form of both names in the
// root's class check.
String Lower(const String& text) {
  String result = text;
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// A function-local static is built on its first call, so the table exists even when
// RegisterFormResource runs from another file's static initialiser before this file's own statics.
std::map<String, TFormResource>& Resources() {
  static std::map<String, TFormResource> resources;
  return resources;
}

}  // namespace

// Builds components from a parsed resource. One reader reads one resource;
// on any failure it frees what it created and leaves the root unflagged.
class TFormReader {
 public:
  // FSource is held by reference, so the name passed in must outlive the reader; each entry point
  // passes its own parameter, which does.
  explicit TFormReader(const String& sourceName) : FSource(sourceName) {}

  // The steps run in a fixed order: build every component, then resolve component references, then
  // call Loaded in reading order. A throw from any step, Loaded included, reaches Undo and is then
  // rethrown.
  void Read(const TObjectNode& node, TComponent* root) {
    FRoot = root;
    try {
      ReadRoot(node);
      Fixup();
      for (TComponent* component : FLoaded) {
        component->Loaded();
        // An override that forgot the inherited Loaded still ends the loading.
        component->FComponentState.Exclude(csLoading);
      }
    } catch (...) {
      Undo();
      throw;
    }
  }

 private:
  // A component-reference property whose setting waits for Fixup. Node points into the parse tree,
  // so the tree must stay alive until Read returns.
  struct TFixup {
    TComponent* Instance;
    const TPropInfo* Prop;
    const TPropNode* Node;
  };

  [[noreturn]] void Fail(int line, const String& message) const {
    throw EReadError(form_parser::LinePrefix(FSource, line) + message, line);
  }

  // An exception from the component itself (constructor, SetName, setter,
  // Loaded) keeps its class; it gets the place in front of its message.
  template <class Step>
  void Guard(int line, const String& what, Step step) {
    // An EReadError already carries its place and passes unchanged. An EPropertyError becomes an
    // EReadError. Any other Exception is rethrown as the same object with the place added. A throw
    // not derived from Exception passes untouched.
    try {
      step();
    } catch (const EReadError&) {
      throw;
    } catch (const EPropertyError& e) {
      Fail(line, what + e.Message());
    } catch (Exception& e) {
      e.SetMessage(form_parser::LinePrefix(FSource, line) + what + e.Message());
      throw;
    }
  }

  // A component named grid of class TCTLibGrid gives "grid (TCTLibGrid)"; an unnamed one gives
  // only its class name.
  static String Describe(const TComponent* component) {
    return component->Name().empty() ? component->ClassName()
                                     : component->Name() + " (" + component->ClassName() + ")";
  }

  // For example "grid.Font.Height"; an unnamed component is shown by its class name.
  static String PropPath(const TComponent* component, const String& prop) {
    return (component->Name().empty() ? component->ClassName() : component->Name()) + "." + prop;
  }

  // Each component joins FLoaded as its reading begins, so Loaded later runs in depth-first text
  // order with the root first.
  void Begin(TComponent* component) {
    component->FComponentState.Include(csLoading);
    component->FComponentState.Include(csReading);
    FLoaded.push_back(component);
  }

  void ReadRoot(const TObjectNode& node) {
    const TClassInfo* info = FindClassInfo(*FRoot);
    if (!info) Fail(node.Line, "Class " + FRoot->ClassName() + " is not registered");
    // An empty registered name falls back to ClassName(). The comparison ignores case, so "object
    // f_main: tf_main" matches Tf_main.
    String rootClass = info->Name.empty() ? FRoot->ClassName() : info->Name;
    if (Lower(rootClass) != Lower(node.ClassName))
      Fail(node.Line, "The resource describes a " + node.ClassName + ", not a " + rootClass);
    Begin(FRoot);
    if (!node.Name.empty()) {
      String name = UniqueRootName(node.Name);
      Guard(node.Line, String(), [&] { FRoot->SetName(name); });
    }
    ReadItems(node, FRoot);
    FRoot->FComponentState.Exclude(csReading);
  }

  // A second form of the same class under one owner gets name_1, name_2, ...
  String UniqueRootName(const String& name) const {
    // If the owner already holds a component named f_main that is not this root, the loop tries
    // f_main_1, then f_main_2, and stops at the first name that is free or held by the root
    // itself. Without an owner the name is kept as it is.
    TComponent* owner = FRoot->Owner();
    String candidate = name;
    for (int i = 1; owner; ++i) {
      TComponent* same = owner->FindComponent(candidate);
      if (!same || same == FRoot) break;
      candidate = name + "_" + std::to_string(i);
    }
    return candidate;
  }

  void ReadItems(const TObjectNode& node, TComponent* instance) {
    for (const form_parser::TItem& item : node.Items) {
      if (auto* prop = std::get_if<TPropNode>(&item))
        ReadProperty(*prop, instance);
      else
        ReadChild(*std::get<std::unique_ptr<TObjectNode>>(item), instance);
    }
  }

  void ReadProperty(const TPropNode& node, TComponent* instance) {
    String what = "Error reading " + PropPath(instance, node.Name) + ": ";
    const TPropInfo* prop = GetPropInfo(*instance, node.Name);
    if (!prop) Fail(node.Line, what + "Property " + node.Name + " does not exist in " + Describe(instance));
    // A reference is stored, not set, because the component it names may come later in the text.
    if (prop->Kind == pkComponent) {
      // Resolved once every component of the resource exists.
      if (!std::holds_alternative<TIdentValue>(node.Value))
        Fail(node.Line, what + "A component name is expected, not " + DescribeValue(node.Value));
      FFixups.push_back({instance, prop, &node});
      return;
    }
    Guard(node.Line, what, [&] { prop->Set(*instance, node.Value, FRoot, *prop); });
  }

  // Every child is created with the root as owner, whatever its nesting. The enclosing component
  // reaches it only through SetParentComponent.
  void ReadChild(const TObjectNode& node, TComponent* parent) {
    const TClassInfo* info = FindClass(node.ClassName);
    if (!info || !info->Create) Fail(node.Line, "Class " + node.ClassName + " not found");
    TComponent* component = nullptr;
    Guard(node.Line, "Error creating " + node.ClassName + ": ",
          [&] { component = info->Create(FRoot); });
    // The component is recorded right after it is created and before it is named, so a failure in
    // SetName or in any property still frees it in Undo.
    FCreated.push_back(component);
    Begin(component);
    if (!node.Name.empty())
      Guard(node.Line, String(), [&] { component->SetName(node.Name); });
    component->SetParentComponent(parent);
    ReadItems(node, component);
    // csReading ends once the subtree is read; csLoading stays set until the Loaded loop in Read.
    component->FComponentState.Exclude(csReading);
  }

  // Runs after every component exists, so a reference may point forward in the text. A failure
  // here still undoes the whole reading.
  void Fixup() {
    for (const TFixup& fixup : FFixups) {
      String what = "Error reading " + PropPath(fixup.Instance, fixup.Node->Name) + ": ";
      Guard(fixup.Node->Line, what,
            [&] { fixup.Prop->Set(*fixup.Instance, fixup.Node->Value, FRoot, *fixup.Prop); });
    }
  }

  // Frees what this reading created, last first, and ends the root's loading.
  void Undo() {
    // Later components are freed first. The root is never freed here; it belongs to the caller.
    for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it) delete *it;
    FCreated.clear();
    // Only the root's flags are cleared, because every component this reading created has just
    // been deleted.
    FRoot->FComponentState.Exclude(csLoading);
    FRoot->FComponentState.Exclude(csReading);
  }

  const String& FSource;
  TComponent* FRoot = nullptr;
  std::vector<TComponent*> FCreated;  // in order of creation
  std::vector<TComponent*> FLoaded;   // the root, then FCreated
  std::vector<TFixup> FFixups;
};

// ---------------------------------------------------------------------------
// Entry points

void ReadComponentResText(const String& text, TComponent* root, const String& sourceName) {
  // The whole text is parsed before any reading, so a syntax fault leaves the root untouched.
  auto tree = form_parser::Parse(text, sourceName);
  TFormReader(sourceName).Read(*tree, root);
}

TComponent* ReadComponentFromText(const String& text, TComponent* owner, const String& sourceName) {
  auto tree = form_parser::Parse(text, sourceName);
  const TClassInfo* info = FindClass(tree->ClassName);
  if (!info || !info->Create)
    throw EReadError(form_parser::LinePrefix(sourceName, tree->Line) + "Class " + tree->ClassName +
                         " not found",
                     tree->Line);
  TComponent* root = nullptr;
  try {
    // A constructor failure keeps its class and gets the place in front of its message.
    root = info->Create(owner);
  } catch (Exception& e) {
    e.SetMessage(form_parser::LinePrefix(sourceName, tree->Line) + "Error creating " +
                 tree->ClassName + ": " + e.Message());
    throw;
  }
  try {
    TFormReader(sourceName).Read(*tree, root);
  } catch (...) {
    // Undo frees only the components created inside the root, so the root this function created is
    // deleted here.
    delete root;
    throw;
  }
  return root;
}

void ReadComponentRes(const String& resName, TComponent* root) {
  const TFormResource* resource = FindFormResource(resName);
  if (!resource) throw EReadError("Resource " + resName + " not found", 0);
  ReadComponentResText(String(resource->Text), root, resource->FileName);
}

bool RegisterFormResource(const char* className, const char* text, std::size_t length,
                          const char* fileName) {
  // Keyed by the lowered class name, so two classes that differ only in case share one entry.
  // emplace keeps the first and returns false for the second.
  auto [it, inserted] = Resources().emplace(
      Lower(className), TFormResource{className, std::string_view(text, length), fileName});
  (void)it;
  return inserted;
}

const TFormResource* FindFormResource(const String& className) {
  auto it = Resources().find(Lower(className));
  // The pointer stays valid after later registrations, because std::map never moves its elements
  // on insertion.
  return it == Resources().end() ? nullptr : &it->second;
}
