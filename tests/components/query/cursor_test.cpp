// TCTLibQuery in cursor mode (read-only and for update) and DescribeColumns
// on both dialects, against the embedded server.
#include <gtest/gtest.h>

#include "CTTable.h"
#include "DialogSeam.h"
#include "FailureText.h"
#include "MessageBoxSeam.h"
#include "QueryFixture.h"

namespace {

using cp::MonitorStandIn;
using Rowset = std::vector<std::vector<String>>;

class CursorTest : public cp::ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    // A cursor reads through its own view of the database, so the tables
    // are real ones, dropped again after each test.
    Run("create table curtab (k int, v varchar(10) null)\n"
        "insert curtab values (1, 'one')\ninsert curtab values (2, 'two')\ninsert curtab values (3, null)");
  }
  void TearDown() override {
    for (const char* table : {"curtab", "desctab", "zerotab", "badrowtab"}) {
      auto q = NewQuery(String("drop table ") + table);
      q->SetShowDbMessages(TShowDbMessages{});
      try {
        q->Execute();
      } catch (const Exception&) {
      }
    }
    ConnectedTest::TearDown();
  }
  // A table of the keys 1 to 1000, for statements whose conversion fails
  // on one row.
  void MakeBadRowTable() {
    String batch = "create table badrowtab (k int)";
    for (int k = 1; k <= 1000; ++k) batch += "\ninsert badrowtab values (" + IntToStr(k) + ")";
    Run(batch);
  }
  std::unique_ptr<TCTLibQuery> NewCursor(const String& sql, bool readOnly, TComponent* owner = nullptr) {
    auto q = NewQuery(sql, owner);
    q->SetIsCursor(true);
    q->SetReadOnly(readOnly);
    return q;
  }
};

TEST_F(CursorTest, AReadOnlyCursorHandsOutItsRows) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  auto q = NewCursor("select k, v from curtab order by k", true, &owner);
  q->SetMonitor(true);
  q->SetCurFetchRows(2);
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_EQ(q->ColCount(), 2);
  const TCTCursorStatus status = q->GetCursorStatus();
  EXPECT_TRUE(status.Contains(ccsAlways));
  EXPECT_FALSE(status.Contains(ccsDeclared));  // open, no longer only declared
  EXPECT_TRUE(status.Contains(ccsOpen));
  EXPECT_TRUE(status.Contains(ccsReadOnly));
  EXPECT_FALSE(status.Contains(ccsUpdatable));
  // A cursor's descriptions carry the column status.
  EXPECT_TRUE(q->ColCanBeNull(2));
  EXPECT_FALSE(q->ColCanBeNull(1));
  EXPECT_EQ(Rows(*q), (Rowset{{"1", "one"}, {"2", "two"}, {"3", ""}}));
  // The end of the rows closed the cursor.
  EXPECT_FALSE(q->GetCursorStatus().Contains(ccsOpen));
  const std::vector<String> lines = monitor.Lines();
  const std::vector<String> opening(lines.begin() + 2, lines.begin() + 5);
  EXPECT_EQ(opening, (std::vector<String>{"Open-Client: ct_cursor(CS_CURSOR_DECLARE)",
                                          "Open-Client: ct_cursor(CS_CURSOR_ROWS)",
                                          "SQL Execute: select k, v from curtab order by k"}));
}

TEST_F(CursorTest, ACursorForUpdateLetsOtherCommandsRunBetweenItsFetches) {
  auto q = NewCursor("select k, v from curtab order by k", false);
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  const TCTCursorStatus status = q->GetCursorStatus();
  EXPECT_TRUE(status.Contains(ccsUpdatable));
  EXPECT_FALSE(status.Contains(ccsReadOnly));
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetValue(2), "one");
  // Another command on the same connection between two fetches.
  Run("update curtab set v = 'changed' where k = 2");
  Rowset rest = Rows(*q);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], (std::vector<String>{"2", "two"}));  // as the row stood when the cursor opened
  auto check = NewQuery("select v from curtab where k = 2");
  check->Execute();
  EXPECT_EQ(Rows(*check), (Rowset{{"changed"}}));
}

// A cursor over a batch of several SELECTs walks on through each result,
// each row with the columns of its own result and BeforeCommand before the
// first row of each; the rows of a later SELECT are read only.
TEST_F(CursorTest, ACursorOverSeveralSelectsWalksThroughEveryResult) {
  auto q = NewCursor("select k, v from curtab where k <= 2 order by k\n"
                     "select count(*) from curtab where k > 5\n"
                     "select v, k, 'x' from curtab where k = 2",
                     false);
  q->SetCurFetchRows(1);
  int commands = 0;
  q->BeforeCommand = [&](TObject*) { ++commands; };
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_TRUE(q->GetCursorStatus().Contains(ccsUpdatable));
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetColName(2), "v");
  EXPECT_EQ(Rows(*q), (Rowset{{"2", "two"}, {"0"}, {"two", "2", "x"}}));
  EXPECT_EQ(commands, 3);
  EXPECT_FALSE(q->GetCursorStatus().Contains(ccsOpen)) << "the end of the last result closed the cursor";

  auto later = NewCursor("select k from curtab where k = 1 select v from curtab where k = 3", false);
  ASSERT_EQ(later->Execute(), CS_SUCCEED);
  ASSERT_TRUE(later->FetchNext());
  ASSERT_TRUE(later->FetchNext());
  EXPECT_EQ(later->ColCount(), 1);
  EXPECT_EQ(later->GetColName(1), "v");
  const TCTCursorStatus status = later->GetCursorStatus();
  EXPECT_TRUE(status.Contains(ccsOpen));
  EXPECT_TRUE(status.Contains(ccsReadOnly));
  EXPECT_FALSE(status.Contains(ccsUpdatable));
  EXPECT_FALSE(later->FetchNext());
}

