// TCTLibGrid on the calling thread against the embedded server: the
// splitting of scripts, the layout of results (both KeepHeader settings),
// row numbers and column widths, MaxRows, headers for no rows, SelectOnly,
// failed batches and their row-count lines, the refusal of a second run,
// scripts loaded from files, and the published properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "CTLibExceptions.h"
#include "FailureText.h"
#include "GridFixture.h"
#include "Published.h"

namespace {

using gridtest::Cells;
using gridtest::GridCells;
using gridtest::GridTest;

// Builds a batch entry of the given text, so the expected vectors below read as B("select 1\r"),
// RC rather than spelled-out structs.
TGridStatement B(const String& text) { return {TGridStatement::skBatch, text}; }
// The row-count entry carries an empty text; with row counts on, SplitGridScript puts one after
// every batch.
const TGridStatement RC{TGridStatement::skRowCount, String()};

// Splitting happens on LF, so a CRLF line leaves its CR on the batch text: "select 1\r\ngo" gives
// "select 1\r". A go ends a batch only as the last word of a line, after a line start, a blank or
// a TAB. Trailing blank lines add no batch, but a go on the first line or a doubled go yields an
// empty batch.
TEST(GridSplit, ScriptsAndTheirEntries) {
  struct Case {
    const char* name;
    String sql;
    std::vector<TGridStatement> entries;
  };
  const Case cases[] = {
      {"two batches", "select 1\r\ngo\r\nselect 2", {B("select 1\r"), RC, B("select 2\r"), RC}},
      {"a closing GO", "select 1\r\nGO", {B("select 1\r"), RC}},
      {"Go and gO", "select 1\r\nGo\r\nselect 2\r\ngO\r\nselect 3",
       {B("select 1\r"), RC, B("select 2\r"), RC, B("select 3\r"), RC}},
      {"blank lines after the last go", "select 1\r\ngo\r\n\r\n", {B("select 1\r"), RC}},
      {"a first-line go", "go\r\nselect 1", {B(""), RC, B("select 1\r"), RC}},
      {"a doubled go", "select 1\r\ngo\r\ngo\r\nselect 2",
       {B("select 1\r"), RC, B(""), RC, B("select 2\r"), RC}},
      {"empty", "", {B("\r"), RC}},
      // A word that ends in go is no separator: the statement stays whole.
      {"lago", "select * from lago\r\nselect 2", {B("select * from lago\r\nselect 2\r"), RC}},
      // After a lone CR the next batch keeps its first character.
      {"lone CR line ends", "select 1\rgo\rupdate t set c = 1", {B("select 1"), RC, B("update t set c = 1\r"), RC}},
      {"go after a blank", "select 1 go\r\nselect 2", {B("select 1"), RC, B("select 2\r"), RC}},
      {"go after a TAB", "select 1\tgo\r\nselect 2", {B("select 1"), RC, B("select 2\r"), RC}},
      {"a joined file", " select 1 go select 2 go", {B(" select 1 go select 2"), RC}},
      // The word ROWCOUNT is a batch like any other.
      {"ROWCOUNT as a batch", "ROWCOUNT go\r\n", {B("ROWCOUNT"), RC}},
  };
  // Each case is compared as a whole vector, so a missing or extra RC entry fails just as a wrong
  // text does.
  for (const Case& c : cases) EXPECT_EQ(SplitGridScript(c.sql, true), c.entries) << c.name;
}

// With the flag false the same batches come back with no RC entries between them, and an empty
// script still gives the one batch "\r".
TEST(GridSplit, WithoutRowCountsTheSameBatches) {
  EXPECT_EQ(SplitGridScript("select 1\r\ngo\r\nselect 2", false),
            (std::vector<TGridStatement>{B("select 1\r"), B("select 2\r")}));
  EXPECT_EQ(SplitGridScript("", false), (std::vector<TGridStatement>{B("\r")}));
}

// Counts UTF-8 characters, not bytes: "caf\xc3\xa9" is five bytes but four characters, and the two
// three-byte sequences count as 2.
TEST(GridText, LengthCountsCharactersNotBytes) {
  EXPECT_EQ(GridTextLength(""), 0);
  EXPECT_EQ(GridTextLength("abc"), 3);
  EXPECT_EQ(GridTextLength("caf\xc3\xa9"), 4);
  EXPECT_EQ(GridTextLength("\xe2\x82\xac\xe2\x82\xac"), 2);
}

class GridLayoutTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // Tables are created and filled only when absent, so every SetUp after the first finds the
    // same two rows in lay1 and five in lay2, and the counts below stay fixed.
    Run("if object_id('lay1') is null begin create table lay1 (a int, b varchar(10)) "
        "insert lay1 values (1, 'x') insert lay1 values (2, '') end "
        "if object_id('lay2') is null begin create table lay2 (c int) "
        "insert lay2 values (0) insert lay2 values (0) insert lay2 values (0) "
        "insert lay2 values (0) insert lay2 values (0) end");
    // A select giving two rows followed by an update touching five rows, so each layout shows one
    // result block and one count-only block.
    grid->SetSql("select a, b from lay1\r\ngo\r\nupdate lay2 set c = 1");
  }
};

