// The registries, the buffer text, the SQL-file reader and the names of the
// message settings of the shared declarations. Relies on the rtl file
// functions and the component layer's enumeration names.
#include "CTlib_Components.h"

#include <cstring>

#include "FileUtils.h"
#include "Published.h"

namespace {

// The names of the message settings, for the form resources of every
// component that publishes them.
[[maybe_unused]] const bool registered = [] {
  RegisterEnumIdents<TMsgDialog>({{"mdEnhMsg", mdEnhMsg}, {"mdEnhErr", mdEnhErr}});
  RegisterEnumIdents<TShowDbMessage>({{"smDbMsg", smDbMsg}, {"smDbErr", smDbErr}});
  return true;
}();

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

String BufferText(const char* buffer, std::size_t limit) { return String(buffer, strnlen(buffer, limit)); }

std::size_t CharacterCount(std::string_view Text) {
  std::size_t count = 0;
  for (unsigned char c : Text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

void ReadSqlFile(const String& FileName, String& Text) {
  Text.clear();
  String result;
  for (const String& line : ReadTextFileLines(FileName)) {
    result += ' ';
    result += line;
  }
  Text = std::move(result);
}
