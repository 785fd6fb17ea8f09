// Reading the interfaces file and resolving a server name; see Interfaces.h
// for the accepted form. The parser is line based and keeps nothing it cannot
// read: a malformed section header closes the current section, so key lines
// after it never land in the section before.
#include "storage/Interfaces.h"

#include <cstdlib>
#include <unordered_set>

#include "FileUtils.h"

namespace server::storage {
namespace {

constexpr std::string_view Blanks = " \t\r\n\f\v";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(Blanks);
  return s.substr(first, last - first + 1);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Splits the text into lines at LF, CR LF or a lone CR.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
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

String LowerName(std::string_view name) {
  String lower(name);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

}  // namespace

InterfacesFile InterfacesFile::Parse(std::string_view text) {
  InterfacesFile file;
  file.FLoaded = true;
  // A UTF-8 byte order mark is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The names seen so far, so that each section is looked up once.
  std::unordered_set<String> seen;
  Section* current = nullptr;
  for (std::string_view raw : Lines(text)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      current = nullptr;
      const std::string_view name = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view{};
      if (name.empty() || name.find_first_of("[]") != std::string_view::npos) continue;
      if (!seen.insert(LowerName(name)).second) continue;  // the first section of a name counts
      file.FSections.push_back(Section{String(name), {}});
      current = &file.FSections.back();
      continue;
    }
    const auto eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    current->Keys.emplace_back(String(key), String(Trim(line.substr(eq + 1))));
  }
  return file;
}

InterfacesFile InterfacesFile::Load(const String& fileName) {
  try {
    return Parse(ReadRegularFile(fileName, MaxFileSize));
  } catch (const EInOutError&) {
    return InterfacesFile{};  // missing, not a regular file, or too large
  }
}

std::vector<String> InterfacesFile::SectionNames() const {
  std::vector<String> names;
  names.reserve(FSections.size());
  for (const Section& s : FSections) names.push_back(s.Name);
  return names;
}

const InterfacesFile::Section* InterfacesFile::FindSection(const String& name) const {
  for (const Section& s : FSections)
    if (SameTextNoCase(s.Name, name)) return &s;
  return nullptr;
}

InterfacesEntry InterfacesFile::Resolve(const String& serverName) const {
  InterfacesEntry entry;
  if (!FLoaded) {
    entry.Kind = InterfacesLookup::FileMissing;
    return entry;
  }
  const Section* section = FindSection(String(Trim(serverName)));
  if (section == nullptr) return entry;  // NotFound
  entry.ServerName = section->Name;
  entry.Kind = InterfacesLookup::NoQueryLine;
  const String* query = nullptr;
  for (const auto& [key, value] : section->Keys)
    if (SameTextNoCase(key, "query")) {
      query = &value;
      break;
    }
  if (query == nullptr) return entry;
  const auto comma = query->find(',');
  const std::string_view protocol = Trim(std::string_view(*query).substr(0, comma));
  const std::string_view rest =
      comma == String::npos ? std::string_view{} : Trim(std::string_view(*query).substr(comma + 1));
  if (protocol.empty() || rest.empty()) return entry;
  if (SameTextNoCase(protocol, EmbeddedProtocol)) {
    entry.Kind = InterfacesLookup::Embedded;
    entry.DataDirectory = LocalPath(String(rest));
  } else {
    entry.Kind = InterfacesLookup::Network;
    entry.Protocol = String(protocol);
    entry.Address = String(rest);
  }
  return entry;
}

InterfacesEntry ResolveServer(const String& interfacesFileName, const String& serverName) {
  return InterfacesFile::Load(interfacesFileName).Resolve(serverName);
}

String DefaultInterfacesFileName() {
  const char* root = std::getenv("SYBASE");
  return String(root != nullptr ? root : "") + "\\INI\\SQL.INI";
}

String EmbeddedQueryLine(const String& dataDirectory) {
  return String("query=") + EmbeddedProtocol + "," + dataDirectory;
}

}  // namespace server::storage