TEST_F(GridLayoutTest, KeepHeaderPutsTheFirstHeaderInTheFixedRow) {
  grid->SetKeepHeader(true);
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  // Row 0 is the fixed header with " " in column 0. Rows 1 and 2 carry their numbers in column 0,
  // the count line sits in column 1, and a blank row follows each count. The update adds its count
  // and a blank, and one trailing blank row makes 8.
  const Cells expected = {
      {" ", "a", "b"},   {"1", "1", "x"}, {"2", "2", " "}, {"", "(2 rows affected)", ""},
      {"", "", ""},      {"", "(5 rows affected)", ""},       {"", "", ""}, {"", "", ""},
  };
  EXPECT_EQ(GridCells(*grid, 3), expected);
  EXPECT_EQ(grid->RowCount(), 8);
  EXPECT_EQ(grid->FixedRows(), 1);
}

TEST_F(GridLayoutTest, WithoutKeepHeaderTheHeaderIsANormalRow) {
  grid->SetKeepHeader(false);
  grid->Execute();
  // Without KeepHeader, row 0 stays a blank fixed row and the header moves down to row 1.
  // Everything shifts by one, yet RowCount is still 8 because the trailing blank row is gone.
  const Cells expected = {
      {"", "", ""},      {" ", "a", "b"}, {"1", "1", "x"},       {"2", "2", " "},
      {"", "(2 rows affected)", ""},      {"", "", ""},          {"", "(5 rows affected)", ""}, {"", "", ""},
  };
  EXPECT_EQ(GridCells(*grid, 3), expected);
  EXPECT_EQ(grid->RowCount(), 8);
}

TEST_F(GridLayoutTest, ARunClearsWhatTheLastRunLeftEvenBeyondTheRows) {
  // Row 40 lies well beyond any row a run produces.
  grid->SetCells(2, 40, "stale");
  grid->Execute();
  // Growing the grid again exposes row 40, which must have been cleared by the run even though it
  // was outside RowCount.
  grid->SetRowCount(50);
  EXPECT_EQ(grid->Cells(2, 40), "");
  // A second run sets RowCount back from 50 to the 8 rows of this script.
  grid->Execute();
  EXPECT_EQ(grid->RowCount(), 8);
  EXPECT_EQ(grid->Cells(1, 1), "1");
}

