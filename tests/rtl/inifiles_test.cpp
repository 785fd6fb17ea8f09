// Initialisation files: section order, entries, malformed lines and paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "IniFiles.h"
#include "TempDir.h"

namespace {

using V = std::vector<std::string>;

// Copies a TStrings into a std::vector, indexing from 0 to Count() - 1, so one EXPECT_EQ can
// compare a whole list and print it on failure.
V Lines(const TStrings& list) {
  V lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Uses CRLF line ends and adds a comment line, a blank line, a section name padded with spaces, a
// padded key and value, a quoted value and a value full of backslashes, so the tests below can
// check trimming, quote removal and case-insensitive lookup.
const char* const SqlIni =
    "; servers of this machine\r\n"
    "[SYBASE]\r\n"
    "master=NLWNSCK,dbhost,5000\r\n"
    "query=NLWNSCK,dbhost,5000\r\n"
    "\r\n"
    "[ local ]\r\n"
    "  Query = NLWNSCK,localhost,4100  \r\n"
    "data=\"C:\\data dir\"\r\n"
    "[Archive]\r\n"
    "query=NLMSNMP,\\\\archive\\pipe\\sql\\query\r\n";

TEST(TIniFile, SectionsInFileOrder) {
  TempDir dir;
  TIniFile ini(dir.Write("sql.ini", SqlIni));
  TStringList sections;
  // The stale entry checks that ReadSections clears the list before it fills it, rather than
  // appending.
  sections.Add("stale");
  ini.ReadSections(&sections);
  // Names come back in file order, and "[ local ]" loses its inner spaces.
  EXPECT_EQ(Lines(sections), (V{"SYBASE", "local", "Archive"}));
}

TEST(TIniFile, ValuesOfASection) {
  TempDir dir;
  TIniFile ini(dir.Write("sql.ini", SqlIni));
  // Section and key names match without regard to case.
  EXPECT_EQ(ini.ReadString("sybase", "QUERY", "none"), "NLWNSCK,dbhost,5000");
  // The key "  Query" and its value are trimmed on both sides before matching and returning.
  EXPECT_EQ(ini.ReadString("LOCAL", "query", "none"), "NLWNSCK,localhost,4100");
  // The surrounding double quotes are removed, but the backslash and the inner space stay.
  EXPECT_EQ(ini.ReadString("local", "data", ""), "C:\\data dir");
  EXPECT_EQ(ini.ReadString("local", "missing", "none"), "none");
  EXPECT_EQ(ini.ReadString("nosection", "query", "none"), "none");
  TStringList values;
  ini.ReadSectionValues("Archive", &values);
  // ReadSectionValues gives "name=value" lines with the value text unchanged, so the doubled
  // backslashes are kept.
  EXPECT_EQ(Lines(values), (V{"query=NLMSNMP,\\\\archive\\pipe\\sql\\query"}));
  EXPECT_EQ(values.Values("query"), "NLMSNMP,\\\\archive\\pipe\\sql\\query");
  TStringList keys;
  ini.ReadSection("SYBASE", &keys);
  // ReadSection gives key names only, in file order.
  EXPECT_EQ(Lines(keys), (V{"master", "query"}));
  // SectionExists matches the whole name, ignoring case, so the prefix "arch" does not match.
  EXPECT_TRUE(ini.SectionExists("archive"));
  EXPECT_FALSE(ini.SectionExists("arch"));
}

TEST(TIniFile, ReadInteger) {
  TempDir dir;
  // Values are parsed in the forms StrToInt accepts: decimal, 0x and $ hex. Trailing letters and
  // an empty value give the default.
  TIniFile ini(dir.Write("n.ini", "[n]\nplain=42\nhex=0x1F\ndollar=$10\nbad=12abc\nblank=\n"));
  EXPECT_EQ(ini.ReadInteger("n", "plain", -1), 42);
  // 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("n", "hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("n", "dollar", -1), 16);
  // "12abc" is not a whole integer, so the default -1 comes back and not 12.
  EXPECT_EQ(ini.ReadInteger("n", "bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("n", "blank", -1), -1);
  EXPECT_EQ(ini.ReadInteger("n", "none", 7), 7);
}

// Mixes lines the reader must skip: an entry before any section, a header without ']', an empty
// name, lines with no '=' or no name, lone CR line ends, a repeated section in other case, binary
// bytes, and a last header with no line end.
TEST(TIniFile, MalformedLinesAreSkipped) {
  TempDir dir;
  std::string text =
      "orphan=before any section\n"
      "[unclosed\n"
      "lost=in no section\n"
      "[]\n"
      "[A] trailing text\n"
      "no equals sign\n"
      "=no name\n"
      "ok=1\n"
      "[B]\rcr=only line ends\r"
      "[a]\n"
      "second=joins A\n"
      "ok=2\n"
      "\x01\x02 binary \xff\xfe\n"
      "[C]";
  TIniFile ini(dir.Write("bad.ini", text));
  TStringList sections;
  ini.ReadSections(&sections);
  // "[unclosed" and "[]" open no section, so "lost" is dropped. "[a]" merges into "A" and keeps
  // the first spelling, and "[C]" counts without a newline.
  EXPECT_EQ(Lines(sections), (V{"A", "B", "C"}));
  TStringList values;
  ini.ReadSectionValues("A", &values);
  // Entries of the merged section keep file order, and the repeated key ok is listed twice.
  EXPECT_EQ(Lines(values), (V{"ok=1", "second=joins A", "ok=2"}));
  // With ok present twice, ReadString returns the first value, "1".
  EXPECT_EQ(ini.ReadString("A", "ok", ""), "1");
  // A lone CR ends a line as LF does, so "[B]" and "cr=..." are read apart.
  EXPECT_EQ(ini.ReadString("B", "cr", ""), "only line ends");
}

TEST(TIniFile, MissingOrUnreadableFileHasNoSections) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.ini");
  // Opening a FIFO that has no writer would block. The test expects it to read as empty instead of
  // hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.File("big.ini");
  dir.Write("big.ini", "[A]\nx=1\n");
  // 16 << 20 = 16777216, and | 1 makes 16777217 bytes. The file is expected to be refused whole,
  // although its first bytes are valid.
  std::filesystem::resize_file(big, std::uintmax_t(16) << 20 | 1);
  for (const std::string& name :
       {dir.File("missing.ini"), dir.Path().string(), std::string(), std::string("/dev/zero"), fifo, big}) {
    TIniFile ini(name);
    TStringList sections;
    sections.Add("stale");
    ini.ReadSections(&sections);
    // The stale entry is cleared even when the file cannot be read.
    EXPECT_EQ(sections.Count(), 0) << name;
    EXPECT_EQ(ini.ReadString("x", "y", "default"), "default");
  }
}

TEST(TIniFile, PlatformPathKeepsItsTextAndOpens) {
  TempDir dir;
  // The file starts with a UTF-8 byte order mark, which must not become part of the first section
  // name.
  dir.Write("INI/SQL.INI", "\xEF\xBB\xBF[FIRST]\nquery=x\n[SECOND]\n");
  // Uses backslash separators. The file must still open, and FileName must return the text exactly
  // as given.
  std::string platformPath = dir.Path().string() + "\\INI\\SQL.INI";
  TIniFile ini(platformPath);
  EXPECT_EQ(ini.FileName(), platformPath);
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(Lines(sections), (V{"FIRST", "SECOND"}));
}

TEST(TIniFile, ReadsTheFileAtEveryCall) {
  TempDir dir;
  std::string path = dir.Write("live.ini", "[one]\n");
  TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.Count(), 1);
  // Rewrites the file after the object was built. The next call sees "two", so nothing is cached
  // between calls.
  dir.Write("live.ini", "[one]\n[two]\n");
  ini.ReadSections(&sections);
  EXPECT_EQ(Lines(sections), (V{"one", "two"}));
}

}  // namespace
