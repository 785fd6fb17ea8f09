// Initialisation files in the platform's format: "[section]" lines, each
// followed by "name=value" lines. As the platform does, every call reads the
// file afresh; section and key names compare without regard to case, blanks
// around names and values are dropped, and a value in double quotes loses
// them. Lines that are neither (comments after ";", text outside a section,
// lines without "=", an unclosed "[", an empty "[]" with its entries) are
// skipped. The file name keeps its text; it is opened through LocalPath, and
// a file that cannot be read reads as an empty one.
#pragma once

#include <vector>

#include "Classes.h"
#include "SysUtils.h"

class TIniFile : public TObject {
 public:
  explicit TIniFile(String fileName) : FFileName(std::move(fileName)) {}

  const String& FileName() const { return FFileName; }

  // The section names, in file order, into `strings` (emptied first). A name
  // that heads several sections comes once, at its first place.
  void ReadSections(TStrings* strings) const;
  // The names of a section's keys, in file order.
  void ReadSection(const String& section, TStrings* strings) const;
  // The section's entries as "name=value" lines, in file order.
  void ReadSectionValues(const String& section, TStrings* strings) const;
  bool SectionExists(const String& section) const;

  // The value of the first entry of that name in the section, or the default.
  String ReadString(const String& section, const String& ident, const String& defaultValue) const;
  // ReadString's value as an integer (StrToInt's forms, "0x" hexadecimal
  // too), or the default when there is none or it is not one.
  int ReadInteger(const String& section, const String& ident, int defaultValue) const;

 private:
  struct Entry {
    String Name;
    String Value;
  };
  struct Section {
    String Name;
    std::vector<Entry> Entries;
  };
  std::vector<Section> Parse() const;

  String FFileName;
};