// RowsReturned follows the last batch of each run: set before AfterExec,
// False again from the start of the next run until its end.
TEST_F(GridLayoutTest, EventsAndStateOfARun) {
  std::vector<String> events;
  // Reads RowsReturned when each event fires, so the recorded strings show the flag as each
  // handler saw it.
  auto rows = [&] { return String(grid->RowsReturned() ? "rows" : "no rows"); };
  grid->BeforeExec = [&](TObject* s) {
    EXPECT_EQ(s, grid.get());
    EXPECT_TRUE(grid->Executing());
    events.push_back("BeforeExec " + rows());
  };
  grid->BeforeCommand = [&](TObject* s) {
    EXPECT_EQ(s, grid.get());
    events.push_back("BeforeCommand " + IntToStr(grid->StatementNo()) + ": " + grid->StatementText() + " " +
                     rows());
  };
  grid->AfterExec = [&](TObject* s) {
    EXPECT_EQ(s, grid.get());
    EXPECT_TRUE(grid->Executing());
    events.push_back("AfterExec " + rows());
  };
  struct Case {
    const char* sql;
    std::vector<String> events;
    bool rowsReturned;
  };
  const Case cases[] = {
      {"update lay2 set c = 1\r\ngo\r\nselect a, b from lay1",
       {"BeforeExec no rows", "BeforeCommand 1: update lay2 set c = 1\r no rows",
        "BeforeCommand 2: select a, b from lay1\r no rows", "AfterExec rows"},
       true},
      {"select a, b from lay1\r\ngo\r\nupdate lay2 set c = 1",
       {"BeforeExec no rows", "BeforeCommand 1: select a, b from lay1\r no rows",
        "BeforeCommand 2: update lay2 set c = 1\r no rows", "AfterExec no rows"},
       false},
  };
  for (const Case& c : cases) {
    events.clear();
    grid->SetSql(c.sql);
    grid->Execute();
    EXPECT_EQ(events, c.events) << c.sql;
    EXPECT_EQ(grid->RowsReturned(), c.rowsReturned) << c.sql;
    EXPECT_FALSE(grid->Executing());
    // The query used for the batches is owned by the grid only during a run and is gone once
    // Execute returns.
    EXPECT_EQ(grid->ComponentCount(), 0);  // the internal query is freed
  }
}

TEST_F(GridLayoutTest, ColumnWidthsGrowForLongTextsInCharacters) {
  grid->SetSql("select short = 'ab', longer_name = 'x', wide = 'caf\xc3\xa9 caf\xc3\xa9 caf\xc3\xa9'");
  grid->Execute();
  // "short" is 5 characters, 5 * 9 = 45, below the default 64, so the width is not reduced.
  EXPECT_EQ(grid->ColWidths(1), 64);       // five characters: the default stays
  EXPECT_EQ(grid->ColWidths(2), 11 * 9);   // the header is the longest text
  // The text is 14 characters but 17 bytes; 14 * CharWidth 9 = 126 shows the width follows
  // GridTextLength.
  EXPECT_EQ(grid->ColWidths(3), 14 * 9);   // characters, not bytes
}

TEST_F(GridTest, RowNumbersRestartPerResultAndColumnZeroFollowsTheirDigits) {
  Run("if object_id('nums') is null begin create table nums (n int) declare @i int select @i = 1 "
      "while @i <= 12 begin insert nums values (@i) select @i = @i + 1 end end");
  std::vector<int> widthAtCommand;
  // Index 0 is recorded before any row; index k holds the width after the first k batches'
  // results.
  grid->BeforeCommand = [&](TObject*) { widthAtCommand.push_back(grid->ColWidths(0)); };
  grid->SetSql("select n from nums where n <= 9\r\ngo\r\nselect n from nums where n <= 10\r\ngo\r\nselect n from nums where n = 1");
  // Without count lines, the second header follows the nine rows directly at row 10.
  grid->SetShowRowCount(false);
  grid->Execute();
  // The first result: 9 rows, then the second result numbered from 1 again.
  EXPECT_EQ(grid->Cells(0, 1), "1");
  EXPECT_EQ(grid->Cells(0, 9), "9");
  EXPECT_EQ(grid->Cells(0, 10), " ");  // the second header
  EXPECT_EQ(grid->Cells(0, 11), "1");
  EXPECT_EQ(grid->Cells(0, 20), "10");
  // Column 0 grows by 9, one CharWidth, per extra digit, from 14 for one digit to 23 for two.
  EXPECT_EQ(widthAtCommand[1], 14);  // nine rows: one digit
  EXPECT_EQ(widthAtCommand[2], 23);  // ten rows: two digits
  // The third batch's single row would need only one digit, yet the width stays 23.
  EXPECT_EQ(grid->ColWidths(0), 23);  // never narrower within the run
}

