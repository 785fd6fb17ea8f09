// Initialisation files: a tolerant parser over the runtime's line reader.
// Every line is classified on its own, so no malformed line can stop the
// reading of the lines after it.
#include "IniFiles.h"

#include <unordered_map>

#include "FileUtils.h"

namespace {

// Larger files are not settings: they are refused unread.
constexpr std::size_t MaxIniFileSize = std::size_t(16) << 20;

// The lines of a text, split at CR LF, LF or a lone CR, without their ends.
std::vector<String> SplitLines(const String& text) {
  std::vector<String> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

String Unquoted(const String& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::vector<TIniFile::Section> TIniFile::Parse() const {
  std::vector<String> lines;
  try {
    lines = SplitLines(ReadRegularFile(FFileName, MaxIniFileSize));
  } catch (const EInOutError&) {
    return {};  // a missing or unreadable file, or no regular file of a sensible size, has no sections
  }
  // A UTF-8 byte order mark before the first line is not part of it.
  if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);

  std::vector<Section> sections;
  // Entries of a section that appears twice join its first appearance, as
  // the lookups of the platform find them.
  std::unordered_map<String, std::size_t> indexOf;  // by lower-case name
  Section* current = nullptr;
  for (const String& raw : lines) {
    String line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      auto close = line.find(']');
      if (close == String::npos) {
        current = nullptr;
        continue;
      }
      String name = Trim(line.substr(1, close - 1));
      current = nullptr;
      if (name.empty()) continue;  // "[]" names no section
      const auto [found, added] = indexOf.emplace(LowerCase(name), sections.size());
      if (added) sections.push_back(Section{name, {}});
      current = &sections[found->second];
      continue;
    }
    auto eq = line.find('=');
    if (!current || eq == String::npos) continue;
    String name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    current->Entries.push_back(Entry{name, Unquoted(Trim(line.substr(eq + 1)))});
  }
  return sections;
}

void TIniFile::ReadSections(TStrings* strings) const {
  assert(strings);
  strings->BeginUpdate();
  strings->Clear();
  for (const Section& s : Parse()) strings->Add(s.Name);
  strings->EndUpdate();
}

void TIniFile::ReadSection(const String& section, TStrings* strings) const {
  assert(strings);
  strings->BeginUpdate();
  strings->Clear();
  for (const Section& s : Parse())
    if (SameText(s.Name, section))
      for (const Entry& e : s.Entries) strings->Add(e.Name);
  strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const String& section, TStrings* strings) const {
  assert(strings);
  strings->BeginUpdate();
  strings->Clear();
  for (const Section& s : Parse())
    if (SameText(s.Name, section))
      for (const Entry& e : s.Entries) strings->Add(e.Name + "=" + e.Value);
  strings->EndUpdate();
}

bool TIniFile::SectionExists(const String& section) const {
  for (const Section& s : Parse())
    if (SameText(s.Name, section)) return true;
  return false;
}

String TIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) const {
  for (const Section& s : Parse()) {
    if (!SameText(s.Name, section)) continue;
    for (const Entry& e : s.Entries)
      if (SameText(e.Name, ident)) return e.Value;
  }
  return defaultValue;
}

int TIniFile::ReadInteger(const String& section, const String& ident, int defaultValue) const {
  return StrToIntDef(ReadString(section, ident, String()), defaultValue);
}
