// The shared declarations: the SQL-file reader, the message-number parts,
// the short names, the text of library buffers, the names of the message
// settings and the table of rows by class. The connection lookup is tested
// with the connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CTLibErrorHandling.h"
#include "CTlib_Components.h"
#include "Libcs.h"
#include "Published.h"

namespace {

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

TEST_F(ReadSqlFileTest, EachLineEndsWithCrLf) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"go", "go\r\n"},
      {"SELECT 1\r\ngo\r\n", "SELECT 1\r\ngo\r\n"},
      {"SELECT 1\ngo", "SELECT 1\r\ngo\r\n"},
      {"SELECT 1\rgo\r", "SELECT 1\r\ngo\r\n"},
      {"-- note\nSELECT 2", "-- note\r\nSELECT 2\r\n"},  // a comment ends with its line
      {"  indented  \r\n\r\nnext", "  indented  \r\n\r\nnext\r\n"},  // not trimmed; empty lines kept
      {"caf\xc3\xa9\n", "caf\xc3\xa9\r\n"},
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

TEST(BufferText, EndsAtTheFirstZeroOrTheLimit) {
  const char buffer[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(BufferText(buffer, sizeof buffer), "ab");
  const char full[4] = {'w', 'x', 'y', 'z'};  // no zero byte at all
  EXPECT_EQ(BufferText(full, sizeof full), "wxyz");
  EXPECT_EQ(BufferText(full, 2), "wx");
  EXPECT_EQ(FieldText(full), "wxyz");
  EXPECT_EQ(FieldText(buffer), "ab");
}

TEST(MessageSettingNames, AreRegisteredOnceInDeclarationOrder) {
  EXPECT_EQ(EnumIdents<TMsgDialog>(),
            (std::vector<std::pair<String, TMsgDialog>>{{"mdEnhMsg", mdEnhMsg}, {"mdEnhErr", mdEnhErr}}));
  EXPECT_EQ(EnumIdents<TShowDbMessage>(),
            (std::vector<std::pair<String, TShowDbMessage>>{{"smDbMsg", smDbMsg}, {"smDbErr", smDbErr}}));
}

class TRowsProbe : public TObject {};

// A class enters its row once; a second entry (refused by an assertion in
// a debug build) never replaces the row that readers may hold.
TEST(ClassRows, TheFirstEntryOfAClassStays) {
  TClassRows<String> rows;
  TRowsProbe probe;
  EXPECT_EQ(rows.Find(&probe), nullptr);
  rows.Enter(typeid(TRowsProbe), "first");
  const String* row = rows.Find(&probe);
  ASSERT_NE(row, nullptr);
  EXPECT_DEBUG_DEATH(rows.Enter(typeid(TRowsProbe), "second"), "once");
  EXPECT_EQ(rows.Find(&probe), row);
  EXPECT_EQ(*row, "first");
}

}  // namespace
