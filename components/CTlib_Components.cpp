// The registries and the SQL-file reader of the shared declarations.
#include "CTlib_Components.h"

#include "FileUtils.h"

namespace {
// Made on first use and never freed: components may leave a registry while
// the program's static objects are being destroyed.
template <class T>
TComponentRegistry<T>& Registry() {
  static auto* registry = new TComponentRegistry<T>();
  return *registry;
}
struct DatabaseTag;
struct DataSetTag;
struct QueryTag;
struct ListBoxTag;
struct ComboBoxTag;
struct ChkListBoxTag;

template <class Tag>
TComponentRegistry<TComponent>& ComponentRegistry() {
  static auto* registry = new TComponentRegistry<TComponent>();
  return *registry;
}
}  // namespace

TComponentRegistry<TCTLibContext>& ContextList() { return Registry<TCTLibContext>(); }
TComponentRegistry<TComponent>& DatabaseList() { return ComponentRegistry<DatabaseTag>(); }
TComponentRegistry<TComponent>& DataSetList() { return ComponentRegistry<DataSetTag>(); }
TComponentRegistry<TComponent>& QueryList() { return ComponentRegistry<QueryTag>(); }
TComponentRegistry<TComponent>& ListBoxList() { return ComponentRegistry<ListBoxTag>(); }
TComponentRegistry<TComponent>& ComboBoxList() { return ComponentRegistry<ComboBoxTag>(); }
TComponentRegistry<TComponent>& ChkListBoxList() { return ComponentRegistry<ChkListBoxTag>(); }

void ReadSqlFile(const String& FileName, String& Text) {
  Text.clear();
  String result;
  for (const String& line : ReadTextFileLines(FileName)) {
    result += ' ';
    result += line;
  }
  Text = std::move(result);
}