// With ShowLineNum off, row labels are " ". The width of column 0 still follows the digit rule
// while rows arrive, but drops to 13 once a batch is sent and no rows follow.
TEST_F(GridTest, WithoutLineNumbersColumnZeroIsBlankAndThirteenAfterEachSend) {
  Run("if object_id('few') is null begin create table few (n int) insert few values (1) insert few values (2) end");
  grid->SetShowLineNum(false);
  grid->SetSql("select n from few\r\ngo\r\nupdate few set n = n");
  std::vector<int> widthAtCommand;
  grid->BeforeCommand = [&](TObject*) { widthAtCommand.push_back(grid->ColWidths(0)); };
  grid->Execute();
  EXPECT_EQ(grid->Cells(0, 1), " ");
  EXPECT_EQ(grid->Cells(0, 2), " ");
  EXPECT_EQ(widthAtCommand[1], 14);   // rows came: the digit rule holds
  EXPECT_EQ(grid->ColWidths(0), 13);  // the last batch sent, no row since
}

TEST_F(GridTest, MaxRowsStopsTheResultAndTheNextBatchRuns) {
  Run("if object_id('ten') is null begin create table ten (n int) declare @i int select @i = 1 "
      "while @i <= 10 begin insert ten values (@i) select @i = @i + 1 end end");
  // Ten rows exist, so the cap cuts the first result after three.
  grid->SetMaxRows(3);
  std::vector<TObject*> senders;
  // Records the sender each time the cap is hit; exactly one call is expected for the one capped
  // result.
  grid->OnMaxRows = [&](TObject* s) { senders.push_back(s); };
  grid->SetSql("select n from ten order by n\r\ngo\r\nselect after = 'next'");
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_NE(senders[0], grid.get());  // the query fires it
  // The count line reports the three rows shown, not the ten selected, and the second batch still
  // gets its own header, row and count.
  EXPECT_EQ(GridCells(*grid, 2),
            (Cells{{" ", "n"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"", "(3 rows affected)"}, {"", ""},
                   {" ", "after"}, {"1", "next"}, {"", "(1 rows affected)"}, {"", ""}, {"", ""}}));
}

TEST_F(GridTest, ABatchWithoutRowsGetsItsHeader) {
  Run("if object_id('nothing') is null create table nothing (p int, q varchar(5))");
  grid->SetSql("select p, q from nothing");
  grid->Execute();
  // A result with no rows still writes its column names, with column 0 left "" rather than the " "
  // of a header over rows.
  EXPECT_EQ(GridCells(*grid, 3),
            (Cells{{"", "p", "q"}, {"", "(0 rows affected)", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}}));
  // With the no-rows header off, the count line takes row 0 directly.
  grid->SetShowHeaderOnNoRows(false);
  grid->Execute();
  EXPECT_EQ(grid->Cells(1, 0), "(0 rows affected)");
}

// A batch that runs no statement still ends with a command success, which
// leaves no columns described: its no-rows header is an empty row rather
// than the column names of the select before it.
TEST_F(GridTest, ABatchThatRunsNoStatementGetsAnEmptyHeader) {
  Run("if object_id('nothing') is null create table nothing (p int, q varchar(5))");
  grid->SetSql("select p, q from nothing\r\ngo\r\nif object_id('x_absent') is not null drop table x_absent");
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  // Row 2 is the blank after the first count, row 3 the empty header of the second batch, and row
  // 4 its count line.
  EXPECT_EQ(GridCells(*grid, 3), (Cells{{"", "p", "q"},
                                        {"", "(0 rows affected)", ""},
                                        {"", "", ""},
                                        {"", "", ""},
                                        {"", "(0 rows affected)", ""},
                                        {"", "", ""},
                                        {"", "", ""},
                                        {"", "", ""}}));
}

TEST_F(GridTest, SelectOnlyReadsCommittedTablesThroughACursor) {
  Run("if object_id('sel') is null begin create table sel (k int, v varchar(8)) "
      "insert sel values (1, 'one') insert sel values (2, 'two') end");
  // SelectOnly reads through a cursor; the layout matches a normal run with KeepHeader.
  grid->SetSelectOnly(true);
  grid->SetSql("select k, v from sel order by k");
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  EXPECT_EQ(GridCells(*grid, 3), (Cells{{" ", "k", "v"}, {"1", "1", "one"}, {"2", "2", "two"},
                                        {"", "(2 rows affected)", ""}, {"", "", ""}, {"", "", ""}}));
}

