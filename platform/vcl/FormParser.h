// Private to the form reader: the syntax tree of a form resource and its
// parser. The whole text is parsed before any component is created, so a
// fault of the text costs nothing to undo.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "FormReader.h"
#include "Published.h"

namespace form_parser {

struct TPropNode {
  String Name;  // may be dotted: Font.Height
  TPropValue Value;
  int Line = 0;
};

struct TObjectNode;
using TItem = std::variant<TPropNode, std::unique_ptr<TObjectNode>>;

struct TObjectNode {
  String Name;  // empty for an unnamed object
  String ClassName;
  int Line = 0;
  std::vector<TItem> Items;  // properties and nested objects, in text order
};

// Parses a whole resource: one root object and nothing after it. Raises
// EReadError naming the line (prefixed with `sourceName` when given).
std::unique_ptr<TObjectNode> Parse(std::string_view text, const String& sourceName);

// The message prefix of a fault at `line`: "Tf_main.dfm, line 3: ".
String LinePrefix(const String& sourceName, int line);

}  // namespace form_parser
