// TCTTable writes: the row check, edits, inserts and deletes in their
// transactions on both dialects, the failures that leave the record as it
// was, key values bound exactly, and the trace of one update.
#include "TableFixture.h"

#include <algorithm>

#include "DateUtils.h"
#include "OpenClientTesting.h"

namespace cp {
namespace {

using Lines = std::vector<std::vector<String>>;

class TableWriteTest : public TableTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    UseDialect(GetParam());
  }
  // t_w: key k (unique index), name; rows 1..3.
  void MakeKeyed() {
    Remake("t_w", "create table t_w (k int, name varchar(20) null) create unique index ix_k on t_w (k) "
                  "insert t_w values (1, 'one') insert t_w values (2, 'two') insert t_w values (3, 'three')");
    table->SetTableName("t_w");
    table->Open();
  }
  Lines Held() { return ServerRows("select k, name from t_w order by k"); }
  Lines TranCount() { return ServerRows("select @@trancount"); }
};

TEST_P(TableWriteTest, EditInsertAndDeleteCommit) {
  MakeKeyed();
  Locate("k", "2");
  table->Edit();
  table->FieldByName("name")->SetAsString("TWO");
  table->Post();
  table->Insert();
  table->FieldByName("k")->SetAsInteger(4);
  table->FieldByName("name")->SetAsString("four");
  table->Post();
  Locate("k", "1");
  table->Delete();
  EXPECT_EQ(Held(), (Lines{{"2", "TWO"}, {"3", "three"}, {"4", "four"}}));
  EXPECT_EQ(TranCount(), (Lines{{"0"}})) << "every transaction ended";
  EXPECT_FALSE(table->Prepared());
  Locate("k", "3");
  table->Edit();
  table->FieldByName("name")->Clear();
  table->Post();
  EXPECT_EQ(ServerRows("select count(*) from t_w where name is null"), (Lines{{"1"}})) << "an emptied field is NULL";
}

TEST_P(TableWriteTest, RowDeletedByAnotherConnectionSinceItWasFetched) {
  MakeKeyed();
  Locate("k", "2");
  RawConnection().Run("delete t_w where k = 2");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Edit(); }), "tbl: No record found, but one expected");
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Delete(); }), "tbl: No record found, but one expected");
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("k")->AsInteger(), 2) << "the record stays in the cache";
}

// The other connection changes the key between Edit and Post: the UPDATE
// finds no row, is rolled back, and the record stays in edit.
TEST_P(TableWriteTest, UpdateAffectingNoRowRollsBack) {
  MakeKeyed();
  Locate("k", "2");
  table->Edit();
  RawConnection().Run("update t_w set k = 20 where k = 2");
  table->FieldByName("name")->SetAsString("lost");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Post(); }),
            "tbl: Record was not posted. The underlying data could have been changed since retrieval");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "lost");
  EXPECT_EQ(TranCount(), (Lines{{"0"}}));
  EXPECT_FALSE(table->Prepared());
  EXPECT_EQ(Held(), (Lines{{"1", "one"}, {"3", "three"}, {"20", "two"}}));
  table->Cancel();
  Locate("k", "3");
  RawConnection().Run("delete t_w where k = 3");
  table->SetCheckDups(false);
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Delete(); }),
            "tbl: Record was not deleted. The underlying data could have been changed since retrieval");
}

TEST_P(TableWriteTest, KeyMatchingTwoRows) {
  Remake("t_dup", "create table t_dup (k int, v int) create index ix_k on t_dup (k) "
                  "insert t_dup values (1, 10) insert t_dup values (1, 11) insert t_dup values (2, 20)");
  table->SetTableName("t_dup");
  table->Open();
  Locate("k", "1");
  const String twice = "tbl: Multiple records found, but only one expected";
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Edit(); }), twice);
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Delete(); }), twice);
  EXPECT_EQ(table->State(), dsBrowse);
  table->SetCheckDups(false);
  table->Edit();
  table->FieldByName("v")->SetAsInteger(99);
  table->Post();
  EXPECT_EQ(ServerRows("select k, v from t_dup order by k, v"), (Lines{{"1", "99"}, {"1", "99"}, {"2", "20"}}))
      << "without the check the UPDATE reaches both rows";
}