// A batch of several SELECTs read through the cursor gives each result its
// header and rows, numbered from 1 again; the cursor's row count is that of
// every row the batch gave.
TEST_F(GridTest, SelectOnlyGivesEverySelectOfABatchItsHeaderAndRows) {
  Run("if object_id('sel') is null begin create table sel (k int, v varchar(8)) "
      "insert sel values (1, 'one') insert sel values (2, 'two') end");
  grid->SetSelectOnly(true);
  grid->SetSql("select k, v from sel order by k select total = count(*) from sel");
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  // The count line sums both results, 2 + 1 = 3, instead of giving a line per SELECT.
  EXPECT_EQ(GridCells(*grid, 3), (Cells{{" ", "k", "v"}, {"1", "1", "one"}, {"2", "2", "two"}, {" ", "total", ""},
                                        {"1", "2", ""}, {"", "(3 rows affected)", ""}, {"", "", ""}, {"", "", ""}}));
}

TEST_F(GridTest, ARefusedBatchEndsTheRunWithItsRowCountAndErrorText) {
  grid->SetDisConnectAtEnd(true);
  bool after = false;
  grid->AfterExec = [&](TObject*) { after = true; };
  grid->SetSql("select first = 1\r\ngo\r\nselect * from no_such_table\r\ngo\r\nselect third = 3");
  // Execute rethrows the server error, so AfterExec is skipped and batch 3 is never sent.
  const String failure = FailureOf<EDatabaseError>([&] { grid->Execute(); });
  EXPECT_NE(failure.find("no_such_table"), String::npos) << failure;
  EXPECT_EQ(grid->StatementNo(), 2);  // the third batch never ran
  EXPECT_FALSE(after);
  EXPECT_TRUE(db->Connected());
  EXPECT_FALSE(grid->Executing());
  EXPECT_NE(grid->ErrorText().find("no_such_table"), String::npos);
  // The server message of the failing batch stays readable after the throw.
  EXPECT_EQ(grid->ServerMsg().msgnumber, 208);
  // The failed batch still gets a "(0 rows affected)" line and a blank row after the first batch's
  // block.
  EXPECT_EQ(GridCells(*grid, 2),
            (Cells{{" ", "first"}, {"1", "1"}, {"", "(1 rows affected)"}, {"", ""}, {"", "(0 rows affected)"},
                   {"", ""}}));
  // "(0 rows affected)" is 17 characters, 17 * 9 = 153; the count line sets the width of column 1
  // even when that is narrower than before.
  EXPECT_EQ(grid->ColWidths(1), 17 * 9);  // set to the line, even narrower
  EXPECT_EQ(grid->ComponentCount(), 0);
}

TEST_F(GridTest, DisConnectAtEndAfterANormalRun) {
  grid->SetDisConnectAtEnd(true);
  grid->SetSql("select 1");
  grid->Execute();
  EXPECT_FALSE(db->Connected());
}

TEST_F(GridTest, AnEmptyScriptFailsAsABlankBatch) {
  // An empty Sql splits into the one batch "\r", which is refused before anything is sent.
  const String failure = FailureOf<ECTLibException>([&] { grid->Execute(); });
  EXPECT_EQ(failure, "SQL may not be null");
  EXPECT_EQ(grid->Cells(1, 0), "(0 rows affected)");  // the fixed top row, with KeepHeader
}

TEST_F(GridTest, ABatchThatNeverRanFailsInsteadOfPassingForASuccess) {
  // Another command's results are pending on the connection: the send is
  // refused without a server message.
  auto pending = NewQuery("select 1");
  ASSERT_EQ(pending->Execute(), CS_SUCCEED);
  grid->SetSql("select 2\r\ngo\r\nselect 3");
  // The refusal comes without a server message, so the failure is the library's own exception
  // rather than a database error, and StatementNo shows batch 1 as the one refused.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { grid->Execute(); }), "Command failed");
  EXPECT_EQ(grid->StatementNo(), 1);
  EXPECT_EQ(grid->Cells(1, 0), "(0 rows affected)");
}

TEST_F(GridTest, TheWordRowcountIsSentAsABatch) {
  grid->SetSql("ROWCOUNT go\r\n");
  // The word is sent as SQL and the server rejects it, so an error is expected rather than a
  // row-count entry.
  EXPECT_NE(FailureOf<EDatabaseError>([&] { grid->Execute(); }), NoFailure);
  EXPECT_EQ(grid->StatementNo(), 1);
  EXPECT_EQ(grid->StatementText(), "ROWCOUNT");
}

