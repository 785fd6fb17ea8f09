// Copies between a table and a data file on the calling thread: reading
// the file (formats, separators, line ends, byte 26, empty lines, field
// counts), writing it, row selection and batches with their events, every
// datatype and NULL there and back, and the replacing of the written file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "BulkFixture.h"
#include "FormReader.h"
#include "Published.h"
#include "DateUtils.h"
#include "SysUtils.h"

namespace {

using bulktest::BulkTest;
using bulktest::Rows;

// ---- Reading the data file ----------------------------------------------------

struct ReadCase {
  // One case of reading a data file: how the component is set up, the table's columns, the file's
  // bytes, the rows expected afterwards and the expected failure text.
  const char* name;
  TFormat format;
  const char* terminator;
  const char* columns;
  std::string file;
  Rows expected;
  // An empty text means the copy must succeed; a non-empty one is the exact ECTLibException
  // message.
  const char* failure;
};

// The column lists of the cases; SELECT shows a NULL as "<null>".
constexpr const char* kIntText = "a int, b varchar(9) null";
constexpr const char* kOneText = "b varchar(9) null";
constexpr const char* kTwoTexts = "a varchar(9) null, b varchar(9) null";
constexpr const char* kThreeTexts = "a varchar(9) null, b varchar(9) null, c varchar(9) null";

// Chooses the select list for a case's columns, with every text column wrapped in isnull so that
// NULL shows as "<null>". Any list starting with "a int" takes the first branch, so "a int, b
// varchar(3) null" is shown like kIntText; a list matching none of the tests gets the three-column
// list.
String ShownColumns(const String& columns) {
  if (columns.rfind("a int", 0) == 0) return "a, isnull(b, '<null>')";
  if (columns == kOneText) return "isnull(b, '<null>')";
  if (columns == kTwoTexts) return "isnull(a, '<null>'), isnull(b, '<null>')";
  return "isnull(a, '<null>'), isnull(b, '<null>'), isnull(c, '<null>')";
}

const ReadCase kReadCases[] = {
    {"TabAndCrLf", bcCharacter, "", kIntText, "1\tx\r\n2\ty\r\n", {{"1", "x"}, {"2", "y"}}, ""},
    // An LF not after a CR is text: a file of LF ends is one line.
    {"LfOnlyIsOneLine", bcCharacter, "", kIntText, "1\tx\n2\ty\n", {},
     "Number of columns in target and source table does not match"},
    {"LoneLfInAValue", bcCharacter, "", kTwoTexts, "x\ny\tz\r\nw\t\n\r\n",
     {{"w", "\n"}, {"x\ny", "z"}}, ""},
    {"LoneLfInTheOnlyColumn", bcCharacter, "", kOneText, "a\nb\r\n\nc\r", {{"\nc"}, {"a\nb"}}, ""},
    {"CrAloneAndNoLastEnd", bcCharacter, "", kIntText, "1\tx\r2\ty", {{"1", "x"}, {"2", "y"}}, ""},
    {"EmptyLinesSkipped", bcCharacter, "", kIntText, "\r\n1\tx\r\n\r\n\r2\ty\r\n\r\n",
     {{"1", "x"}, {"2", "y"}}, ""},
    {"Byte26EndsTheData", bcCharacter, "", kIntText, "1\tx\r\n\x1a"
                                                                     "2\ty\r\n",
     {{"1", "x"}}, ""},
    {"Byte26MidLine", bcCharacter, "", kIntText, "1\tx\r\n2\ty\x1a"
                                                                  "zz\r\n3\tq\r\n",
     {{"1", "x"}, {"2", "y"}}, ""},
    {"TwoCharacterTerminator", bcNone, ";;", kIntText, "1;;x\r\n2;;y;z\r\n",
     {{"1", "x"}, {"2", "y;z"}}, ""},
    {"EmptyTerminatorIsOneField", bcNone, "", kOneText, "x\ty\r\n", {{"x\ty"}}, ""},
    {"NativeLineIsOneField", bcNative, "", kOneText, "abc\r\ndef", {{"abc"}, {"def"}}, ""},
    {"EmptyMiddleField", bcCharacter, "", kThreeTexts, "a\t\tc\r\n",
     {{"a", "<null>", "c"}}, ""},
    {"TrailingTabAddsAField", bcCharacter, "", kTwoTexts, "x\t\r\n",
     {{"x", "<null>"}}, ""},
    {"TooManyFields", bcCharacter, "", kIntText, "1\tx\ty\r\n", {},
     "Number of columns in target and source table does not match"},
    {"TooFewFields", bcCharacter, "", kIntText, "1\tx\r\n2\r\n", {},
     "Number of columns in target and source table does not match"},
    {"FieldLongerThanItsColumnIsCut", bcCharacter, "", "a int, b varchar(3) null", "1\tabcdef\r\n", {{"1", "abc"}},
     ""},
};

class ReadDataFile : public BulkTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDataFile, FillsTheTableAsTheFileSays) {
  const ReadCase& c = GetParam();
  Table("rd", c.columns);
  auto bulk = NewBulk("rd", bdIn);
  bulk->SetFormat(c.format);
  bulk->SetFieldTerminator(c.terminator);
  bulk->SetDataFile(WriteFile("in.txt", c.file));
  // An empty expected text stands for NoFailure, otherwise the exact message must be raised.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { bulk->Execute(); }), *c.failure ? c.failure : NoFailure);
  // ORDER BY 1 makes the comparison independent of the order of lines in the file.
  EXPECT_EQ(Select("SELECT " + ShownColumns(c.columns) + " FROM rd ORDER BY 1"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDataFile, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return String(info.param.name); });

// ---- Writing the data file ----------------------------------------------------

struct WriteCase {
  const char* name;
  TFormat format;
  const char* terminator;
  std::string expected;
};

// With bcNone and an empty terminator the fields are joined with nothing between them: 1 and "a"
// become "1a".
const WriteCase kWriteCases[] = {
    {"Character", bcCharacter, "", "1\ta\r\n2\tb\r\n"},
    {"NoneWithSemicolon", bcNone, ";", "1;a\r\n2;b\r\n"},
    {"NoneWithTwoCharacters", bcNone, "::", "1::a\r\n2::b\r\n"},
    {"NoneWithNothing", bcNone, "", "1a\r\n2b\r\n"},
    // Each buffer up to its first zero byte: an int 1 is the byte 1.
    {"NativeRawBuffers", bcNative, "", "\x01" "a\x02" "b"},
};

class WriteDataFile : public BulkTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteDataFile, WritesTheRowsInTheFormat) {
  const WriteCase& c = GetParam();
  Table("wr", "a int, b varchar(9)");
  Run("INSERT INTO wr VALUES (1, 'a') INSERT INTO wr VALUES (2, 'b')");
  auto bulk = NewBulk("wr", bdOut);
  bulk->SetFormat(c.format);
  bulk->SetFieldTerminator(c.terminator);
  bulk->SetDataFile(FilePath("out.txt"));
  bulk->Execute();
  EXPECT_EQ(ReadFile("out.txt"), c.expected);
  EXPECT_EQ(bulk->RowsCopied(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteDataFile, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return String(info.param.name); });

// ---- Rows, batches and events -------------------------------------------------

struct RangeCase {
  const char* name;
  // 0 for first or last means no bound and 0 for batch means no batches; copied holds the rows
  // expected in the table.
  unsigned first, last, batch;
  Rows copied;
  // Events in order: "copy" marks the start, B and A carry RowsCopied before and after each row,
  // batch the count when a batch is committed, and end the final count.
  std::vector<String> events;
};

const RangeCase kRangeCases[] = {
    {"BatchOfTwoOverFive",
     0,
     0,
     2,
     {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}},
     {"copy", "B0", "A1", "B1", "batch2", "A2", "B2", "A3", "B3", "batch4", "A4", "B4", "A5", "end5"}},
    {"FirstRowThree", 3, 0, 0, {{"3"}, {"4"}, {"5"}}, {"copy", "B0", "A1", "B1", "A2", "B2", "A3", "end3"}},
    {"LastRowTwo", 0, 2, 0, {{"1"}, {"2"}}, {"copy", "B0", "A1", "B1", "A2", "end2"}},
    {"FirstAfterLast", 4, 2, 0, {}, {"copy", "end0"}},
    {"TwoToFour", 2, 4, 0, {{"2"}, {"3"}, {"4"}}, {"copy", "B0", "A1", "B1", "A2", "B2", "A3", "end3"}},
};

