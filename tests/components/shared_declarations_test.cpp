// The shared declarations: connection lookup by component name and its
// check, the registries, the SQL-file reader and the message-number parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CTLib_DbCheck.h"
#include "CTlib_Components.h"
#include "Component.h"
#include "Libcs.h"

namespace {

// Stands in for a connection: enters DatabaseList when named, leaves it when
// destroyed, as connections do.
class TTestDatabase : public TComponent {
 public:
  using TComponent::TComponent;
  ~TTestDatabase() override { DatabaseList().Leave(this); }
  void SetName(const String& NewName) override {
    TComponent::SetName(NewName);
    DatabaseList().Enter(this);
  }
};

String DatabaseErrorOf(const String& name) {
  try {
    CheckDbName(name);
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(FindDatabase, ExactNameInRegistryOrder) {
  TComponent form(nullptr);
  auto* first = new TTestDatabase(&form);
  first->SetName("DB");
  auto* second = new TTestDatabase(&form);
  second->SetName("db2");

  EXPECT_EQ(FindDatabase("DB"), first);
  EXPECT_EQ(FindDatabase("db"), nullptr);  // case counts
  EXPECT_EQ(FindDatabase("db2"), second);
  EXPECT_EQ(FindDatabase(" DB"), nullptr);

  // A rename keeps the single entry and the lookup follows the new name.
  first->SetName("Main");
  EXPECT_EQ(DatabaseList().Count(), 2);
  EXPECT_EQ(FindDatabase("Main"), first);
  EXPECT_EQ(FindDatabase("DB"), nullptr);

  delete second;
  EXPECT_EQ(FindDatabase("db2"), nullptr);
  EXPECT_EQ(DatabaseList().Count(), 1);
}

TEST(FindDatabase, NameIsCutToThirtyCharacters) {
  TTestDatabase db(nullptr);
  const String name30(30, 'a');
  db.SetName(name30);
  EXPECT_EQ(FindDatabase(name30 + "bcd"), &db);
}

TEST(CheckDbName, Failures) {
  TTestDatabase db(nullptr);
  db.SetName("DB");
  EXPECT_EQ(DatabaseErrorOf(""), "DBName not specified");
  EXPECT_EQ(DatabaseErrorOf("   "), "DBName not specified");
  EXPECT_EQ(DatabaseErrorOf("db2"), "Could not find CTLibDatabase component named db2");
  EXPECT_EQ(DatabaseErrorOf(" DB"), "Could not find CTLibDatabase component named  DB");
  EXPECT_EQ(DatabaseErrorOf("DB"), "(no error)");
}

class ReadSqlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("readsql-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  String Write(const char* name, const String& bytes) {
    auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir;
};

TEST_F(ReadSqlFileTest, EachLinePrecededByABlank) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"go", " go"},
      {"SELECT 1\r\ngo\r\n", " SELECT 1 go"},
      {"SELECT 1\ngo", " SELECT 1 go"},
      {"SELECT 1\rgo\r", " SELECT 1 go"},
      {"  indented  \r\n\r\nnext", "   indented    next"},  // not trimmed; an empty line adds a blank
      {"caf\xc3\xa9\n", " caf\xc3\xa9"},
  };
  int n = 0;
  for (const auto& c : cases) {
    String path = Write(("case" + std::to_string(n++)).c_str(), c.bytes);
    String text = "stale";
    ReadSqlFile(path, text);
    EXPECT_EQ(text, c.text) << "file: " << ::testing::PrintToString(String(c.bytes));
  }
}

TEST_F(ReadSqlFileTest, MissingFileRaisesInOutErrorAndGivesNoText) {
  String text = "stale";
  EXPECT_THROW(ReadSqlFile((dir / "missing.sql").string(), text), EInOutError);
  EXPECT_EQ(text, "");
}

TEST(MessageNumber, OriginAndNumberBits) {
  const CS_INT number = (4 << 24) | (3 << 16) | (2 << 8) | 1;
  EXPECT_EQ(CS_NUMBER(number), 1);
  EXPECT_EQ(CS_ORIGIN(number), 3);
  EXPECT_EQ(CS_SEVERITY(number), 2);
  EXPECT_EQ(CS_LAYER(number), 4);
}

TEST(ShortNames, CTObjectnameAndAboutString) {
  CTObjectname name = String(35, 'n');
  EXPECT_EQ(name.size(), 30u);
  AboutString about = "Version 1.0 of the component set";
  EXPECT_EQ(about.str(), "Version 1.0 of the c");
}

}  // namespace
