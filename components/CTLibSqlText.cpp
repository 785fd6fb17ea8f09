// The checked names, delimited identifiers and quoted literals through
// which the components put text into SQL (see the rule in CTLibSqlText.h).
#include "CTLibSqlText.h"

#include "OpenClientNames.h"

namespace {

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Copies text and writes each quote character twice, so "a]b" with ']' becomes "a]]b".
String Doubled(const String& text, char quote) {
  String out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out;
}

}  // namespace

bool IsServerName(const String& Name) {
  constexpr std::size_t MaxNameLength = 30;
  // The limit counts bytes, not characters, and an empty name fails.
  if (Name.empty() || Name.size() > MaxNameLength) return false;
  const auto first = static_cast<unsigned char>(Name[0]);
  if (!IsLetter(first) && first != '_') return false;
  for (char ch : Name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '$' && c != '#' && c != '@') return false;
  }
  return true;
}

// "x]y" becomes "[x]]y]": the doubled bracket keeps the name one identifier.
String DelimitedName(const String& Name) { return "[" + Doubled(Name, ']') + "]"; }

String QuotedLiteral(const String& Value) { return "'" + Doubled(Value, '\'') + "'"; }

String SqlIdentifier(const String& Name) {
  // An embedded NUL would end c_str() early and let oc_plain_name judge only a prefix, so such a
  // name is always delimited.
  const bool plain = Name.find('\0') == String::npos && oc_plain_name(Name.c_str());
  return plain ? Name : DelimitedName(Name);
}