class RowRange : public BulkTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RowRange, CopiesTheRowsInRangeWithTheirEvents) {
  const RangeCase& c = GetParam();
  Table("rg", "a int");
  auto bulk = NewBulk("rg", bdIn);
  // The empty second line is skipped and not numbered, so the file's five data rows are 1 to 5.
  bulk->SetDataFile(WriteFile("five.txt", "1\r\n\r\n2\r\n3\r\n4\r\n5\r\n"));
  bulk->SetFirstRow(c.first);
  bulk->SetLastRow(c.last);
  bulk->SetBatchSize(c.batch);
  std::vector<String> events{"copy"};
  TCTLibBulk* b = bulk.get();
  bulk->BeforeRow = [&](TObject* s) {
    // The sender handed to the event must be the component itself.
    EXPECT_EQ(s, b);
    events.push_back("B" + IntToStr(b->RowsCopied()));
  };
  bulk->AfterRow = [&](TObject*) { events.push_back("A" + IntToStr(b->RowsCopied())); };
  bulk->OnBatch = [&](TObject*) {
    events.push_back("batch" + IntToStr(b->RowsCopied()));
    // The batch is committed when OnBatch fires: another connection sees it.
    TCTLibQuery count(nullptr);
    count.SetDbName("bdb2");
    count.SetSql("SELECT COUNT(*) FROM rg");
    count.Execute();
    ASSERT_TRUE(count.FetchNext());
    EXPECT_EQ(count.GetValue(1), IntToStr(b->RowsCopied()));
    // Reads the rest of the result so that the query is finished before the copy goes on.
    while (count.FetchNext()) {
    }
  };
  bulk->AfterCopy = [&](TObject*) { events.push_back("end" + IntToStr(b->RowsCopied())); };
  bulk->Execute();
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(Select("SELECT a FROM rg ORDER BY a"), c.copied);

