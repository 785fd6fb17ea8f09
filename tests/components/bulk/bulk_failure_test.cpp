// The checks and failures of a copy on the calling thread: every row of
// the failure table with its text, the set-up calls that fail, the table
// name as a delimited identifier, the monitor trace of the set-up, and the
// sides released on every way out so that the connections stay usable.
#include <gtest/gtest.h>

#include <functional>

#include "BulkFixture.h"
#include "OpenClientTesting.h"
#include "QueryFixture.h"

namespace {

using bulktest::BulkTest;
using bulktest::Rows;

// The class and text of what an action raises.
String Outcome(const std::function<void()>& action) {
  // Runs the action and turns what it throws into "class: message" text, or "EAbort" alone; the
  // first matching handler wins, so the order of the handlers decides the prefix for a class that
  // more than one would match.
  try {
    action();
  } catch (const ECTLibException& e) {
    return "ECTLibException: " + e.Message();
  } catch (const EDatabaseError& e) {
    return "EDatabaseError: " + e.Message();
  } catch (const EAbort&) {
    return "EAbort";
  }
  // No exception gives NoFailure; any class not listed here escapes the helper and fails the test
  // itself.
  return NoFailure;
}

// One row of the failure table: its name becomes the test's suffix, arrange prepares a fresh
// component for that one failure, and outcome is compared in full with Outcome's text, prefix
// included.
struct CheckCase {
  const char* name;
  // Sets the component up for the failure; may make connections.
  std::function<void(TCTLibBulk&, std::vector<std::unique_ptr<TCTLibDatabase>>&)> arrange;
  const char* outcome;
};

// Builds a database component that has the bulk login selected and a server set but is never
// connected, so the bulk-login check passes and the copy reaches the not-connected check. The
// returned pointer is its only owner.
std::unique_ptr<TCTLibDatabase> Unconnected(const String& name) {
  auto db = std::make_unique<TCTLibDatabase>(nullptr);
  db->SetName(name);
  db->SetServerName(cp::kServer);
  db->SetConProps(TConProps{cpBulk_Login});
  return db;
}

// Naming a second database and table turns the copy into table to table; the default chk2 has the
// same three columns as chk3, so only the failure that the case sets up can apply.
void TableMode(TCTLibBulk& b, const String& second, const String& table = "chk2") {
  b.SetSrcTarDbName(second);
  b.SetSrcTarTableName(table);
}

// Each case changes one setting of an otherwise valid copy of chk3, so the text it expects comes
// from that one setting alone.
const CheckCase kCheckCases[] = {
    {"BlankDbName", [](TCTLibBulk& b, auto&) { b.SetDbName("  "); }, "EDatabaseError: DBName not specified"},
    {"DbNameWithALeadingBlank", [](TCTLibBulk& b, auto&) { b.SetDbName(" bdb"); },
     "EDatabaseError: Could not find CTLibDatabase component named  bdb"},
    {"NoBulkLogin",
     [](TCTLibBulk& b, auto& extra) {
       // A connected component without the bulk login: the copy must refuse it by name before
       // using it.
       extra.push_back(BulkTest::Connect("plain", TConProps{cpConnect_Only}));
       b.SetDbName("plain");
     },
     "ECTLibException: cpBulk_Login must be selected for database component plain"},
    {"NotConnected",
     [](TCTLibBulk& b, auto& extra) {
       extra.push_back(Unconnected("idle"));
       b.SetDbName("idle");
     },
     "ECTLibException: Not connected to server PUBS"},
    {"SameDbNames", [](TCTLibBulk& b, auto&) { TableMode(b, "bdb", "other"); },
     "ECTLibException: Source and Target DbName may not be the same"},
    {"NoSecondConnection", [](TCTLibBulk& b, auto&) { TableMode(b, "ghost"); },
     "EDatabaseError: Could not find CTLibDatabase component named ghost"},
    {"SecondWithoutBulkLogin",
     [](TCTLibBulk& b, auto& extra) {
       extra.push_back(BulkTest::Connect("plain2", TConProps{cpConnect_Only}));
       TableMode(b, "plain2");
     },
     "ECTLibException: cpBulk_Login must be selected for SrcTar database component plain2"},
    {"SecondNotConnected",
     [](TCTLibBulk& b, auto& extra) {
       extra.push_back(Unconnected("idle2"));
       TableMode(b, "idle2");
     },
     "ECTLibException: Not connected to server PUBS"},
    {"ColumnCountsDiffer", [](TCTLibBulk& b, auto&) { TableMode(b, "bdb2", "chk4"); },
     "ECTLibException: Number of columns in target and source table does not match"},
    {"TemporaryTable", [](TCTLibBulk& b, auto&) { b.SetTableName("#work"); },
     "ECTLibException: Temporary table #work cannot be copied in bulk: its description does not see the "
     "connection's # tables"},
    {"DelimitedPartLeftOpen", [](TCTLibBulk& b, auto&) { b.SetTableName("[a.b"); },
     "ECTLibException: Invalid table name [a.b"},
    {"TextAfterADelimitedPart", [](TCTLibBulk& b, auto&) { b.SetTableName("[a]b"); },
     "ECTLibException: Invalid table name [a]b"},
    {"TooManyParts", [](TCTLibBulk& b, auto&) { b.SetTableName("a.b.c.d"); },
     "ECTLibException: Invalid table name a.b.c.d"},
    // Described by a query that shows nothing: the silent abort.
    {"UnknownTable", [](TCTLibBulk& b, auto&) { b.SetTableName("nosuch"); }, "EAbort"},
    // The name is one delimited identifier: nothing after it runs.
    {"NameIsNotSql", [](TCTLibBulk& b, auto&) { b.SetTableName("chk3 DROP TABLE chk2"); }, "EAbort"},
};

// The shared bulk fixture, run once for each row of kCheckCases.
class CheckFailure : public BulkTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFailure, EndsTheCopyBeforeAnyRowWithItsText) {
  const CheckCase& c = GetParam();
  // chk3 is the table copied and holds one row, chk2 matches its three columns, and chk4 has four
  // columns for the mismatch case.
  Table("chk3", "a int, b int, c int");
  Table("chk2", "a int, b int, c int");
  Table("chk4", "a int, b int, c int, d int");
  Run("INSERT INTO chk3 VALUES (1, 2, 3)");
  std::vector<std::unique_ptr<TCTLibDatabase>> extra;
  // Every case is run in both directions on a new component, so arrange is called again for each
  // direction.
  for (TBulkDirection direction : {bdOut, bdIn}) {
    auto bulk = NewBulk("chk3", direction);
    // The file holds one valid row: a copy in that slipped past a check would raise chk3's count
    // above 1.
    bulk->SetDataFile(WriteFile("chk.txt", "7\t8\t9\r\n"));
    bool afterCopy = false, dbError = false;
    // Neither the end-of-copy event nor the database-error event may fire: a failed check ends the
    // copy before any row and without a server error.
    bulk->AfterCopy = [&](TObject*) { afterCopy = true; };
    bulk->OnDbError = [&](TObject*) { dbError = true; };
    c.arrange(*bulk, extra);
    EXPECT_EQ(Outcome([&] { bulk->Execute(); }), c.outcome);
    EXPECT_FALSE(afterCopy);
    EXPECT_FALSE(dbError);
    // Destroys the components the case made, so the next direction's arrange can create the same
    // names again.
    extra.clear();
  }
  // Nothing was copied, and both connections are free.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM chk3"), (Rows{{"1"}}));
  // chk2 stays empty, so the table-to-table cases copied nothing before they failed.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM chk2"), (Rows{{"0"}}));
  // A statement on db2 succeeding shows that the failed copies left the second connection free.
  Run("SELECT 1", db2.get());
}