TEST_F(CursorTest, AFailingCursorIsReported) {
  TMessageBoxRecorder boxes;
  auto q = NewCursor("select * from nosuchtable", true);
  const String failure = FailureOf<EDatabaseError>([&] {
    q->Execute();
    while (q->FetchNext()) {
    }
  });
  EXPECT_NE(failure.find("nosuchtable"), String::npos) << failure;
  auto next = NewQuery("select 4");
  next->Execute();
  EXPECT_EQ(Rows(*next), (Rowset{{"4"}}));
}

// A server error part way through the rows (a value that cannot be
// converted) ends them early, in both modes: the rows before it are handed
// out, the error is reported with the server's message where the rows end,
// and the connection's next statement is not blamed for it.
TEST_F(CursorTest, AServerErrorAmongTheRowsIsReportedWhereTheRowsEnd) {
  MakeBadRowTable();
  struct Case {
    bool Cursor;
    bool TextImage;
    int FetchRows;  // per cursor fetch
    int BadKey;     // the row whose value cannot be converted
    const char* Rdbms;
  };
  const Case cases[] = {
      {false, false, 10, 500, "Sybase SQL Server"}, {true, false, 7, 500, "Sybase SQL Server"},
      {false, true, 10, 500, "Sybase SQL Server"},  {true, true, 7, 500, "Sybase SQL Server"},
      {true, false, 1000, 500, "Sybase SQL Server"}, {true, false, 1, 1, "Sybase SQL Server"},
      {false, false, 10, 1, "Sybase SQL Server"},   {false, false, 10, 1000, "Sybase SQL Server"},
      {true, false, 10, 1000, "Sybase SQL Server"}, {false, false, 10, 500, "SQLAnywhere"},
      {true, false, 7, 500, "SQLAnywhere"},        {true, true, 1000, 500, "SQLAnywhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.Cursor ? "cursor" : "language command") + (c.TextImage ? ", text and image" : "") +
                 ", rows per fetch " + IntToStr(c.FetchRows) + ", bad row " + IntToStr(c.BadKey) + ", " + c.Rdbms);
    db->SetRdbms(c.Rdbms);
    auto q = NewCursor("select k, convert(int, case when k = " + IntToStr(c.BadKey) +
                           " then 'x' else '1' end) from badrowtab",
                       true);
    q->SetIsCursor(c.Cursor);
    q->SetTextImage(c.TextImage);
    q->SetCurFetchRows(c.FetchRows);
    int delivered = 0;
    int lastKey = 0;
    const String failure = FailureOf<EDatabaseError>([&] {
      ASSERT_EQ(q->Execute(), CS_SUCCEED);
      while (q->FetchNext()) {
        ++delivered;
        lastKey = StrToInt(q->GetValue(1));
      }
    });
    EXPECT_NE(failure, NoFailure) << "a short result never shows as complete";
    EXPECT_NE(failure.find("'x'"), String::npos) << "the server's own message: " << failure;
    EXPECT_EQ(failure, q->ErrorText());
    EXPECT_EQ(delivered, c.BadKey - 1);
    EXPECT_EQ(lastKey, c.BadKey - 1);
    auto next = NewQuery("select 4");
    EXPECT_EQ(FailureOf<EDatabaseError>([&] { next->Execute(); }), NoFailure)
        << "the connection's next statement is not blamed";
    EXPECT_EQ(Rows(*next), (Rowset{{"4"}}));
  }
}

// A query left among its rows, before the row that fails on the server,
// is cancelled when it is freed or runs again; the failure met while its
// results are read away is not left for the connection's next statement.
TEST_F(CursorTest, AQueryLeftAmongItsRowsLeavesNoMessageForTheNextStatement) {
  MakeBadRowTable();
  const String sql = "select k, convert(int, case when k = 500 then 'x' else '1' end) from badrowtab";
  for (const char* rdbms : {"Sybase SQL Server", "SQLAnywhere"}) {
    for (const bool cursor : {false, true}) {
      for (const bool freed : {true, false}) {
        SCOPED_TRACE(String(rdbms) + (cursor ? ", cursor" : ", language command") +
                     (freed ? ", freed" : ", run again"));
        db->SetRdbms(rdbms);
        auto q = NewCursor(sql, true);
        q->SetIsCursor(cursor);
        ASSERT_EQ(q->Execute(), CS_SUCCEED);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(q->FetchNext());
        if (freed) {
          q.reset();
        } else {
          q->SetIsCursor(false);
          q->SetSql("select 5");
          EXPECT_EQ(FailureOf<EDatabaseError>([&] { q->Execute(); }), NoFailure);
          EXPECT_EQ(Rows(*q), (Rowset{{"5"}}));
        }
        auto next = NewQuery("select 4");
        EXPECT_EQ(FailureOf<EDatabaseError>([&] { next->Execute(); }), NoFailure)
            << "the connection's next statement is not blamed";
        EXPECT_EQ(Rows(*next), (Rowset{{"4"}}));
      }
    }
  }
}