  // The same range out of the table into a file.
  Run("DELETE FROM rg");
  Run("INSERT INTO rg VALUES (1) INSERT INTO rg VALUES (2) INSERT INTO rg VALUES (3) INSERT INTO rg VALUES (4) "
      "INSERT INTO rg VALUES (5)");
  auto out = NewBulk("rg", bdOut);
  out->SetDataFile(FilePath("range.txt"));
  out->SetFirstRow(c.first);
  out->SetLastRow(c.last);
  out->Execute();
  String expected;
  // The expected file is the rows in range, each followed by CR LF.
  for (const auto& row : c.copied) expected += row[0] + "\r\n";
  EXPECT_EQ(ReadFile("range.txt"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowRange, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return String(info.param.name); });

TEST_F(BulkTest, LastRowStillChecksTheFieldsOfTheLineAfterIt) {
  Table("lr", "a int, b int");
  auto bulk = NewBulk("lr", bdIn);
  bulk->SetLastRow(2);
  bulk->SetDataFile(WriteFile("bad3.txt", "1\t1\r\n2\t2\r\n3\r\n4\t4\r\n"));
  bool afterCopy = false;
  bulk->AfterCopy = [&](TObject*) { afterCopy = true; };
  EXPECT_EQ(FailureOf<ECTLibException>([&] { bulk->Execute(); }),
            "Number of columns in target and source table does not match");
  EXPECT_FALSE(afterCopy);
  // The open batch was abandoned, and the connection is free again.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM lr"), (Rows{{"0"}}));
}

// A copy out writes a value's LF unchanged; reading it back, the LF stays
// in the value, so each row comes back as one row.
TEST_F(BulkTest, ValuesHoldingLfComeBackAsTheRowsThatWentOut) {
  struct Case {
    const char* table;
    const char* columns;
    const char* rows;
  } cases[] = {
      {"lf1", "v varchar(20)", "INSERT INTO lf1 VALUES ('one\ntwo') INSERT INTO lf1 VALUES ('\nlead')"},
      {"lf2", "k int, v varchar(20)", "INSERT INTO lf2 VALUES (1, 'one\ntwo') INSERT INTO lf2 VALUES (2, '\nlead')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const String back = String(c.table) + "back";
    Table(c.table, c.columns);
    Table(back, c.columns);
    Run(c.rows);
    auto out = NewBulk(c.table, bdOut);
    out->SetDataFile(FilePath("lf.txt"));
    out->Execute();
    auto in = NewBulk(back, bdIn);
    in->SetDataFile(FilePath("lf.txt"));
    EXPECT_EQ(FailureOf<ECTLibException>([&] { in->Execute(); }), NoFailure);
    // ORDER BY v puts "\nlead" before "one\ntwo", since LF sorts before the letters.
    EXPECT_EQ(Select("SELECT v FROM " + back + " ORDER BY v"), (Rows{{"\nlead"}, {"one\ntwo"}}));
  }
}

// ---- Every datatype, long text and NULL, out and back -------------------------

constexpr const char* kAllTypes =
    "i int null, si smallint null, ti tinyint null, bt bit not null, f float null, r real null, "
    "m money null, sm smallmoney null, n numeric(12,3) null, dt datetime null, sdt smalldatetime null, "
    "c char(6) null, vc varchar(20) null, tx text null, bn binary(3) null, vb varbinary(6) null";

TEST_F(BulkTest, EveryDatatypeLongTextAndNullGoOutAndBackValueByValue) {
  Table("src", kAllTypes);
  Table("dst", kAllTypes);
  // A 5000-byte text checks that a long text value is written and read back whole.
  const String longText(5000, 'x');
  Run("INSERT INTO src VALUES (-7, 300, 200, 1, 1.25e10, 0.5, 12.3456, -3.5, 123456789.125, "
      "'Sep 7 2025 4:32:53:490PM', 'Jan 2 2001 10:15AM', 'ab', 'text with\"quote', '" + longText + "', "
      "0x0a0b0c, 0x01ff)");
  // Only bt is given, so every other column of this row is NULL.
  Run("INSERT INTO src (bt) VALUES (0)");
  // Leading and trailing blanks in the varchar must come back unchanged.
  Run("INSERT INTO src (i, bt, vc) VALUES (3, 1, ' z ')");
  auto out = NewBulk("src", bdOut);
  out->SetDataFile(FilePath("all.txt"));
  out->Execute();
  const String file = ReadFile("all.txt");
  // The NULL row is empty fields; the long text is written whole.
  EXPECT_NE(file.find("\t\t\t0\t\t\t\t\t\t\t\t\t\t\t\t\r\n"), String::npos) << file;
  EXPECT_NE(file.find(longText), String::npos);

  auto in = NewBulk("dst", bdIn);
  in->SetDataFile(FilePath("all.txt"));
  in->Execute();
  // All three rows of the file reach dst.
  EXPECT_EQ(in->RowsCopied(), 3u);
  // Each column is turned into text with NULL shown as "<null>"; datetimes use style 109 so
  // milliseconds are compared, and the text column is compared by its length, -1 for NULL.
  const String every =
      "SELECT isnull(convert(varchar(30), i), '<null>'), isnull(convert(varchar(30), si), '<null>'), "
      "isnull(convert(varchar(30), ti), '<null>'), bt, isnull(convert(varchar(30), f), '<null>'), "
      "isnull(convert(varchar(30), r), '<null>'), isnull(convert(varchar(30), m), '<null>'), "
      "isnull(convert(varchar(30), sm), '<null>'), isnull(convert(varchar(30), n), '<null>'), "
      "isnull(convert(varchar(40), dt, 109), '<null>'), isnull(convert(varchar(40), sdt, 109), '<null>'), "
      "isnull(c, '<null>'), isnull(vc, '<null>'), isnull(datalength(tx), -1), "
      "isnull(convert(varchar(30), bn), '<null>'), isnull(convert(varchar(30), vb), '<null>') FROM ";
  // Ordering by bt then i gives the same row order in both tables, so the two results can be
  // compared row by row.
  const Rows source = Select(every + "src ORDER BY bt, i");
  ASSERT_EQ(source.size(), 3u);
  EXPECT_EQ(Select(every + "dst ORDER BY bt, i"), source);
  // The long text is compared by value as well, not only by its length.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM dst WHERE tx = (SELECT tx FROM src WHERE i = -7)"), (Rows{{"1"}}));
}

TEST_F(BulkTest, EmptyFieldsFollowTheNullConvention) {
  Table("nulls", "k int, nv varchar(9) null, nn varchar(9) not null, ni int null");
  auto bulk = NewBulk("nulls", bdIn);
  // One key followed by three empty fields, one for each remaining column.
  bulk->SetDataFile(WriteFile("n.txt", "1\t\t\t\r\n"));
  bulk->Execute();
  // NULL where the column allows it, an empty value in a character column
  // that does not. (So an empty text in a nullable column, written as an
  // empty field, comes back as NULL: the format has no escapes.)
  EXPECT_EQ(Select("SELECT isnull(nv, '<null>'), isnull(nn, '<null>'), datalength(nn), isnull(ni, -1) FROM nulls"),
            (Rows{{"<null>", "", "0", "-1"}}));

  // An empty field of a column that is neither nullable nor character
  // data refuses its row.
  auto refused = NewBulk("nulls", bdIn);
  // The empty first field is for k, an int that is not nullable, so the row is refused.
  refused->SetDataFile(WriteFile("k.txt", "\tx\ty\t5\r\n"));
  EXPECT_EQ(FailureOf<ECTLibException>([&] { refused->Execute(); }), "blk_rowxfer Failed");
  // Only the row from the first copy remains.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM nulls"), (Rows{{"1"}}));
}

TEST_F(BulkTest, IdentityAndTimestampColumnsKeepTheServersValues) {
  Table("ident", "id int identity, v varchar(9), ts timestamp");
  auto bulk = NewBulk("ident", bdIn);
  // The file carries its own identity and timestamp values: 99, 98 and a timestamp.
  bulk->SetDataFile(WriteFile("id.txt", "99\tx\t0102030405060708\r\n98\ty\t\r\n"));
  bulk->Execute();
  // The server numbers the identity 1 and 2 in file order, ignoring 99 and 98.
  EXPECT_EQ(Select("SELECT id, v FROM ident ORDER BY id"), (Rows{{"1", "x"}, {"2", "y"}}));
  // No row keeps the timestamp given in the file.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM ident WHERE ts = 0x0102030405060708"), (Rows{{"0"}}));
}

TEST_F(BulkTest, KerratDateFormatWritesHostDatesAndKeepsNullEmpty) {
  Table("dates", "k int, d datetime null");
  Run("INSERT INTO dates VALUES (1, 'Mar 4 2024 1:02:03:990PM') INSERT INTO dates VALUES (2, 'Mar 5 2024') "
      "INSERT INTO dates VALUES (3, NULL)");
  auto bulk = NewBulk("dates", bdOut);
  bulk->SetKerratDtFmt(true);
  bulk->SetDataFile(FilePath("d.txt"));
  bulk->Execute();
  // The expected first date has 0 milliseconds: the 990 ms stored in the table do not appear in
  // the file written this way.
  const TDateTime first = EncodeDate(2024, 3, 4) + EncodeTime(13, 2, 3, 0);
  // The date without a time is expected exactly as DateTimeToStr gives a bare date, and the NULL
  // stays an empty field.
  EXPECT_EQ(ReadFile("d.txt"), "1\t" + DateTimeToStr(first) + "\r\n2\t" + DateTimeToStr(EncodeDate(2024, 3, 5)) +
                                   "\r\n3\t\r\n");
}

// Under the C locale (short dates "%m/%d/%y") the dates of the whole
// datetime range keep their century: written with four-digit years, they
// read back as the same dates.
TEST_F(BulkTest, KerratDatesKeepTheirCenturyUnderTheCLocale) {
  // The global format settings are saved, switched to C-locale patterns with a two-digit year, and
  // restored before the checks.
  const TFormatSettings saved = FormatSettings;
  FormatSettings = FormatSettingsFromPosix("%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM");
  Table("century", "k int, d datetime");
  Table("centuryback", "k int, d datetime");
  Run("INSERT INTO century VALUES (1, 'Jan 1 1753') INSERT INTO century VALUES (2, 'Dec 31 9999 11:59:59PM') "
      "INSERT INTO century VALUES (3, 'Jan 15 2024')");
  auto out = NewBulk("century", bdOut);
  out->SetKerratDtFmt(true);
  out->SetDataFile(FilePath("c.txt"));
  out->Execute();
  const String file = ReadFile("c.txt");
  auto in = NewBulk("centuryback", bdIn);
  in->SetDataFile(FilePath("c.txt"));
  in->Execute();
  FormatSettings = saved;
  // Years are still written with four digits, the 11:59:59PM value is written as 23:59:59 by the
  // %H time pattern, and midnight dates carry no time.
  EXPECT_EQ(file, "1\t01/01/1753\r\n2\t12/31/9999 23:59:59\r\n3\t01/15/2024\r\n");
  const String shown = "SELECT k, convert(varchar(30), d, 109) FROM ";
  // Reading the file back must give the same datetimes, compared through style 109.
  EXPECT_EQ(Select(shown + "centuryback ORDER BY k"), Select(shown + "century ORDER BY k"));
}

// ---- The written file replaces the old one only when complete -----------------

TEST_F(BulkTest, CopyOutReplacesTheOldFileKeepingItsMode) {
  Table("keep", "a int");
  Run("INSERT INTO keep VALUES (5)");
  const String path = WriteFile("keep.txt", "old");
  ::chmod(path.c_str(), 0640);
  auto bulk = NewBulk("keep", bdOut);
  bulk->SetDataFile(path);
  bulk->Execute();
  EXPECT_EQ(ReadFile("keep.txt"), "5\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared, so the file type bits do not matter.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing else is left beside it.
  const auto entries = std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                                     std::filesystem::directory_iterator());
  // The directory of the data file has exactly one entry after the copy.
  EXPECT_EQ(entries, 1);
}

TEST_F(BulkTest, FilesThatCannotBeWrittenOrReadGiveFileAccessError) {
  Table("acc", "a int");
  const String readOnly = WriteFile("ro.txt", "old");
  ::chmod(readOnly.c_str(), 0444);
  std::filesystem::create_directory(FilePath("dir"));
  struct Case {
    TBulkDirection direction;
    String file;
  };
  // Copy out to a read-only file, to a directory and below a missing directory; copy in from a
  // missing file and from a directory: all five must raise "File access error".
  for (const Case& c : {Case{bdOut, readOnly}, Case{bdOut, FilePath("dir")}, Case{bdOut, FilePath("none/x.txt")},
                        Case{bdIn, FilePath("missing.txt")}, Case{bdIn, FilePath("dir")}}) {
    auto bulk = NewBulk("acc", c.direction);
    bulk->SetDataFile(c.file);
    EXPECT_EQ(FailureOf<ECTLibException>([&] { bulk->Execute(); }), "File access error") << c.file;
  }
  // The read-only file keeps its content after the refused copy out.
  EXPECT_EQ(ReadFile("ro.txt"), "old");
  // The connection is free for other work.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM acc"), (Rows{{"0"}}));
}

// ---- Published properties -------------------------------------------------------

TEST_F(BulkTest, AFreshComponentHasTheInitialValuesAndAResourceSetsEveryProperty) {
  TCTLibBulk fresh(nullptr);
  EXPECT_EQ(fresh.Direction(), bdOut);
  EXPECT_EQ(fresh.Format(), bcCharacter);
  EXPECT_TRUE(fresh.Background());
  // Both message kinds are shown by default.
  EXPECT_EQ(fresh.ShowDbMessages(), (TShowDbMessages{smDbMsg, smDbErr}));
  EXPECT_EQ(fresh.FirstRow(), 0u);
  EXPECT_FALSE(fresh.Busy());

  const String resource =
      "object b: TCTLibBulk\n"
      "  MsgDialogs = [mdEnhErr]\n"
      "  ShowDbMessages = [smDbErr]\n"
      "  Monitor = True\n"
      "  About = 'about'\n"
      "  Format = bcNone\n"
      "  FieldTerminator = '|'\n"
      "  RowTerminator = 'rt'\n"
      "  FirstRow = 2\n"
      "  LastRow = 9\n"
      "  BatchSize = 3\n"
      "  ErrorFile = 'err.txt'\n"
      "  DataFile = 'data.txt'\n"
      "  KerratDtFmt = True\n"
      "  Background = False\n"
      "  GetKeys = True\n"
      "  Direction = bdIn\n"
      "  DbName = ' bdb'\n"
      "  TableName = '  titles  '\n"
      "  SrcTarDbName = 'other'\n"
      "  SrcTarTableName = ' t2 '\n"
      "end\n";
  TComponent form(nullptr);
  auto* b = dynamic_cast<TCTLibBulk*>(ReadComponentFromText(resource, &form));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->MsgDialogs(), TMsgDialogs{mdEnhErr});
  EXPECT_EQ(b->ShowDbMessages(), TShowDbMessages{smDbErr});
  EXPECT_TRUE(b->Monitor());
  EXPECT_EQ(b->About(), "about");
  EXPECT_EQ(b->Format(), bcNone);
  EXPECT_EQ(b->FieldTerminator(), "|");
  EXPECT_EQ(b->RowTerminator(), "rt");
  EXPECT_EQ(b->FirstRow(), 2u);
  EXPECT_EQ(b->LastRow(), 9u);
  EXPECT_EQ(b->BatchSize(), 3u);
  EXPECT_EQ(b->ErrorFile(), "err.txt");
  EXPECT_EQ(b->DataFile(), "data.txt");
  EXPECT_TRUE(b->KerratDtFmt());
  EXPECT_FALSE(b->Background());
  EXPECT_TRUE(b->GetKeys());
  EXPECT_EQ(b->Direction(), bdIn);
  // DbName keeps its leading blank, while TableName and SrcTarTableName lose their surrounding
  // blanks.
  EXPECT_EQ(b->DbName(), " bdb");
  EXPECT_EQ(b->TableName(), "titles");
  EXPECT_EQ(b->SrcTarTableName(), "t2");
  EXPECT_TRUE(b->IsSrcTar());
  // A table name of blanks only clears the table-to-table mode.
  b->SetSrcTarTableName("   ");
  EXPECT_FALSE(b->IsSrcTar());
  // What is stored: Monitor, FirstRow, KerratDtFmt, Background and GetKeys
  // only when they differ from their defaults.
  TCTLibBulk plain(nullptr);
  // On a fresh component these five are not stored, since their values are the defaults.
  for (const char* name : {"Monitor", "FirstRow", "KerratDtFmt", "Background", "GetKeys"}) {
    const TPropInfo* prop = GetPropInfo(plain, name);
    ASSERT_NE(prop, nullptr) << name;
    EXPECT_FALSE(prop->IsStoredValue(plain)) << name;
  }
  // These five are stored even with their initial values.
  for (const char* name : {"LastRow", "BatchSize", "Format", "Direction", "MsgDialogs"}) {
    const TPropInfo* prop = GetPropInfo(plain, name);
    ASSERT_NE(prop, nullptr) << name;
    EXPECT_TRUE(prop->IsStoredValue(plain)) << name;
  }
}

}  // namespace