TEST_F(GridTest, ASecondExecuteDuringARunIsRefusedAndChangesNothing) {
  grid->SetSql("select a = 1");
  String refusal;
  int rowsSeen = -1;
  // Inside a run, SetSql still changes Sql, but both Execute and turning DesignActive on must
  // throw the same refusal without touching the grid.
  grid->BeforeCommand = [&](TObject*) {
    rowsSeen = grid->RowCount();
    grid->SetSql("select b = 2");
    refusal = FailureOf<ECTLibException>([&] { grid->Execute(); });
    EXPECT_EQ(grid->RowCount(), rowsSeen);
    grid->SetDesignActive(false);
    EXPECT_EQ(FailureOf<ECTLibException>([&] { grid->SetDesignActive(true); }), refusal);
    EXPECT_FALSE(grid->DesignActive());
  };
  grid->Execute();
  EXPECT_EQ(refusal, "Execute is still in progress");
  // The run keeps the statements it split at its start, not the Sql set during it.
  EXPECT_EQ(grid->Statements(), (std::vector<TGridStatement>{B("select a = 1\r"), RC}));
  EXPECT_EQ(grid->Cells(1, 0), "a");
}

// The name check runs before BeforeExec and before any cell is cleared, so the earlier cell text
// survives both failures.
TEST_F(GridTest, CheckDbNameFailsBeforeAnythingChanges) {
  grid->SetCells(1, 1, "kept");
  bool fired = false;
  grid->BeforeExec = [&](TObject*) { fired = true; };
  grid->SetDbName("");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { grid->Execute(); }), "DBName not specified");
  grid->SetDbName("nowhere");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { grid->Execute(); }),
            "Could not find CTLibDatabase component named nowhere");
  EXPECT_EQ(grid->Cells(1, 1), "kept");
  EXPECT_FALSE(fired);
  EXPECT_FALSE(grid->Executing());
}

// A one-character Sql is not run at all, yet DesignActive reads true.
TEST_F(GridTest, DesignActiveRunsOnlyATextOfTwoCharacters) {
  bool ran = false;
  grid->BeforeExec = [&](TObject*) { ran = true; };
  grid->SetSql("x");
  grid->SetDesignActive(true);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(grid->DesignActive());
  grid->SetDesignActive(false);
  // A longer text is run, and when it fails, the error propagates and DesignActive falls back to
  // false.
  grid->SetSql("select * from no_such_table");
  EXPECT_NE(FailureOf<EDatabaseError>([&] { grid->SetDesignActive(true); }), NoFailure);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(grid->DesignActive());
}

TEST_F(GridTest, AScriptFileKeepsItsLinesSoCommentsAndGoLinesWork) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("grid-script-" + std::to_string(::getpid()) + ".sql")).string();
  // LF-only line ends; the -- comment ends at its line, so the go on the next line still splits
  // the script.
  std::ofstream(path) << "select one = 1 -- the first\ngo\nselect two = 2\n";
  grid->SetSql("stale");
  // The file replaces "stale" entirely; with KeepHeader, row 0 then holds "one", and the second
  // result's header and value land at rows 4 and 5.
  grid->LoadSqlFromFile(path);
  std::filesystem::remove(path);
  grid->Execute();
  EXPECT_EQ(grid->StatementNo(), 2);
  EXPECT_EQ(grid->Cells(1, 0), "one");
  EXPECT_EQ(grid->Cells(1, 4), "two");
  EXPECT_EQ(grid->Cells(1, 5), "2");
}

// A failed load does not keep the old text: Sql reads empty after the exception.
TEST_F(GridTest, AnUnreadableScriptFileLeavesSqlEmpty) {
  grid->SetSql("stale");
  EXPECT_THROW(grid->LoadSqlFromFile("/nonexistent/dir/script.sql"), EInOutError);
  EXPECT_EQ(grid->Sql(), "");
}