// A table without index: every data field finds the row, and a NULL is
// told from an empty text.
TEST_P(TableWriteTest, NullAndEmptyTextInTheKeyAreDifferentRows) {
  Remake("t_ne", "create table t_ne (s varchar(10) null, v int) "
                 "insert t_ne values (null, 1) insert t_ne values ('', 2)");
  table->SetTableName("t_ne");
  table->Open();
  EXPECT_EQ(table->KeyCount(), 0);
  EXPECT_EQ(table->SelectText(), "SELECT s, v FROM master..t_ne");
  Locate("v", "2");
  ASSERT_FALSE(table->FieldByName("s")->IsNull());
  table->Edit();
  table->FieldByName("v")->SetAsInteger(20);
  table->Post();
  Locate("v", "1");
  ASSERT_TRUE(table->FieldByName("s")->IsNull());
  table->Edit();
  table->FieldByName("v")->SetAsInteger(10);
  table->Post();
  EXPECT_EQ(ServerRows("select isnull(s, 'NULL'), v from t_ne order by v"), (Lines{{"NULL", "10"}, {"", "20"}}));
  Locate("v", "20");
  table->Delete();
  EXPECT_EQ(ServerRows("select isnull(s, 'NULL'), v from t_ne order by v"), (Lines{{"NULL", "10"}}));
}

// A float of 17 significant digits and a time with milliseconds as the key:
// their texts would find no row.
TEST_P(TableWriteTest, FloatAndDateTimeWithMillisecondsAsTheKey) {
  Remake("t_fd", "create table t_fd (f float, d datetime, v int) create unique index ix on t_fd (f, d) "
                 "insert t_fd values (0.1 + 0.2, 'Sep  7 2025  4:32:53:490PM', 1) "
                 "insert t_fd values (1.0 / 3.0, 'Sep  7 2025  4:32:53:493PM', 2)");
  table->SetTableName("t_fd");
  table->Open();
  ASSERT_EQ(table->KeyCount(), 2);
  Locate("v", "1");
  table->Edit();
  table->FieldByName("v")->SetAsInteger(10);
  table->Post();
  Locate("v", "2");
  table->Delete();
  EXPECT_EQ(ServerRows("select v from t_fd"), (Lines{{"10"}}));
}

TEST_P(TableWriteTest, FailedExecutionLeavesNothingPrepared) {
  MakeKeyed();
  table->Insert();
  table->FieldByName("k")->SetAsInteger(1);  // the unique index refuses it
  EXPECT_THROW(table->Post(), EDatabaseError);
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_FALSE(table->Prepared());
  EXPECT_EQ(TranCount(), (Lines{{"0"}}));
  table->FieldByName("k")->SetAsInteger(5);
  table->Post();
  EXPECT_EQ(Held().size(), 4u) << "the next write runs as usual";
}

TEST_P(TableWriteTest, CachedUpdatesSendNothingButStillCheck) {
  MakeKeyed();
  table->SetCachedUpdates(true);
  Locate("k", "1");
  table->Edit();
  table->FieldByName("name")->SetAsString("cached");
  table->Post();
  table->Insert();
  table->FieldByName("k")->SetAsInteger(9);
  table->Post();
  Locate("k", "3");
  table->Delete();
  EXPECT_EQ(Held(), (Lines{{"1", "one"}, {"2", "two"}, {"3", "three"}}));
  EXPECT_EQ(Column("k"), (std::vector<String>{"9", "1", "2"})) << "the insert went in before the current record";
  EXPECT_EQ(Column("name"), (std::vector<String>{"", "cached", "two"}));
  RawConnection().Run("delete t_w where k = 2");
  Locate("k", "2");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Edit(); }), "tbl: No record found, but one expected");
}