namespace {

// The text cs_convert gives a value of `type`.
template <typename T>
String ConvertedText(CS_CONTEXT* context, CS_INT type, T value) {
  // The source format takes its datatype from `type` and its length from the size of T.
  CS_DATAFMT source{};
  source.datatype = type;
  source.maxlength = sizeof value;
  CS_DATAFMT text{};
  text.datatype = CS_CHAR_TYPE;
  // The target is null-terminated text; the zeroed 64-byte buffer ends the string even when
  // nothing is written.
  text.format = CS_FMT_NULLTERM;
  text.maxlength = 64;
  char buffer[64] = {};
  CS_INT length = 0;
  // A refused conversion fails the test through EXPECT_EQ but still returns the buffer's text.
  EXPECT_EQ(cs_convert(context, &source, &value, &text, buffer, &length), CS_SUCCEED);
  return String(buffer);
}

TEST_F(BulkTest, NumbersAreWrittenAsCsConvertWritesThem) {
  Table("nums", "ti tinyint, si smallint, i int, b bit, r real, f float");
  // The rows hold each whole-number type's end values and float values like 0.1, 1e-300 and
  // 0.30000000000000004, whose text depends on how they are converted.
  Run("INSERT INTO nums VALUES (255, -32768, -2147483648, 1, 0.1, 1e-300) "
      "INSERT INTO nums VALUES (0, 7, 2147483647, 0, -3.4e38, 0.30000000000000004)");
  auto bulk = NewBulk("nums", bdOut);
  bulk->SetDataFile(FilePath("nums.txt"));
  bulk->Execute();
  CS_CONTEXT* ctx = db->Context();
  // Each field is expected exactly as cs_convert writes the same value, joined with tabs and ended
  // by CR LF.
  const String expected =
      ConvertedText(ctx, CS_TINYINT_TYPE, CS_TINYINT{255}) + "\t" + ConvertedText(ctx, CS_SMALLINT_TYPE, CS_SMALLINT{-32768}) +
      "\t" + ConvertedText(ctx, CS_INT_TYPE, CS_INT{-2147483647 - 1}) + "\t" + ConvertedText(ctx, CS_BIT_TYPE, CS_BIT{1}) +
      "\t" + ConvertedText(ctx, CS_REAL_TYPE, CS_REAL{0.1f}) + "\t" + ConvertedText(ctx, CS_FLOAT_TYPE, CS_FLOAT{1e-300}) +
      "\r\n" + ConvertedText(ctx, CS_TINYINT_TYPE, CS_TINYINT{0}) + "\t" + ConvertedText(ctx, CS_SMALLINT_TYPE, CS_SMALLINT{7}) +
      "\t" + ConvertedText(ctx, CS_INT_TYPE, CS_INT{2147483647}) + "\t" + ConvertedText(ctx, CS_BIT_TYPE, CS_BIT{0}) + "\t" +
      ConvertedText(ctx, CS_REAL_TYPE, CS_REAL{-3.4e38f}) + "\t" + ConvertedText(ctx, CS_FLOAT_TYPE, CS_FLOAT{0.30000000000000004}) +
      "\r\n";
  EXPECT_EQ(ReadFile("nums.txt"), expected);
  // A fixed check that does not depend on cs_convert: the tinyint 255 must start the file as
  // "255\t".
  EXPECT_EQ(expected.substr(0, 4), "255\t");
}

}  // namespace

