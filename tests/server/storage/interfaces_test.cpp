// The interfaces-file reader: a table of file texts and the entry each
// server name must resolve to, then reading from disk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include "TempDir.h"
#include "storage/Interfaces.h"

using namespace server::storage;

namespace {

struct ResolveCase {
  const char* Title;
  std::string Text;
  const char* Server;
  InterfacesLookup Kind;
  const char* Expected = "";  // data directory, or protocol|address
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c) { return out << c.Title; }

class InterfacesResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(InterfacesResolve, ResolvesTheNamedServer) {
  const ResolveCase& c = GetParam();
  const InterfacesEntry entry = InterfacesFile::Parse(c.Text).Resolve(c.Server);
  EXPECT_EQ(entry.Kind, c.Kind);
  switch (c.Kind) {
    case InterfacesLookup::Embedded:
      EXPECT_EQ(entry.DataDirectory, c.Expected);
      break;
    case InterfacesLookup::Network:
      EXPECT_EQ(entry.Protocol + "|" + entry.Address, c.Expected);
      break;
    default:
      EXPECT_EQ(entry.DataDirectory, "");
  }
}

const ResolveCase ResolveCases[] = {
    {"embedded entry", "[PUBS]\nquery=EMBEDDED,/srv/pubs\n", "PUBS", InterfacesLookup::Embedded, "/srv/pubs"},
    {"section name without regard to case", "[Pubs]\nquery=EMBEDDED,/srv/pubs\n", "pUBS",
     InterfacesLookup::Embedded, "/srv/pubs"},
    {"spaces and key case", "  [ PUBS ]  \n\t QUERY =  embedded , /srv/pubs  \n", "PUBS",
     InterfacesLookup::Embedded, "/srv/pubs"},
    {"network entry", "[NET]\nmaster=NLWNSCK,host,5000\nquery=NLWNSCK,host,5000\n", "NET",
     InterfacesLookup::Network, "NLWNSCK|host,5000"},
    {"named-pipe entry", "[PIPE]\nquery=NLMSNMP,\\\\host\\pipe\\sql\\query\n", "PIPE", InterfacesLookup::Network,
     "NLMSNMP|\\\\host\\pipe\\sql\\query"},
    {"byte order mark before the first section", "\xEF\xBB\xBF[PUBS]\nquery=EMBEDDED,/srv/pubs\n", "PUBS",
     InterfacesLookup::Embedded, "/srv/pubs"},
    {"byte order mark later is text", "[A]\n\xEF\xBB\xBF[PUBS]\nquery=EMBEDDED,/srv/pubs\n", "PUBS",
     InterfacesLookup::NotFound},
    {"missing section", "[PUBS]\nquery=EMBEDDED,/srv/pubs\n", "OTHER", InterfacesLookup::NotFound},
    {"empty file", "", "PUBS", InterfacesLookup::NotFound},
    {"CR LF line ends", "[A]\r\nquery=EMBEDDED,/a\r\n[B]\r\nquery=EMBEDDED,/b\r\n", "B",
     InterfacesLookup::Embedded, "/b"},
    {"lone CR line ends", "[A]\rquery=EMBEDDED,/a\r[B]\rquery=EMBEDDED,/b", "B", InterfacesLookup::Embedded,
     "/b"},
    {"comment lines", "; servers\n# more\n[A]\n; query=EMBEDDED,/wrong\n#query=EMBEDDED,/wrong\nquery=EMBEDDED,/right\n",
     "A", InterfacesLookup::Embedded, "/right"},
    {"malformed lines are skipped", "[A]\ngarbage line\n=novalue\n]\nquery=EMBEDDED,/a\n", "A",
     InterfacesLookup::Embedded, "/a"},
    {"malformed header ends the section before", "[A]\nquery=EMBEDDED,/a\n[B\nquery=EMBEDDED,/b\n", "B",
     InterfacesLookup::NotFound},
    {"keys after a malformed header stay out of the section before",
     "[A]\nmaster=EMBEDDED,/a\n[B\nquery=EMBEDDED,/b\n", "A", InterfacesLookup::NoQueryLine},
    {"empty section name", "[]\nquery=EMBEDDED,/a\n", "", InterfacesLookup::NotFound},
    {"section without query line", "[A]\nmaster=EMBEDDED,/a\n", "A", InterfacesLookup::NoQueryLine},
    {"query without data directory", "[A]\nquery=EMBEDDED\n", "A", InterfacesLookup::NoQueryLine},
    {"query with blank data directory", "[A]\nquery=EMBEDDED,   \n", "A", InterfacesLookup::NoQueryLine},
    {"query without protocol", "[A]\nquery=,/a\n", "A", InterfacesLookup::NoQueryLine},
    {"backslashes in the data directory", "[A]\nquery=EMBEDDED,\\srv\\pubs\n", "A", InterfacesLookup::Embedded,
     "/srv/pubs"},
    {"comma inside the data directory", "[A]\nquery=EMBEDDED,/srv/a,b\n", "A", InterfacesLookup::Embedded,
     "/srv/a,b"},
    {"first of two sections counts", "[A]\nquery=EMBEDDED,/first\n[a]\nquery=EMBEDDED,/second\n", "A",
     InterfacesLookup::Embedded, "/first"},
    {"first of two query lines counts", "[A]\nquery=EMBEDDED,/first\nQuery=EMBEDDED,/second\n", "A",
     InterfacesLookup::Embedded, "/first"},
    {"keys before any section belong to none", "query=EMBEDDED,/x\n[A]\n", "A", InterfacesLookup::NoQueryLine},
    {"binary garbage", std::string("\0\xff[\x01\n=\n[\n\xc3", 10), "A", InterfacesLookup::NotFound},
};

INSTANTIATE_TEST_SUITE_P(Cases, InterfacesResolve, ::testing::ValuesIn(ResolveCases));

TEST(InterfacesFile, ZeroByteInsideAValueIsKeptAsRead) {
  // A path holding a zero byte cannot be opened; it must come back whole so
  // that opening fails instead of reaching a shorter path.
  const auto entry = InterfacesFile::Parse(std::string("[A]\nquery=EMBEDDED,/a\0b\n", 24)).Resolve("A");
  EXPECT_EQ(entry.DataDirectory, std::string("/a\0b", 4));
}

TEST(InterfacesFile, SectionNamesInFileOrderEachOnce) {
  const auto file = InterfacesFile::Parse("[ZED]\n[alpha]\n[Zed]\n[bad\n[MID]\n");
  EXPECT_EQ(file.SectionNames(), (std::vector<String>{"ZED", "alpha", "MID"}));
}

TEST(InterfacesFile, MissingFileIsReportedAsSuch) {
  TempDir dir;
  const auto file = InterfacesFile::Load(dir / "none.ini");
  EXPECT_FALSE(file.Loaded());
  EXPECT_TRUE(file.SectionNames().empty());
  EXPECT_EQ(ResolveServer(dir / "none.ini", "PUBS").Kind, InterfacesLookup::FileMissing);
}

// What is not a regular file of a sensible size is refused as a file that
// cannot be opened, without reading it or waiting for a writer.
struct RefusedFileCase {
  const char* Name;
  std::function<std::string(const TempDir&)> Make;  // gives the path
};

class RefusedInterfacesFile : public ::testing::TestWithParam<RefusedFileCase> {};

TEST_P(RefusedInterfacesFile, ReadsAsAMissingFile) {
  TempDir dir;
  const std::string path = GetParam().Make(dir);
  const auto file = InterfacesFile::Load(path);
  EXPECT_FALSE(file.Loaded());
  EXPECT_EQ(ResolveServer(path, "PUBS").Kind, InterfacesLookup::FileMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedInterfacesFile,
    ::testing::Values(
        RefusedFileCase{"EndlessDevice", [](const TempDir&) { return std::string("/dev/zero"); }},
        RefusedFileCase{"Fifo",
                        [](const TempDir& d) {
                          const std::string p = d / "fifo";
                          EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                          return p;
                        }},
        RefusedFileCase{"Directory",
                        [](const TempDir& d) {
                          std::filesystem::create_directory(d / "dir");
                          return d / "dir";
                        }},
        RefusedFileCase{"LargerThanTheLimit",
                        [](const TempDir& d) {
                          const std::string p = d / "big.ini";
                          WriteWholeFile(p, "[PUBS]\nquery=EMBEDDED,/srv/pubs\n");
                          std::filesystem::resize_file(p, InterfacesFile::MaxFileSize + 1);
                          return p;
                        }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file at the limit is read; a hundred thousand sections keep the first
// of each name and find the last one.
TEST(InterfacesFile, ManySectionsKeepTheFirstOfEachName) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "[S" + std::to_string(i) + "]\nquery=EMBEDDED,/first/" + std::to_string(i) + "\n";
  text += "[s99999]\nquery=EMBEDDED,/second\n";
  const auto file = InterfacesFile::Parse(text);
  EXPECT_EQ(file.SectionNames().size(), 100000u);
  EXPECT_EQ(file.Resolve("S99999").DataDirectory, "/first/99999");
  TempDir dir;
  WriteWholeFile(dir / "at-limit.ini", "[PUBS]\nquery=EMBEDDED,/srv/pubs\n");
  std::filesystem::resize_file(dir / "at-limit.ini", InterfacesFile::MaxFileSize);
  EXPECT_EQ(ResolveServer(dir / "at-limit.ini", "PUBS").DataDirectory, "/srv/pubs");
}

TEST(InterfacesFile, BackslashesInTheFileNameAreSeparators) {
  TempDir dir;
  std::filesystem::create_directories(dir / "INI");
  WriteWholeFile(dir / "INI/SQL.INI", "[PUBS]\r\nquery=EMBEDDED,/srv/pubs\r\n");
  const auto entry = ResolveServer(dir.Path() + "\\INI\\SQL.INI", "pubs");
  EXPECT_EQ(entry.Kind, InterfacesLookup::Embedded);
  EXPECT_EQ(entry.ServerName, "PUBS");
  EXPECT_EQ(entry.DataDirectory, "/srv/pubs");
}

TEST(InterfacesFile, DefaultFileNameFollowsSybase) {
  const char* saved = std::getenv("SYBASE");
  const std::string keep = saved ? saved : "";
  ::setenv("SYBASE", "/opt/sybase", 1);
  EXPECT_EQ(DefaultInterfacesFileName(), "/opt/sybase\\INI\\SQL.INI");
  ::unsetenv("SYBASE");
  EXPECT_EQ(DefaultInterfacesFileName(), "\\INI\\SQL.INI");
  if (saved) ::setenv("SYBASE", keep.c_str(), 1);
}

TEST(InterfacesFile, QueryLineReadsBack) {
  const String line = EmbeddedQueryLine("/home/u/servers/pubs");
  EXPECT_EQ(line, "query=EMBEDDED,/home/u/servers/pubs");
  const auto entry = InterfacesFile::Parse("[PUBS]\n" + line + "\n").Resolve("PUBS");
  EXPECT_EQ(entry.Kind, InterfacesLookup::Embedded);
  EXPECT_EQ(entry.DataDirectory, "/home/u/servers/pubs");
}

TEST(InterfacesFile, RandomBytesNeverBreakTheReader) {
  std::mt19937 random(12345);
  const std::string alphabet = "[]=;#,\r\n \tqueryEMBEDDED/\\\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const auto file = InterfacesFile::Parse(text);
    for (const String& name : file.SectionNames()) {
      const auto entry = file.Resolve(name);
      EXPECT_NE(entry.Kind, InterfacesLookup::NotFound) << "a listed section must resolve";
      EXPECT_NE(entry.Kind, InterfacesLookup::FileMissing);
    }
  }
}

}  // namespace