// Under the server's nocount switch no count comes back: writes still
// commit.
TEST_P(TableWriteTest, WritesUnderNoCount) {
  db->SetProcOptions(TProcOptions{poNoCount});
  MakeKeyed();
  Locate("k", "1");
  table->Edit();
  table->FieldByName("name")->SetAsString("uno");
  table->Post();
  Locate("k", "2");
  table->Delete();
  EXPECT_EQ(Held(), (Lines{{"1", "uno"}, {"3", "three"}}));
}

// What the row check at Edit saw may change before Post: a write that
// reaches no row, or (with CheckDups) more than one, is rolled back and the
// record stays in edit. The table counts its writes itself, so the same
// holds under the connection's nocount switch.
TEST_P(TableWriteTest, PostThatChangesNoRowOrSeveralRowsIsRolledBack) {
  struct Case {
    bool NoCount;
    const char* Meanwhile;  // run by another connection between Edit and Post
    const char* Failure;
  };
  const Case cases[] = {
      {false, "insert t_nk values (2, 'again')", "tbl: Multiple records found, but only one expected"},
      {true, "insert t_nk values (2, 'again')", "tbl: Multiple records found, but only one expected"},
      {true, "delete t_nk where k = 2",
       "tbl: Record was not posted. The underlying data could have been changed since retrieval"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Meanwhile + String(c.NoCount ? " under nocount" : ""));
    table->Close();
    Remake("t_nk", "create table t_nk (k int, name varchar(20) null) create index ix_k on t_nk (k) "
                   "insert t_nk values (1, 'one') insert t_nk values (2, 'two')");
    Run(c.NoCount ? "set nocount on" : "set nocount off");
    table->SetTableName("t_nk");
    table->Open();
    const Lines before = ServerRows("select k, name from t_nk order by k, name");
    Locate("k", "2");
    table->Edit();
    RawConnection().Run(c.Meanwhile);
    const Lines meanwhile = ServerRows("select k, name from t_nk order by k, name");
    table->FieldByName("name")->SetAsString("changed");
    EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Post(); }), c.Failure);
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(ServerRows("select k, name from t_nk order by k, name"), meanwhile) << "nothing was committed";
    EXPECT_EQ(TranCount(), (Lines{{"0"}}));
    EXPECT_FALSE(table->Prepared());
    table->Cancel();
    EXPECT_NE(before, meanwhile);
  }
  Run("set nocount off");
}

// The server gives the identity and the defaults; the cache holds what was
// posted (NULL for both) until the dataset is opened again.
TEST_P(TableWriteTest, RowJustInsertedThenEdited) {
  Remake("t_id", "create table t_id (id numeric(9) identity, k int, note varchar(10) default 'dflt' null) "
                 "create unique index ix_k on t_id (k) insert t_id (k) values (1)");
  table->SetTableName("t_id");
  table->Open();
  table->Insert();
  table->FieldByName("k")->SetAsInteger(2);
  table->Post();
  EXPECT_TRUE(table->FieldByName("id")->IsNull());
  EXPECT_TRUE(table->FieldByName("note")->IsNull());
  table->Edit();  // found by its key k
  table->FieldByName("note")->SetAsString("edited");
  table->Post();
  EXPECT_EQ(ServerRows("select id, k, note from t_id order by k"), (Lines{{"1", "1", "dflt"}, {"2", "2", "edited"}}));
}

// A trigger that rolls the transaction back: the dataset's own ROLLBACK
// finds no transaction, and the trigger's error is the one raised.
TEST_P(TableWriteTest, RollbackWithoutTransactionKeepsTheOriginalError) {
  MakeKeyed();
  Run("create trigger tr_w on t_w for update as begin rollback transaction raiserror 20001 'refused by trigger' end");
  Locate("k", "1");
  table->Edit();
  table->FieldByName("name")->SetAsString("x");
  const String failure = FailureOf<Exception>([&] { table->Post(); });
  EXPECT_EQ(failure.find("ROLLBACK"), String::npos) << failure;
  EXPECT_NE(failure, NoFailure);
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(TranCount(), (Lines{{"0"}}));
  EXPECT_EQ(Held()[0], (std::vector<String>{"1", "one"}));
}

