// The shared declarations: the SQL-file reader, the message-number parts and
// the short names. The connection lookup is tested with the connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CTlib_Components.h"
#include "Libcs.h"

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