// Names each instance after its case, for example Cases/CheckFailure.TooManyParts/0.
INSTANTIATE_TEST_SUITE_P(Cases, CheckFailure, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return String(info.param.name); });

// ---- Set-up calls that fail without a server message -----------------------

struct CallCase {
  // The name of the Open Client call armed to fail; it also forms the expected message.
  const char* call;
  TBulkDirection direction;
};

// Resets the armed failures even when an assertion ends the test early, before the fixture's own
// teardown, so that an armed failure cannot reach later tests.
class FailedSetUpCall : public BulkTest, public ::testing::WithParamInterface<CallCase> {
 protected:
  void TearDown() override {
    oc_fail_reset();
    BulkTest::TearDown();
  }
};

TEST_P(FailedSetUpCall, EndsTheCopyWithTheCallsName) {
  const CallCase& c = GetParam();
  Table("fc", "a int, b varchar(9)");
  Run("INSERT INTO fc VALUES (1, 'a')");
  auto bulk = NewBulk("fc", c.direction);
  // A copy in reads a one-row file; a copy out writes to a new path in the test's file directory.
  bulk->SetDataFile(c.direction == bdIn ? WriteFile("fc.txt", "2\tb\r\n") : FilePath("fc.out"));
  // The test stops unless arming the call reports 1.
  ASSERT_EQ(oc_fail_call(c.call, 1), 1);
  // The message is the call's name and " Failed", for example "ECTLibException: blk_bind Failed".
  EXPECT_EQ(Outcome([&] { bulk->Execute(); }), "ECTLibException: " + String(c.call) + " Failed");
  // Disarmed before the retry, so the second Execute runs without an injected failure.
  oc_fail_reset();
  // The side was let go: the same component copies at once.
  bulk->Execute();
  // A copy in adds row 2 to the one inserted, giving 2; a copy out leaves the table at 1.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM fc"), (Rows{{c.direction == bdIn ? "2" : "1"}}));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedSetUpCall,
                         ::testing::Values(CallCase{"blk_alloc", bdOut}, CallCase{"blk_init", bdIn},
                                           CallCase{"blk_bind", bdOut}, CallCase{"blk_describe", bdOut},
                                           CallCase{"blk_bind", bdIn}),
                         [](const auto& info) {
                           // The direction suffix keeps the two blk_bind cases apart:
                           // "blk_bindOut" and "blk_bindIn".
                           return String(info.param.call) + (info.param.direction == bdIn ? "In" : "Out");
                         });