TEST(GridProperties, CreateSettingsAndCoupledHeaders) {
  TCTLibGrid grid(nullptr);
  // A fresh grid starts with two rows and two columns, one of each fixed.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.DefaultRowHeight(), 20);
  EXPECT_EQ(grid.DefaultColWidth(), 64);
  EXPECT_EQ(grid.Font().Name(), "Courier");
  EXPECT_EQ(grid.Font().Size(), 9);
  // CharWidth is 9 here and stays 9 after the font grows to 14, so widths are measured in this
  // fixed unit.
  EXPECT_EQ(grid.CharWidth(), 9);
  EXPECT_TRUE(grid.Options().Contains(goColSizing));
  EXPECT_TRUE(grid.Options().Contains(goThumbTracking));
  EXPECT_FALSE(grid.Options().Contains(goEditing));
  EXPECT_TRUE(grid.Terminated());
  EXPECT_EQ(grid.ShowDbMessages(), (TShowDbMessages{smDbMsg, smDbErr}));
  grid.Font().SetSize(14);
  EXPECT_EQ(grid.CharWidth(), 9);

  // The two flags are coupled: setting KeepHeader turns ShowHeader back on, and turning ShowHeader
  // off clears KeepHeader.
  grid.SetShowHeader(false);
  grid.SetKeepHeader(true);
  EXPECT_TRUE(grid.ShowHeader());
  grid.SetShowHeader(false);
  EXPECT_FALSE(grid.KeepHeader());
  // DbName is cut to 30 characters, but surrounding blanks are kept as given.
  grid.SetDbName(String(35, 'd'));
  EXPECT_EQ(grid.DbName().size(), 30u);
  grid.SetDbName("  spaced  ");
  EXPECT_EQ(grid.DbName().str(), "  spaced  ");
}

TEST(GridProperties, PublishedForFormResources) {
  // The grid is created by its class name, as a form resource would do, and must resolve to a
  // TCTLibGrid.
  std::unique_ptr<TComponent> grid(CreateComponent("TCTLibGrid", nullptr));
  ASSERT_NE(dynamic_cast<TCTLibGrid*>(grid.get()), nullptr);
  // Each listed property must be published, or a form resource could not set it.
  for (const char* name : {"OnDbError", "AfterDbError", "OnDbMessage", "AfterDbMessage", "BeforeExec", "AfterExec",
                           "BeforeCommand", "MsgDialogs", "ShowDbMessages", "About", "TrimResults", "SelectOnly",
                           "DisConnectAtEnd", "Monitor", "Terminated", "DbName", "Sql", "DesignActive",
                           "ShowLineNum", "ShowHeader", "ShowHeaderOnNoRows", "ShowRowCount", "Background",
                           "KeepHeader", "OnMaxRows", "MaxRows", "RowCount", "Options"})
    EXPECT_NE(GetPropInfo(*grid, name), nullptr) << name;

  // Declared defaults keep Monitor, Background and KeepHeader out of a
  // resource; Terminated and DesignActive are never held.
  struct Case {
    const char* name;
    TPropValue value;
    bool stored;
  };
  // A value equal to its declared default is not stored, such as Monitor false or KeepHeader true.
  // MaxRows 0 and ShowLineNum true are stored anyway, which shows no default is declared for them.
  const Case cases[] = {
      {"Monitor", false, false},      {"Monitor", true, true},         {"Background", false, false},
      {"KeepHeader", true, false},    {"KeepHeader", false, true},     {"ShowLineNum", true, true},
      {"MaxRows", std::int64_t{0}, true}, {"DbName", String("db"), true},
  };
  for (const Case& c : cases) {
    SetPropValue(*grid, c.name, c.value);
    EXPECT_EQ(GetPropInfo(*grid, c.name)->IsStoredValue(*grid), c.stored) << c.name;
  }
  EXPECT_FALSE(GetPropInfo(*grid, "Terminated")->IsStoredValue(*grid));
  EXPECT_FALSE(GetPropInfo(*grid, "DesignActive")->IsStoredValue(*grid));
  // Terminated is read-only through the property system, so setting it raises EPropertyError.
  EXPECT_THROW(SetPropValue(*grid, "Terminated", false), EPropertyError);
  // A set value given by element names replaces the whole set, leaving only smDbErr.
  SetPropValue(*grid, "ShowDbMessages", TSetValue{{"smDbErr"}});
  EXPECT_EQ(dynamic_cast<TCTLibGrid&>(*grid).ShowDbMessages(), TShowDbMessages{smDbErr});
}

}  // namespace
