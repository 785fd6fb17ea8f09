// Initialisation files: a tolerant parser over the runtime's line reader.
// Every line is classified on its own, so no malformed line can stop the
// reading of the lines after it.
#include "IniFiles.h"

#include "FileUtils.h"

namespace {

String Unquoted(const String& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::vector<TIniFile::Section> TIniFile::Parse() const {
  std::vector<String> lines;
  try {
    lines = ReadTextFileLines(FFileName);
  } catch (const EInOutError&) {
    return {};  // a missing or unreadable file has no sections
  }
  // A UTF-8 byte order mark before the first line is not part of it.
  if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);

  std::vector<Section> sections;
  // Entries of a section that appears twice join its first appearance, as
  // the lookups of the platform find them.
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
      for (Section& s : sections)
        if (SameText(s.Name, name)) current = &s;
      if (!current) {
        sections.push_back(Section{name, {}});
        current = &sections.back();
      }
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