// ---- Failures during the transfer --------------------------------------------

TEST_F(BulkTest, AFailedFetchRaisesAndKeepsTheOldFile) {
  Table("ff", "a int");
  // Three rows, so that the armed blk_rowxfer failure can come while rows are being transferred.
  Run("INSERT INTO ff VALUES (1) INSERT INTO ff VALUES (2) INSERT INTO ff VALUES (3)");
  const String path = WriteFile("ff.txt", "old");
  auto bulk = NewBulk("ff", bdOut);
  bulk->SetDataFile(path);
  bool afterCopy = false;
  bulk->AfterCopy = [&](TObject*) { afterCopy = true; };
  ASSERT_EQ(oc_fail_call("blk_rowxfer", 2), 1);
  EXPECT_EQ(Outcome([&] { bulk->Execute(); }), "ECTLibException: blk_rowxfer Failed");
  oc_fail_reset();
  EXPECT_FALSE(afterCopy);
  // The file still reads "old": the failed copy out did not overwrite the old file in place.
  EXPECT_EQ(ReadFile("ff.txt"), "old");
  Run("INSERT INTO ff VALUES (4)");
  // 3 rows plus the one inserted after the failure make 4, so the connection takes commands again.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM ff"), (Rows{{"4"}}));
}

TEST_F(BulkTest, ARefusedRowEndsTheCopyAndFreesConnectionAndTable) {
  Table("dup", "a int not null, b varchar(9) null");
  Run("CREATE UNIQUE INDEX dup_a ON dup (a)");
  auto bulk = NewBulk("dup", bdIn);
  // The third line repeats key 1, which the unique index refuses after the first two rows have
  // been sent.
  bulk->SetDataFile(WriteFile("dup.txt", "1\tx\r\n2\ty\r\n1\tz\r\n"));
  const String outcome = Outcome([&] { bulk->Execute(); });
  // The server's refusal raises through message reporting.
  EXPECT_NE(outcome, NoFailure);
  // The two rows before the refused one are counted even though the copy failed.
  EXPECT_EQ(bulk->RowsCopied(), 2u);
  // The open batch was abandoned; the table is not locked for the other
  // connection, and this one takes commands again.
  Run("INSERT INTO dup VALUES (5, 'v')", db2.get());
  // Only row 5 is seen: the two rows sent before the refusal were not kept, and the insert from
  // db2 was not held back by the table.
  EXPECT_EQ(Select("SELECT a FROM dup"), (Rows{{"5"}}));
}