// CloseCursor finishes the cursor's close: the connection is free for the
// next component's statement, whether the cursor was left before its rows,
// part way through them or after them.
TEST_F(CursorTest, AfterCloseCursorATableOpensOnTheSameConnection) {
  for (const int fetched : {0, 1, 4}) {
    SCOPED_TRACE("rows fetched first: " + IntToStr(fetched));
    auto q = NewCursor("select k, v from curtab order by k", fetched % 2 == 0);
    ASSERT_EQ(q->Execute(), CS_SUCCEED);
    for (int i = 0; i < fetched; ++i) q->FetchNext();
    q->CloseCursor();
    EXPECT_FALSE(q->GetCursorStatus().Contains(ccsOpen));
    TCTTable table(nullptr);
    table.SetDbName("qdb");
    table.SetTableName("curtab");
    EXPECT_EQ(FailureOf<EDatabaseError>([&] { table.Open(); }), NoFailure);
    if (table.Active()) {
      table.Last();
      EXPECT_EQ(table.RecordCount(), 3);
      table.Close();
    }
    auto next = NewQuery("select count(*) from curtab");
    EXPECT_EQ(FailureOf<EDatabaseError>([&] { next->Execute(); }), NoFailure);
    EXPECT_EQ(Rows(*next), (Rowset{{"3"}}));
  }
}

// ---------------------------------------------------------------------------
// DescribeColumns

class DescribeTest : public CursorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DescribeTest, DescribesTheColumnsAndKeepsTheProcOptions) {
  db->SetRdbms(GetParam());
  db->SetProcOptions(TProcOptions{poAnsiNull});
  Run("create table desctab (id numeric(8,0) identity, name varchar(20) null, amount money, k int)\n"
      "insert desctab (name, amount, k) values ('a', 1.5, 0)");
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  auto q = NewQuery("SELECT * FROM desctab WHERE 1=2", &owner);
  q->SetMonitor(true);
  monitor.Clear();
  q->DescribeColumns();
  EXPECT_TRUE(q->IsCursor());
  EXPECT_EQ(db->ProcOptions(), TProcOptions{poAnsiNull});
  ASSERT_EQ(q->ColCount(), 4);
  EXPECT_EQ(q->GetColName(1), "id");
  EXPECT_EQ(q->GetColTypeName(1), "numeric");
  EXPECT_EQ(q->GetColPrecision(1), 8);
  EXPECT_TRUE(q->ColIsIdentity(1));
  EXPECT_EQ(q->GetColName(2), "name");
  EXPECT_EQ(q->GetColTypeName(2), "char");  // a varchar column
  EXPECT_EQ(q->GetColMaxLength(2), 20);
  EXPECT_TRUE(q->ColCanBeNull(2));
  EXPECT_EQ(q->GetColTypeName(3), "money");
  EXPECT_FALSE(q->ColCanBeNull(3));
  EXPECT_EQ(q->GetColTypeName(4), "int");
  EXPECT_FALSE(q->FetchNext());  // no row is handed out
  EXPECT_TRUE(monitor.Lines().empty());
  // The connection is free for the next command.
  auto next = NewQuery("select count(*) from desctab");
  next->Execute();
  EXPECT_EQ(Rows(*next), (Rowset{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Dialects, DescribeTest, ::testing::Values("Sybase SQL Server", "SQLAnywhere"));

// Only the first dialect describes without running: a statement that fails
// when it runs fails on the other dialect only. The failure is a conversion
// of each row's value, which no arithmetic option of the connection softens.
TEST_F(CursorTest, FormatOnlyKeepsTheStatementFromRunning) {
  Run("create table zerotab (k int)\ninsert zerotab values (1)");
  for (const char* rdbms : {"Sybase SQL Server", "SQLAnywhere"}) {
    SCOPED_TRACE(rdbms);
    db->SetRdbms(rdbms);
    auto q = NewQuery("select k, q = convert(int, 'x' + convert(varchar(5), k)) from zerotab");
    q->SetShowDbMessages(TShowDbMessages{});
    try {
      q->DescribeColumns();
    } catch (const Exception&) {
    }
    EXPECT_EQ(q->ColCount(), 2);
    EXPECT_EQ(q->GetColName(2), "q");
    if (String(rdbms) == "Sybase SQL Server") {
      EXPECT_EQ(q->ErrorText(), "");
    } else {
      EXPECT_NE(q->ErrorText(), "");
    }
  }
}

}  // namespace