INSTANTIATE_TEST_SUITE_P(BothDialects, TableWriteTest, ::testing::Values(SqlServer, SqlAnywhere),
                         [](const auto& info) { return String(info.param) == SqlServer ? "SqlServer" : "SqlAnywhere"; });

// Edit and post with no change sends nothing; one update's trace in order.
TEST_F(TableTest, TraceOfOneUpdate) {
  Remake("t_tr", "create table t_tr (k int, v int) create unique index ix on t_tr (k) insert t_tr values (1, 2)");
  MonitorStandIn monitor;
  table->SetMonitor(true);
  table->SetTableName("t_tr");
  table->Open();
  table->SetCheckDups(false);
  table->Edit();
  monitor.Clear();
  table->Post();
  EXPECT_EQ(monitor.Lines(), (std::vector<String>{"Flow : ** Start of UPDATE **"}));
  table->Edit();
  table->FieldByName("v")->SetAsInteger(3);
  monitor.Clear();
  table->Post();
  std::vector<String> lines;
  for (const String& line : monitor.Lines())
    if (line.rfind("Open-Client: ct_results", 0) != 0) lines.push_back(line);
  const std::vector<String> expected{
      "Flow : ** Start of UPDATE **",
      "Open-Client: ct_cmd_alloc",
      "SQL Execute: BEGIN TRAN",
      "Open-Client: ct_send",
      "Open-Client: ct_cmd_drop",
      "Open-Client: ct_cmd_alloc",
      "Open-Client: ct_dynamic(CS_PREPARE)",
      "Open-Client: ct_cmd_alloc",
      "Open-Client: ct_param : Column = v",
      "Open-Client: ct_param : Column = where_k",
      "SQL Execute: UPDATE master..t_tr SET v=:v WHERE 1=1 AND k=:where_k",
      "Open-Client: ct_send",
      "Open-Client: ct_res_info(CS_ROW_COUNT) - RowCount : 1",
      "Open-Client: ct_cmd_drop",
      "Open-Client: ct_dynamic(CS_DEALLOC)",
      "Open-Client: ct_cmd_alloc",
      "SQL Execute: COMMIT TRAN",
      "Open-Client: ct_send",
      "Open-Client: ct_cmd_drop",
      "Flow : ** End of UPDATE **",
  };
  EXPECT_EQ(lines, expected);
}

// A dataset of the connection holding a prepared statement: the table's
// own statements take other identifiers.
class THoldingDataSet : public TCTDataSet {
 public:
  using TCTDataSet::TCTDataSet;
  ~THoldingDataSet() override { CloseForDestruction(); }
  void Hold(const String& sql) {
    FStatementText = sql;
    Prepare();
  }
};

TEST_F(TableTest, AnotherDatasetsPreparedStatementOnTheConnection) {
  Remake("t_two", "create table t_two (k int, v int) create unique index ix on t_two (k) insert t_two values (1, 2)");
  THoldingDataSet holder(nullptr);
  holder.SetDbName("qdb");
  holder.Hold("select k from t_two where k = ?");
  ASSERT_TRUE(holder.Prepared());
  table->SetTableName("t_two");
  table->Open();
  table->Edit();
  table->FieldByName("v")->SetAsInteger(7);
  table->Post();
  EXPECT_EQ(ServerRows("select v from t_two"), (Lines{{"7"}}));
  EXPECT_TRUE(holder.Prepared());
  holder.UnPrepare();
}

