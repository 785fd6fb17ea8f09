// The server's reading of names, offered to clients (OpenClientNames.h):
// the parser's own rules for an identifier and for the parts of a
// qualified name, so that a name the client sends is read by the server as
// the client read it.
#include "OpenClientNames.h"

#include <cstring>
#include <vector>

#include "parser/Lexer.h"

extern "C" int oc_plain_name(const char* name) { return name && tsql::IsPlainIdentifier(name) ? 1 : 0; }

extern "C" int oc_name_parts(const char* name, char* buffer, int buflen) {
  if (name == nullptr || buffer == nullptr || buflen < 0) return 0;
  std::vector<String> parts;
  if (!tsql::SplitQualifiedName(name, parts)) return 0;
  std::size_t needed = 0;
  for (const String& part : parts) needed += part.size() + 1;
  if (needed > static_cast<std::size_t>(buflen)) return 0;
  for (const String& part : parts) {
    std::memcpy(buffer, part.c_str(), part.size() + 1);
    buffer += part.size() + 1;
  }
  return static_cast<int>(parts.size());
}
