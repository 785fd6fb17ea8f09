// Copies from a table on one connection into a table on another, in both
// directions: values converted from the sending column's own description
// and length (shorter values after longer ones, a receiving column of
// another type), NULL passed on, row selection, and the sides released so
// that both connections are free afterwards.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "BulkFixture.h"
#include "Thread.h"

namespace {

using bulktest::BulkTest;
using bulktest::Rows;

struct TableCase {
  const char* name;
  TBulkDirection direction;
  unsigned first, last;
  Rows expected;
};

const TableCase kTableCases[] = {
    {"SecondIntoMain", bdIn, 0, 0,
     {{"1", "hello world", "12", "-"}, {"2", "hi", "7", "x"}, {"3", "<null>", "<null>", "yz"}}},
    {"MainIntoSecond", bdOut, 0, 0,
     {{"1", "hello world", "12", "-"}, {"2", "hi", "7", "x"}, {"3", "<null>", "<null>", "yz"}}},
    {"SecondIntoMainReadsPastLastRow", bdIn, 2, 2, {{"2", "hi", "7", "x"}}},
    {"MainIntoSecondStopsAtLastRow", bdOut, 1, 2,
     {{"1", "hello world", "12", "-"}, {"2", "hi", "7", "x"}}},
};

class TableToTable : public BulkTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableToTable, CopiesEachValueFromTheSendingColumnsOwnForm) {
  const TableCase& c = GetParam();
  // The sending table holds text where the receiving one holds an int, and
  // shorter values after longer ones.
  const String sending = "k int, s varchar(20) null, n varchar(5) null, t char(3) null";
  const String receiving = "k int, s varchar(30) null, n int null, t varchar(4) null";
  const bool mainReceives = c.direction == bdIn;
  Table("tmain", mainReceives ? receiving : sending);
  Table("tsecond", mainReceives ? sending : receiving);
  const String from = mainReceives ? "tsecond" : "tmain";
  Run("INSERT INTO " + from + " VALUES (1, 'hello world', '12', NULL) INSERT INTO " + from +
      " VALUES (2, 'hi', '7', 'x') INSERT INTO " + from + " VALUES (3, NULL, NULL, 'yz')");
  auto bulk = NewBulk("tmain", c.direction);
  bulk->SetSrcTarDbName("bdb2");
  bulk->SetSrcTarTableName("tsecond");
  bulk->SetFirstRow(c.first);
  bulk->SetLastRow(c.last);
  int afterCopy = 0;
  bulk->AfterCopy = [&](TObject*) { ++afterCopy; };
  bulk->Execute();
  EXPECT_EQ(afterCopy, 1);
  const String to = mainReceives ? "tmain" : "tsecond";
  EXPECT_EQ(Select("SELECT k, isnull(s, '<null>'), isnull(convert(varchar(9), n), '<null>'), isnull(rtrim(t), '-') "
                   "FROM " + to + " ORDER BY k"),
            c.expected);
  // "hi" went in with its own length, not the tail of the value before.
  if (!c.expected.empty() && c.first <= 2) {
    EXPECT_EQ(Select("SELECT datalength(s) FROM " + to + " WHERE k = 2"), (Rows{{"2"}}));
  }
  // Both connections are free again: a command runs on each.
  Run("SELECT 1", db.get());
  Run("SELECT 1", db2.get());
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + from), (Rows{{"3"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TableToTable, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return String(info.param.name); });

TEST_F(BulkTest, AValueThatDoesNotConvertFailsItsRowInsteadOfRepeatingTheLastOne) {
  Table("conv_from", "k int, n varchar(5) null");
  Table("conv_to", "k int, n int null");
  Run("INSERT INTO conv_from VALUES (1, '5') INSERT INTO conv_from VALUES (2, 'abc')", db2.get());
  auto bulk = NewBulk("conv_to", bdIn);
  bulk->SetSrcTarDbName("bdb2");
  bulk->SetSrcTarTableName("conv_from");
  bulk->SetBatchSize(1);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { bulk->Execute(); }), "blk_rowxfer Failed");
  // Row 1 was committed in its batch; row 2 was not sent as a copy of row 1.
  EXPECT_EQ(Select("SELECT k, n FROM conv_to"), (Rows{{"1", "5"}}));
  Run("SELECT 1", db2.get());
}

}  // namespace

namespace {

// Peak resident memory of this process so far, in kilobytes.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Text and image values longer than the connections' TextSize go whole in
// every direction, file to table, table to file and table to table, byte
// for byte; and memory follows the values, not TextSize: with the largest
// TextSize a copy of a 100 kB value takes about that much more.
TEST_F(BulkTest, TextAndImageValuesLongerThanTextSizeGoWholeEveryWay) {
  String text(100000, 'x');
  for (std::size_t n = 0; n < text.size(); ++n) text[n] = static_cast<char>('a' + n % 26);
  String hex;
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t n = 0; n < 48001; ++n) {
    const auto byte = static_cast<unsigned char>(n * 7 % 256);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  const String file = "1\t" + text + "\t" + hex + "\r\n2\t\t\r\n";
  const char* columns = "k int, t text null, i image null";
  Table("longs", columns);
  Table("longs2", columns);
  struct Case {
    int textSize;
    bool background;
  } cases[] = {{32768, false}, {2147483647, false}, {2147483647, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textSize << (c.background ? " background" : ""));
    const int textSize = c.textSize;
    // Runs a copy on the calling thread or on its worker, to its end.
    auto copy = [&](TCTLibBulk& bulk) {
      bulk.SetBackground(c.background);
      const String failure = FailureOf<ECTLibException>([&] { bulk.Execute(); });
      if (c.background) {
        EXPECT_TRUE(ServeSynchronizeUntil([&bulk] { return !bulk.Busy(); }, 60000));
      }
      return failure;
    };
    db->SetTextSize(textSize);
    db2->SetTextSize(textSize);
    Run("DELETE longs");
    Run("DELETE longs2", db2.get());
    const long before = PeakKilobytes();

    auto in = NewBulk("longs", bdIn);
    in->SetDataFile(WriteFile("long.txt", file));
    EXPECT_EQ(copy(*in), NoFailure);
    EXPECT_EQ(Select("SELECT datalength(t), datalength(i) FROM longs WHERE k = 1"), (Rows{{"100000", "48001"}}));

    auto out = NewBulk("longs", bdOut);
    out->SetDataFile(FilePath("back.txt"));
    EXPECT_EQ(copy(*out), NoFailure);
    EXPECT_TRUE(ReadFile("back.txt") == file) << ReadFile("back.txt").size();

    // Table to table, into the second table and back into the first.
    auto across = NewBulk("longs", bdOut);
    across->SetSrcTarDbName("bdb2");
    across->SetSrcTarTableName("longs2");
    EXPECT_EQ(copy(*across), NoFailure);
    Run("DELETE longs");
    auto home = NewBulk("longs", bdIn);
    home->SetSrcTarDbName("bdb2");
    home->SetSrcTarTableName("longs2");
    EXPECT_EQ(copy(*home), NoFailure);
    auto again = NewBulk("longs", bdOut);
    again->SetDataFile(FilePath("again.txt"));
    copy(*again);
    EXPECT_TRUE(ReadFile("again.txt") == file) << ReadFile("again.txt").size();

    // Nothing near the text size was held: a few copies of the values.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