// The row check's cursor is closed and its command dropped on both
// dialects, and its statement released.
TEST_P(TableWriteTest, RowCheckLeavesNoCursorOpen) {
  MakeKeyed();
  MonitorStandIn monitor;
  table->SetMonitor(true);
  table->Edit();
  table->Cancel();
  const std::vector<String> lines = monitor.Lines();
  const auto count = std::find(lines.begin(), lines.end(), "SQL Data Out: - Count : 1");
  ASSERT_NE(count, lines.end());
  EXPECT_EQ(std::vector<String>(count + 1, lines.end()),
            (std::vector<String>{"Open-Client: ct_cursor(CS_CURSOR_CLOSE)", "Open-Client: ct_cmd_drop",
                                 "Open-Client: ct_dynamic(CS_DEALLOC)"}));
  EXPECT_FALSE(table->Prepared());
}

// A BEGIN TRAN that cannot run (its command is refused): the write ends
// with its error and the record stays; a delete sends ROLLBACK TRAN after
// it, an edit sends nothing more.
TEST_P(TableWriteTest, FailedBeginTransaction) {
  MakeKeyed();
  table->SetCheckDups(false);
  MonitorStandIn monitor;
  table->SetMonitor(true);
  struct Case {
    const char* Operation;
    bool RollsBack;
  };
  for (const Case c : {Case{"edit", false}, Case{"delete", true}}) {
    SCOPED_TRACE(c.Operation);
    Locate("k", "1");
    monitor.Clear();
    ASSERT_EQ(oc_fail_call("ct_cmd_alloc", 1), 1);
    const String failure = FailureOf<EDatabaseError>([&] {
      if (String(c.Operation) == "edit") {
        table->Edit();
        table->FieldByName("name")->SetAsString("changed");
        table->Post();
      } else {
        table->Delete();
      }
    });
    oc_fail_reset();
    EXPECT_EQ(failure, "tbl: Error encountered while beginning transaction");
    const std::vector<String> lines = monitor.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SQL Execute: ROLLBACK TRAN"), c.RollsBack ? 1 : 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Open-Client: ct_dynamic(CS_PREPARE)"), 0);
    table->Cancel();
    EXPECT_EQ(table->FieldByName("k")->AsInteger(), 1);
  }
  EXPECT_EQ(Held(), (Lines{{"1", "one"}, {"2", "two"}, {"3", "three"}}));
  EXPECT_EQ(TranCount(), (Lines{{"0"}}));
}

// A quote in the table name goes into the catalogue's literals doubled.
TEST_P(TableWriteTest, TableNameWithAQuote) {
  RawConnection().Run("if object_id('it''s') is not null drop table [it's]");
  Run("create table [it's] (k int, v int) create unique index [ix'k] on [it's] (k) insert [it's] values (1, 2)");
  table->SetTableName("it's");
  table->Open();
  EXPECT_EQ(table->KeyCount(), 1);
  table->Edit();
  table->FieldByName("v")->SetAsInteger(3);
  table->Post();
  EXPECT_EQ(ServerRows("select k, v from [it's]"), (Lines{{"1", "3"}}));
}

}  // namespace
}  // namespace cp

namespace cp {
namespace {

// Under chained transactions the row cursor, with rows still to come, holds
// no lock that the writes on the connection would wait for.
TEST_F(TableTest, WritesUnderChainedTransactionsWithRowsLeft) {
  String batch = "create table t_ch (k int, v int) create unique index ix on t_ch (k) ";
  for (int i = 1; i <= 40; ++i) batch += "insert t_ch values (" + IntToStr(i) + ", 0) ";
  Remake("t_ch", batch);
  db->SetProcOptions(TProcOptions{poChainXActs});
  table->SetFetchRows(5);
  table->SetTableName("t_ch");
  table->Open();
  table->Edit();
  table->FieldByName("v")->SetAsInteger(1);
  table->Post();
  table->Next();
  table->Delete();
  EXPECT_EQ(ServerRows("select count(*), sum(v) from t_ch"), (std::vector<std::vector<String>>{{"39", "1"}}));
}

}  // namespace
}  // namespace cp