namespace {

// cs_convert's reading of `text` as a value of `type`, or nothing when it
// refuses the text.
template <typename T>
std::optional<T> CsRead(CS_CONTEXT* context, CS_INT type, const String& text) {
  // The text is given by its length and not null-terminated; the value comes back only when
  // cs_convert reports success.
  CS_DATAFMT source{};
  source.datatype = CS_CHAR_TYPE;
  source.maxlength = static_cast<CS_INT>(text.size());
  CS_DATAFMT destination{};
  destination.datatype = type;
  destination.maxlength = sizeof(T);
  T value{};
  CS_INT length = 0;
  if (cs_convert(context, &source, text.data(), &destination, &value, &length) != CS_SUCCEED) return std::nullopt;
  return value;
}

// Whole numbers and floats of a data file, plain digits or not, reach the
// table as cs_convert reads their text; a text it refuses, or a value out
// of the column's range, fails its row.
TEST_F(BulkTest, NumbersAreReadAsCsConvertReadsThem) {
  CS_CONTEXT* ctx = db->Context();
  Table("ints", "i int null");
  Table("floats", "f float null");
  // The one-line data file `text` copied into the emptied `table`; the
  // copy's failure.
  auto copyIn = [&](const String& table, const String& text) {
    Run("DELETE FROM " + table);
    auto in = NewBulk(table, bdIn);
    in->SetDataFile(WriteFile(table + ".txt", text + "\r\n"));
    return FailureOf<ECTLibException>([&] { in->Execute(); });
  };
  // The texts cover leading zeros, both ends of int and one past each, blanks around a number, a
  // plus sign, fractions, exponents and words cs_convert may refuse.
  for (const char* text : {"0", "007", "-12", "2147483647", "-2147483648", "2147483648", "-2147483649",
                           "99999999999", " 5", "5 ", "+3", "1.5", "1e3", "-", "abc", "12x"}) {
    const std::optional<CS_INT> expected = CsRead<CS_INT>(ctx, CS_INT_TYPE, text);
    // The copy must fail exactly when cs_convert refuses the same text.
    EXPECT_EQ(copyIn("ints", text), expected ? NoFailure : "blk_rowxfer Failed") << text;
    // On success the table holds the value as cs_convert writes it; on failure it stays empty
    // after the DELETE.
    EXPECT_EQ(Select("SELECT convert(varchar(20), i) FROM ints"),
              expected ? Rows{{ConvertedText(ctx, CS_INT_TYPE, *expected)}} : Rows{})
        << text;
  }
  // The texts include the smallest subnormal, the largest double, 1e999 beyond it, too many
  // digits, missing digits on either side of the point, and nan and inf.
  for (const char* text : {"0", "1.5", "-0.25", "0.30000000000000004", "1e3", "2.5E+2", "1e-300", "5e-324",
                           "1.7976931348623157e308", "1e999", "123456789012345678901234567890", ".5", "5.",
                           " 1.5", "+2", "1e", "1.2.3", "nan", "inf"}) {
    const std::optional<CS_FLOAT> expected = CsRead<CS_FLOAT>(ctx, CS_FLOAT_TYPE, text);
    EXPECT_EQ(copyIn("floats", text), expected ? NoFailure : "blk_rowxfer Failed") << text;
    // The table is then copied out, so the value read is also checked in the text the copy writes.
    auto out = NewBulk("floats", bdOut);
    out->SetDataFile(FilePath("floats_out.txt"));
    out->Execute();
    // A refused text leaves the table empty, so the file written is empty.
    EXPECT_EQ(ReadFile("floats_out.txt"), expected ? ConvertedText(ctx, CS_FLOAT_TYPE, *expected) + "\r\n" : "")
        << text;
  }
}

}  // namespace