TEST_F(BulkTest, ASetUpNeverCancelsOtherWorkOnTheConnection) {
  Table("cur", "a int");
  Run("INSERT INTO cur VALUES (1) INSERT INTO cur VALUES (2) INSERT INTO cur VALUES (3)");
  TCTLibQuery cursor(nullptr);
  cursor.SetDbName("bdb");
  cursor.SetIsCursor(true);
  // One row per fetch leaves the cursor open with rows still pending when the copy starts on the
  // same database name.
  cursor.SetCurFetchRows(1);
  cursor.SetSql("SELECT a FROM cur ORDER BY a");
  cursor.Execute();
  ASSERT_TRUE(cursor.FetchNext());
  EXPECT_EQ(cursor.GetValue(1), "1");
  auto bulk = NewBulk("cur", bdOut);
  bulk->SetDataFile(FilePath("cur.txt"));
  bulk->Execute();
  EXPECT_EQ(ReadFile("cur.txt"), "1\r\n2\r\n3\r\n");
  // The cursor goes on at row 2 after the copy, so the copy's set-up left the open cursor in
  // place.
  ASSERT_TRUE(cursor.FetchNext());
  EXPECT_EQ(cursor.GetValue(1), "2");
}

// Names that are keywords or hold brackets or dots are copied both ways,
// to a file and back and from table to table, whether TableName gives them
// plain or delimited already.
TEST_F(BulkTest, TableNamesThatAreKeywordsOrHoldBracketsAreCopied) {
  struct Case {
    // Each case gives the same table three ways: as CREATE reads it, as a plain name and as an
    // already delimited name.
    const char* created;  // as the server reads it
    const char* plain;    // as TableName may give it
    const char* delimited;
  } cases[] = {
      {"[select]", "select", "[select]"},
      {"[a]]b]", "a]b", "[a]]b]"},
      {"[my table]", "my table", "master..[my table]"},
      {"[x.y]", "\"x.y\"", "[x.y]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created);
    Table(c.created, "a int");
    Run(String("INSERT INTO ") + c.created + " VALUES (4)");
    auto out = NewBulk(c.plain, bdOut);
    out->SetDataFile(FilePath("kw.txt"));
    // Copy out by the plain name writes the single row, giving the file "4\r\n".
    EXPECT_EQ(FailureOf<ECTLibException>([&] { out->Execute(); }), NoFailure);
    EXPECT_EQ(ReadFile("kw.txt"), "4\r\n");
    // Copy in by the delimited name reads that row back into the same table, which then has 2
    // rows.
    auto in = NewBulk(c.delimited, bdIn);
    in->SetDataFile(FilePath("kw.txt"));
    EXPECT_EQ(FailureOf<ECTLibException>([&] { in->Execute(); }), NoFailure);
    // Table to table, the second side named the other way.
    auto across = NewBulk(c.plain, bdOut);
    across->SetSrcTarDbName("bdb2");
    across->SetSrcTarTableName(c.delimited);
    EXPECT_EQ(FailureOf<ECTLibException>([&] { across->Execute(); }), NoFailure);
    // The count 4 is 1 inserted, plus 1 read back from the file, plus the 2 rows then copied
    // across into the table of the same name.
    EXPECT_EQ(Select(String("SELECT COUNT(*) FROM ") + c.created), (Rows{{"4"}}));
  }
  String delimited;
  // Each dot-separated part is bracketed and a "]" inside it doubled, so "o]w" becomes "[o]]w]".
  ASSERT_TRUE(DelimitedTableName("db.o]w.t", delimited));
  EXPECT_EQ(delimited, "[db].[o]]w].[t]");
  // An empty owner part stays empty, and a quoted part is unquoted with its doubled quote made
  // single before being bracketed: "a""b" becomes [a"b].
  ASSERT_TRUE(DelimitedTableName("[db]..\"a\"\"b\"", delimited));
  EXPECT_EQ(delimited, "[db]..[a\"b]");
}

TEST_F(BulkTest, TheSetUpTracesEachBulkCallToTheMonitor) {
  Table("mon", "a int, bb varchar(9), ccc int");
  cp::MonitorStandIn monitor;
  TComponent owner(nullptr);
  auto bulk = NewBulk("mon", bdOut, &owner);
  bulk->SetMonitor(true);
  bulk->SetDataFile(FilePath("mon.txt"));
  bulk->Execute();
  // One allocation and one init, then a describe followed by a bind for each column in table
  // order: the three columns give three pairs, with blk_bind naming each column.
  EXPECT_EQ(monitor.Lines(), (std::vector<String>{
                                 "Open-Client: blk_alloc(BLK_VERSION_100)",
                                 "Open-Client: blk_init(CS_BLK_OUT)",
                                 "Open-Client: blk_describe",
                                 "Open-Client: blk_bind - Column Name : a",
                                 "Open-Client: blk_describe",
                                 "Open-Client: blk_bind - Column Name : bb",
                                 "Open-Client: blk_describe",
                                 "Open-Client: blk_bind - Column Name : ccc",
                             }));
}

}  // namespace
