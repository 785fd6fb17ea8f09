// Cursors through the published interface: the declare, rows and open
// batched before one ct_send and their result sequence, the cursor status
// and name, close with and without deallocation and a reopen, rows read
// in exchanges while other commands of the same connection insert, update,
// delete, commit and roll back (the snapshot taken at the open), the
// table dataset's exact sequence around its row cursor, a cursor declared
// on a prepared statement with parameters, cursor names per command, and
// the refusals with their messages; a cursor over a batch of several
// SELECTs, one cursor result each, all from the snapshot of the open.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>

#include "CursorTestSupport.h"
#include "Thread.h"
#include "storage/Storage.h"

namespace {

using octest::CursorFixture;
using octest::Reader;

constexpr const char* kSucceed = "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n";

class CursorTest : public CursorFixture {
 protected:
  void SetUp() override {
    CursorFixture::SetUp();
    std::string fill = "create table t (k int primary key, v varchar(20))\n";
    for (int k = 1; k <= 10; ++k)
      fill += "insert t values (" + std::to_string(k) + ", 'v" + std::to_string(k) + "')\n";
    Lang(fill);
  }

  // Declares, sets the rows per exchange and opens, in one send; reads the
  // results up to `limit` rows.
  std::string DeclareAndOpen(CS_COMMAND* c, const char* name, const char* text, CS_INT rows,
                             Reader& reader, int limit, CS_INT option = CS_READ_ONLY) {
    std::string out = Calling([&] {
      return ct_cursor(c, CS_CURSOR_DECLARE, name, CS_NULLTERM, text, CS_NULLTERM, option);
    });
    out += Calling([&] {
      return ct_cursor(c, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, rows);
    });
    out += Calling([&] {
      return ct_cursor(c, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
    });
    out += Calling([&] { return ct_send(c); });
    return out + reader.Go(limit);
  }

  std::string Close(CS_COMMAND* c, CS_INT option) {
    std::string out = Calling([&] {
      return ct_cursor(c, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, option);
    });
    return out + SendAll(c);
  }

  static std::string Rows(int from, int to, const char* prefix = "v") {
    std::string out;
    for (int k = from; k <= to; ++k)
      out += "ROW " + std::to_string(k) + "|" + prefix + std::to_string(k) + "\n";
    return out;
  }

  static std::string Name(CS_COMMAND* c) {
    char name[64] = {};
    CS_INT len = 0;
    if (ct_cmd_props(c, CS_GET, CS_CUR_NAME, name, sizeof name, &len) != CS_SUCCEED) return "-";
    return std::string(name, static_cast<size_t>(len));
  }
};

TEST_F(CursorTest, BatchedDeclareRowsOpenGiveTheCursorResultAndStatus) {
  CS_COMMAND* c = NewCommand();
  EXPECT_EQ(Status(c), CS_CURSTAT_NONE);
  EXPECT_EQ(Name(c), "-");
  Reader reader(c);
  EXPECT_EQ(DeclareAndOpen(c, "t_rcur", "select k, v from t order by k", 3, reader, 4),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 4));
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  EXPECT_EQ(Name(c), "t_rcur");
  CS_INT rows = 0;
  EXPECT_EQ(ct_cmd_props(c, CS_GET, CS_CUR_ROWCOUNT, &rows, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(reader.Go(), Rows(5, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
  // Open until closed, also after its last row.
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
  EXPECT_EQ(Status(c), CS_CURSTAT_NONE);
  EXPECT_EQ(ct_cmd_drop(c), CS_SUCCEED);
  commands.pop_back();
}

TEST_F(CursorTest, CloseWithoutDeallocAllowsAReopenThatSeesNewRows) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "cu", "select k, v from t where k > 8 order by k", 1, reader,
                           INT_MAX, CS_FOR_UPDATE),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(9, 10) +
                "END_DATA\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_UPDATABLE);
  EXPECT_EQ(Close(c, CS_UNUSED), kSucceed);
  EXPECT_EQ(Status(c), CS_CURSTAT_DECLARED | CS_CURSTAT_CLOSED | CS_CURSTAT_UPDATABLE);
  Lang("insert t values (11, 'v11')");
  ASSERT_EQ(Calling([&] {
              return ct_cursor(c, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
            }),
            "");
  EXPECT_EQ(SendAll(c), "CURSOR_RESULT\n" + Rows(9, 11) + "END_DATA\nCMD_DONE 3\nEND_RESULTS\n");
  EXPECT_EQ(Close(c, CS_UNUSED), kSucceed);
  ASSERT_EQ(Calling([&] {
              return ct_cursor(c, CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED,
                               CS_UNUSED);
            }),
            "");
  EXPECT_EQ(SendAll(c), kSucceed);
  EXPECT_EQ(Status(c), CS_CURSTAT_NONE);
}

TEST_F(CursorTest, RowsStayAsAtTheOpenWhileTheConnectionWritesCommitsAndRollsBack) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "snap", "select k, v from t order by k", 2, reader, 3),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 3));
  // Ahead of the cursor, behind it, and a rollback, between fetches.
  EXPECT_EQ(Lang("insert t values (20, 'v20')"), "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(Lang("update t set v = 'new' where k in (2, 7)"),
            "CMD_SUCCEED\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Lang("delete t where k in (1, 8)"), "CMD_SUCCEED\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(2), Rows(4, 5));
  EXPECT_EQ(Lang("begin tran delete t where k = 9 insert t values (30, 'v30') rollback tran"),
            "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\n"
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(), Rows(6, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
  // The connection's own view has every change.
  EXPECT_EQ(Lang("select k, v from t where k in (2, 7, 8, 9, 20, 30) order by k"),
            "ROW_RESULT\nROW 2|new\nROW 7|new\nROW 9|v9\nROW 20|v20\nEND_DATA\nCMD_DONE 4\n"
            "END_RESULTS\n");
}

// The table dataset's writes while its row cursor is open: "BEGIN TRAN",
// the UPDATE prepared with its parameters and executed on a command of its
// own, the deallocation, "COMMIT TRAN", then the next fetch.
TEST_F(CursorTest, TableDatasetWriteSequenceWithItsRowCursorOpen) {
  CS_COMMAND* row = NewCommand();
  Reader reader(row);
  ASSERT_EQ(DeclareAndOpen(row, "tbl123_rcur", "SELECT k, v FROM t ORDER BY k ASC", 10, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 1));
  EXPECT_EQ(Lang("BEGIN TRAN"), kSucceed);
  CS_COMMAND* prep = NewCommand();
  ASSERT_EQ(ct_dynamic(prep, CS_PREPARE, "PrepId", CS_NULLTERM,
                       "UPDATE t SET v=? WHERE 1=1 AND k=?", CS_NULLTERM),
            CS_SUCCEED);
  EXPECT_EQ(SendAll(prep), kSucceed);
  CS_COMMAND* exec = NewCommand();
  ASSERT_EQ(ct_dynamic(exec, CS_EXECUTE, "PrepId", CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
  CS_DATAFMT text{};
  text.datatype = CS_CHAR_TYPE;
  text.maxlength = 7;
  text.status = CS_INPUTVALUE;
  ASSERT_EQ(ct_param(exec, &text, "changed", 7, 0), CS_SUCCEED);
  CS_DATAFMT key{};
  key.datatype = CS_INT_TYPE;
  key.maxlength = 4;
  key.status = CS_INPUTVALUE;
  CS_INT k = 5;
  ASSERT_EQ(ct_param(exec, &key, &k, 4, 0), CS_SUCCEED);
  EXPECT_EQ(SendAll(exec), "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  ASSERT_EQ(ct_dynamic(prep, CS_DEALLOC, "PrepId", CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(SendAll(prep), kSucceed);
  EXPECT_EQ(Lang("COMMIT TRAN"), kSucceed);
  EXPECT_EQ(reader.Go(), Rows(2, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
  EXPECT_EQ(Lang("select v from t where k = 5"),
            "ROW_RESULT\nROW changed\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// The row check: a count cursor on a prepared statement, its parameters
// sent with the open.
TEST_F(CursorTest, CursorDeclaredOnAPreparedStatementTakesItsParametersAtTheOpen) {
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(ct_dynamic(c, CS_PREPARE, "PrepId", CS_NULLTERM,
                       "SELECT COUNT(*) FROM t WHERE 1=1 AND k=?", CS_NULLTERM),
            CS_SUCCEED);
  ASSERT_EQ(SendAll(c), kSucceed);
  ASSERT_EQ(ct_dynamic(c, CS_CURSOR_DECLARE, "PrepId", CS_NULLTERM, "t_defcur", CS_NULLTERM),
            CS_SUCCEED);
  ASSERT_EQ(ct_cursor(c, CS_CURSOR_OPTION, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_READ_ONLY),
            CS_SUCCEED);
  EXPECT_EQ(SendAll(c), kSucceed);
  EXPECT_EQ(Status(c), CS_CURSTAT_DECLARED | CS_CURSTAT_RDONLY);
  EXPECT_EQ(Name(c), "t_defcur");
  for (CS_INT k : {4, 99}) {
    ASSERT_EQ(ct_cursor(c, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, 10), CS_SUCCEED);
    ASSERT_EQ(ct_cursor(c, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED),
              CS_SUCCEED);
    CS_DATAFMT fmt{};
    fmt.datatype = CS_INT_TYPE;
    fmt.maxlength = 4;
    fmt.status = CS_INPUTVALUE;
    ASSERT_EQ(ct_param(c, &fmt, &k, 4, 0), CS_SUCCEED);
    EXPECT_EQ(SendAll(c), std::string("CURSOR_RESULT\nROW ") + (k == 4 ? "1" : "0") +
                              "\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
    EXPECT_EQ(Close(c, CS_UNUSED), kSucceed);
  }
}

// The parameters of a prepared batch of SELECTs reach each of them, in
// the order of their `?` through the whole text.
TEST_F(CursorTest, APreparedBatchOfSelectsTakesItsParametersAcrossItsSelects) {
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(ct_dynamic(c, CS_PREPARE, "Two", CS_NULLTERM, "select count(*) from t where k > ? select v from t where k = ?",
                       CS_NULLTERM),
            CS_SUCCEED);
  ASSERT_EQ(SendAll(c), kSucceed);
  ASSERT_EQ(ct_dynamic(c, CS_CURSOR_DECLARE, "Two", CS_NULLTERM, "two_cur", CS_NULLTERM), CS_SUCCEED);
  ASSERT_EQ(SendAll(c), kSucceed);
  ASSERT_EQ(ct_cursor(c, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED), CS_SUCCEED);
  CS_DATAFMT fmt{};
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = 4;
  fmt.status = CS_INPUTVALUE;
  CS_INT above = 7, key = 3;
  ASSERT_EQ(ct_param(c, &fmt, &above, 4, 0), CS_SUCCEED);
  ASSERT_EQ(ct_param(c, &fmt, &key, 4, 0), CS_SUCCEED);
  EXPECT_EQ(SendAll(c), "CURSOR_RESULT\nROW 3\nEND_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW v3\nEND_DATA\nCMD_DONE 1\n"
                        "END_RESULTS\n");
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
}

TEST_F(CursorTest, CursorNamesBelongToTheirCommand) {
  CS_COMMAND* a = NewCommand();
  CS_COMMAND* b = NewCommand();
  Reader ra(a), rb(b);
  EXPECT_EQ(DeclareAndOpen(a, "same", "select k, v from t order by k", 1, ra, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 1));
  EXPECT_EQ(DeclareAndOpen(b, "same", "select k, v from t order by k desc", 1, rb, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 10|v10\n");
  EXPECT_EQ(ra.Go(1), Rows(2, 2));
  EXPECT_EQ(rb.Go(1), "ROW 9|v9\n");
  // A second cursor of that name on the same command, while it is open.
  ASSERT_EQ(ct_cancel(nullptr, a, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(Status(a), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  ASSERT_EQ(ct_cursor(a, CS_CURSOR_DECLARE, "same", CS_NULLTERM, "select 1", CS_NULLTERM,
                      CS_READ_ONLY),
            CS_SUCCEED);
  EXPECT_EQ(SendAll(a),
            "MSG 16951/16: A cursor named 'same' is already open on this command.\n"
            "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(rb.Go(), "ROW 8|v8\nROW 7|v7\nROW 6|v6\nROW 5|v5\nROW 4|v4\nROW 3|v3\nROW 2|v2\n"
                     "ROW 1|v1\nEND_DATA\nCMD_DONE 10\nEND_RESULTS\n");
}

TEST_F(CursorTest, ServerRefusalsComeAsMessagesAndTheCursorStaysDeclared) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  EXPECT_EQ(DeclareAndOpen(c, "bad", "select * from nosuch", 5, reader, INT_MAX),
            "CMD_SUCCEED\nCMD_DONE -1\n"
            "MSG 208/16: nosuch not found. Specify owner.objectname or use sp_help to check "
            "whether the object exists (sp_help may produce lots of output).\n"
            "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_DECLARED | CS_CURSTAT_RDONLY | CS_CURSTAT_ROWCOUNT);
  CS_COMMAND* d = NewCommand();
  Reader other(d);
  EXPECT_EQ(DeclareAndOpen(d, "norows", "select @@rowcount where 1 = 0", 5, other, INT_MAX).find("MSG 1695"),
            std::string::npos)
      << "a select that finds no row is still a cursor's select";
}

TEST_F(CursorTest, ACursorsTextHoldsSelectsOnlyAndNothingElseRuns) {
  const char* const refused[] = {
      "insert t values (50, 'x')",
      "select * from t delete t",
      "select * from t\ninsert t values (51, 'y')",
      "delete t select * from t",
      "select * into t_copy from t",
      "select k from t where k = 1 update t set v = 'changed'",
      "create table t_made (k int) select * from t",
      "exec sp_who",
      "delete t",
  };
  int n = 0;
  for (const char* text : refused) {
    CS_COMMAND* c = NewCommand();
    Reader reader(c);
    const std::string name = "notselect" + std::to_string(++n);
    EXPECT_EQ(DeclareAndOpen(c, name.c_str(), text, 5, reader, INT_MAX),
              "CMD_SUCCEED\nCMD_DONE -1\n"
              "MSG 16954/16: The statement of cursor '" + name + "' is not a SELECT; nothing was run.\n"
              "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n")
        << text;
  }
  CS_COMMAND* check = NewCommand();
  Reader rows(check);
  EXPECT_EQ(DeclareAndOpen(check, "count",
                           "select count(*), sum(k), min(v), object_id('t_copy'), object_id('t_made') from t", 5,
                           rows, INT_MAX),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 10|55|v1|NULL|NULL\nEND_DATA\nCMD_DONE 1\n"
            "END_RESULTS\n")
      << "no statement of a refused text ran";
  // Selects only, several of them, stay a cursor's text.
  CS_COMMAND* batch = NewCommand();
  Reader first(batch);
  EXPECT_EQ(DeclareAndOpen(batch, "selects", "select k from t where k = 1 select v from t where k = 2", 5, first,
                           INT_MAX),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\n"
            "CURSOR_RESULT\nROW v2\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

TEST_F(CursorTest, CallsOutOfOrderFailWithClientMessages) {
  CS_COMMAND* c = NewCommand();
  auto cursor = [&](CS_INT type, const char* name, const char* text, CS_INT option) {
    return Calling([&] {
      return ct_cursor(c, type, name, name ? CS_NULLTERM : CS_UNUSED, text,
                       text ? CS_NULLTERM : CS_UNUSED, option);
    });
  };
  // Nothing declared: no open, rows, close or deallocation.
  for (CS_INT type : {CS_CURSOR_OPEN, CS_CURSOR_ROWS, CS_CURSOR_CLOSE, CS_CURSOR_DEALLOC})
    EXPECT_NE(cursor(type, nullptr, nullptr, 1).find("CLIENT ct_cursor"), std::string::npos) << type;
  // A declare needs its name and text; updates through the cursor are not built.
  EXPECT_NE(cursor(CS_CURSOR_DECLARE, "x", nullptr, CS_READ_ONLY).find("CLIENT"), std::string::npos);
  EXPECT_NE(cursor(CS_CURSOR_DECLARE, "x", "select 1", 12345).find("CLIENT"), std::string::npos);
  EXPECT_NE(cursor(CS_CURSOR_UPDATE, "x", "update t set v = 'a'", CS_UNUSED).find("CLIENT"),
            std::string::npos);
  EXPECT_EQ(cursor(CS_CURSOR_DECLARE, "x", "select 1", CS_READ_ONLY), "");
  EXPECT_NE(cursor(CS_CURSOR_ROWS, nullptr, nullptr, 0).find("CLIENT"), std::string::npos);
  EXPECT_NE(cursor(CS_CURSOR_CLOSE, nullptr, nullptr, CS_UNUSED).find("CLIENT"), std::string::npos);
  EXPECT_EQ(cursor(CS_CURSOR_OPEN, nullptr, nullptr, CS_UNUSED), "");
  EXPECT_NE(cursor(CS_CURSOR_OPEN, nullptr, nullptr, CS_UNUSED).find("CLIENT"), std::string::npos);
  EXPECT_EQ(SendAll(c), "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\n"
                        "END_RESULTS\n");
  // An open cursor is not deallocated before it is closed, and its rows per
  // exchange and its option are set between the declare and the open:
  // refused now, they leave the cursor as it was.
  EXPECT_NE(cursor(CS_CURSOR_DEALLOC, nullptr, nullptr, CS_UNUSED).find("CLIENT"), std::string::npos);
  const std::string open_refused =
      "CS_FAIL\nCLIENT ct_cursor(): user api layer: external error: The command's cursor is open.\n";
  EXPECT_EQ(cursor(CS_CURSOR_ROWS, nullptr, nullptr, 5), open_refused);
  EXPECT_EQ(cursor(CS_CURSOR_OPTION, nullptr, nullptr, CS_FOR_UPDATE), open_refused);
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  // Closed, the cursor takes them again before its next open.
  EXPECT_EQ(cursor(CS_CURSOR_CLOSE, nullptr, nullptr, CS_UNUSED), "");
  EXPECT_EQ(cursor(CS_CURSOR_ROWS, nullptr, nullptr, 5), "");
  EXPECT_EQ(SendAll(c), kSucceed);
  EXPECT_NE(Calling([&] {
              return ct_cmd_props(c, CS_SET, CS_CUR_STATUS, nullptr, CS_UNUSED, nullptr);
            }).find("CLIENT ct_cmd_props"),
            std::string::npos);
}

// Rows come in exchanges of CS_CURSOR_ROWS: while another command of the
// same thread has results pending, the rows of the last exchange are still
// read, and the next exchange is refused with a client message; once that
// command is done the cursor goes on where it was.
TEST_F(CursorTest, RowsComeInExchangesAndAnExchangeWaitsForTheConnection) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "held", "select k, v from t order by k", 3, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 1));
  CS_COMMAND* other = NewCommand();
  ASSERT_EQ(ct_command(other, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_send(other), CS_SUCCEED);
  EXPECT_EQ(reader.Go(2), Rows(2, 3));
  const std::string refused = reader.Go(1);
  EXPECT_NE(refused.find("CLIENT ct_fetch"), std::string::npos) << refused;
  EXPECT_NE(refused.find("ct_fetch 0"), std::string::npos) << refused;
  ASSERT_EQ(Reader(other).Go(), "ROW_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(), Rows(4, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
}

// A cursor reads the catalogue as the table dataset's index query does; it
// runs on a session of its own, so the connection's `#` tables are not
// among what it can name.
TEST_F(CursorTest, CursorReadsTheCatalogueButNotTheConnectionsTemporaryTables) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  EXPECT_EQ(DeclareAndOpen(c, "cat", "select name from sysobjects where type = 'U'", 10, reader, INT_MAX),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW t\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  ASSERT_EQ(Lang("create table #tmp (a int)"), kSucceed);
  CS_COMMAND* d = NewCommand();
  Reader other(d);
  EXPECT_EQ(DeclareAndOpen(d, "tmp", "select a from #tmp", 10, other, INT_MAX),
            "CMD_SUCCEED\nCMD_DONE -1\n"
            "MSG 208/16: #tmp not found. Specify owner.objectname or use sp_help to check whether the "
            "object exists (sp_help may produce lots of output).\n"
            "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
}

// A cursor ends with its connection: its rows stop with a client message
// (not as a normal end of rows), and its session holds no database file
// open behind the closed connection.
TEST_F(CursorTest, ClosingTheConnectionEndsItsOpenCursors) {
  constexpr const char* kLost = "The connection was closed while the cursor was open; its rows are lost.";
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "open", "select k, v from t order by k", 2, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 1));
  ASSERT_EQ(Lang("create database other"), kSucceed);
  ASSERT_EQ(Lang("use other"), "MSG 5701/10: Changed database context to 'other'.\nCMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_COMMAND* d = NewCommand();
  Reader other(d);
  ASSERT_EQ(DeclareAndOpen(d, "there", "select 1", 1, other, 0),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n");
  ASSERT_EQ(ct_close(con, CS_FORCE_CLOSE), CS_SUCCEED);
  EXPECT_EQ(reader.Go(), std::string("CLIENT ct_fetch(): user api layer: external error: ") +
                             kLost + "\nct_fetch 0\n");
  CS_INT type = 0;
  EXPECT_EQ(Calling([&] { return ct_results(c, &type); }),
            std::string("CS_FAIL\nCLIENT ct_results(): user api layer: external error: ") + kLost + "\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_DECLARED | CS_CURSTAT_CLOSED | CS_CURSTAT_RDONLY);
  // The cursor that had not yet been read fails at its first result.
  EXPECT_EQ(Calling([&] { return ct_results(d, &type); }),
            std::string("CS_FAIL\nCLIENT ct_results(): user api layer: external error: ") + kLost + "\n");
  EXPECT_EQ(ct_cancel(nullptr, c, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(ct_cancel(nullptr, d, CS_CANCEL_ALL), CS_SUCCEED);
  // No session of this process keeps `other` open, so it can be dropped.
  EXPECT_NO_THROW(server::storage::Server::Open(data_dir)->DropDatabase("other"));
}

// CS_CURSOR_ROWS asks for up to that many rows an exchange; the buffer
// holds the rows there are, so a huge count over a small table opens and
// reads like any other.
TEST_F(CursorTest, AHugeRowCountReadsTheRowsThereAre) {
  for (const CS_INT rows : {CS_INT{20000000}, CS_INT{INT_MAX}}) {
    CS_COMMAND* c = NewCommand();
    Reader reader(c);
    EXPECT_EQ(DeclareAndOpen(c, "huge", "select k, v from t order by k", rows, reader, 3),
              "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 3))
        << rows;
    EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
    EXPECT_EQ(reader.Go(), Rows(4, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n") << rows;
    EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
  }
}

// The files this process has open.
int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A cursor read to its end lets go of its session there, though it stays
// open for the program: many such cursors left open keep no database file
// open each, and each still reads as open, gives its CMD_DONE and closes.
TEST_F(CursorTest, CursorsReadToTheirEndAndLeftOpenKeepNoFilesOpen) {
  constexpr int kCursors = 40;
  std::vector<CS_COMMAND*> open;
  std::vector<Reader> readers;
  readers.reserve(kCursors);
  const int before = OpenFiles();
  for (int i = 0; i < kCursors; ++i) {
    CS_COMMAND* c = NewCommand();
    open.push_back(c);
    readers.emplace_back(c);
    const std::string name = "end" + std::to_string(i);
    // All of its rows in the first exchange, then its end: the dataset's
    // count cursor.
    ASSERT_EQ(DeclareAndOpen(c, name.c_str(), "select count(*) from t", 10, readers.back(), 1),
              "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 10\n");
  }
  EXPECT_LE(OpenFiles(), before + 2) << "each open cursor read to its end keeps files open";
  for (int i = 0; i < kCursors; ++i) {
    EXPECT_EQ(Status(open[i]), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
    EXPECT_EQ(readers[i].Go(), "END_DATA\nCMD_DONE 1\nEND_RESULTS\n");
    EXPECT_EQ(Close(open[i], CS_DEALLOC), kSucceed);
  }
}

// A select that fails after some rows: its message and CMD_FAIL come
// with the cursor's last results, after the rows, though the batch ran to
// its end when the last row came in.
TEST_F(CursorTest, AFailureAfterTheRowsComesWithTheCursorsEnd) {
  ASSERT_EQ(Lang("create table n (k int, s varchar(5))\n"
                 "insert n values (1, '10')\ninsert n values (2, '20')\ninsert n values (3, 'x')"),
            "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\n"
            "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  EXPECT_EQ(DeclareAndOpen(c, "tail", "select convert(int, s) from n", 10, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 10\n");
  const int open_files = OpenFiles();
  EXPECT_EQ(reader.Go(),
            "ROW 20\nEND_DATA\n"
            "MSG 249/16: Syntax error during explicit conversion of VARCHAR value 'x' to a INT field.\n"
            "MSG 3621/10: Command has been aborted.\nCMD_FAIL\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(OpenFiles(), open_files);
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
}

// An exchange while another thread's command holds the connection waits
// for it, and goes on once that command's results are read.
TEST_F(CursorTest, ExchangeWaitsForAnotherThreadsCommand) {
  CS_INT seconds = 10;  // a wait that served nothing fails instead of hanging
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "wait", "select k, v from t order by k", 1, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + Rows(1, 1));
  CS_COMMAND* other = NewCommand();
  std::atomic<bool> sent{false}, draining{false}, finished{false};
  std::string drained;
  std::thread worker([&] {
    ct_command(other, CS_LANG_CMD, "select 2", CS_NULLTERM, CS_UNUSED);
    ct_send(other);
    sent = true;
    // This thread's step runs only while the exchange waits for the
    // connection, the one place the waiting thread serves steps.
    TThread::Synchronize(nullptr, [] {});
    draining = true;
    drained = Reader(other).Go();
    finished = true;
  });
  while (!sent) std::this_thread::yield();
  const std::string next = reader.Go(1);
  const bool waited = draining;
  // Should the exchange not have waited, the worker's step still runs.
  while (!finished) CheckSynchronize(10);
  worker.join();
  EXPECT_EQ(next, Rows(2, 2));
  EXPECT_TRUE(waited) << "the exchange ran while the other command held the connection";
  EXPECT_EQ(drained, "ROW_RESULT\nROW 2\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(), Rows(3, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
}

// ---- A batch of several SELECTs ------------------------------------------

// The columns of the command's current result as ct_describe gives them:
// "name:datatype" joined by commas.
std::string Described(CS_COMMAND* c) {
  CS_INT n = 0;
  if (ct_res_info(c, CS_NUMDATA, &n, CS_UNUSED, nullptr) != CS_SUCCEED) return "-";
  std::string out;
  for (CS_INT i = 1; i <= n; ++i) {
    CS_DATAFMT fmt{};
    if (ct_describe(c, i, &fmt) != CS_SUCCEED) return out + "?";
    out += (i > 1 ? "," : "") + std::string(fmt.name, static_cast<size_t>(fmt.namelen)) + ":" +
           std::to_string(fmt.datatype);
  }
  return out;
}

// Each SELECT of the text is a cursor result of its own, described with its
// own columns and ended by its own CS_CMD_DONE counting its rows; the
// rows come CS_CURSOR_ROWS to an exchange in every result, and the text's
// session is let go once the last result's rows are in.
TEST_F(CursorTest, EachSelectOfTheTextIsACursorResultWithItsOwnColumns) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "three",
                           "select k, v from t where k <= 3 order by k\n"
                           "select v as only_v from t where k = 5\n"
                           "select count(*) as n, max(k) as high, min(v) as low from t",
                           2, reader, 0),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n");
  EXPECT_EQ(Described(c), "k:" + std::to_string(CS_INT_TYPE) + ",v:" + std::to_string(CS_CHAR_TYPE));
  EXPECT_EQ(reader.Go(4), Rows(1, 3) + "END_DATA\nCMD_DONE 3\nCURSOR_RESULT\nROW v5\n");
  const int reading = OpenFiles();
  EXPECT_EQ(reader.Go(), "END_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW 10|10|v1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_LT(OpenFiles(), reading) << "the text's session is let go at its end";
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);

  // Stopped at each CS_CURSOR_RESULT, the description is that result's.
  CS_COMMAND* d = NewCommand();
  Reader walk(d);
  ASSERT_EQ(DeclareAndOpen(d, "described", "select k from t where k = 1 select v, k from t where k = 2", 1, walk, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1\n");
  EXPECT_EQ(walk.Go(1), "END_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW v2|2\n");
  EXPECT_EQ(Described(d), "v:" + std::to_string(CS_CHAR_TYPE) + ",k:" + std::to_string(CS_INT_TYPE));
  CS_INT number = 0;
  ASSERT_EQ(ct_res_info(d, CS_CMD_NUMBER, &number, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(number, 3) << "the declare, the first SELECT, then this one";
  EXPECT_EQ(walk.Go(), "END_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// A later result's rows come in exchanges too: while another command of
// the thread has results pending, the rows of the last exchange are read,
// and the next one is refused until that command is done.
TEST_F(CursorTest, ALaterSelectsRowsComeInExchanges) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "later", "select k from t where k = 1 select k, v from t order by k", 3, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1\n");
  CS_COMMAND* other = NewCommand();
  ASSERT_EQ(ct_command(other, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_send(other), CS_SUCCEED);
  // The first exchange of the second SELECT waits for the connection.
  const std::string refused = reader.Go();
  EXPECT_EQ(refused.substr(0, refused.find("CLIENT")), "END_DATA\nCMD_DONE 1\nCURSOR_RESULT\n") << refused;
  EXPECT_NE(refused.find("ct_fetch 0"), std::string::npos) << refused;
  ASSERT_EQ(Reader(other).Go(), "ROW_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(3), Rows(1, 3));
  ASSERT_EQ(ct_command(other, CS_LANG_CMD, "select 2", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_send(other), CS_SUCCEED);
  EXPECT_NE(reader.Go(1).find("CLIENT ct_fetch"), std::string::npos) << "three rows to an exchange";
  ASSERT_EQ(Reader(other).Go(), "ROW_RESULT\nROW 2\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(reader.Go(), Rows(4, 10) + "END_DATA\nCMD_DONE 10\nEND_RESULTS\n");
}

// Every SELECT of the text reads the rows as they stood at the open, also
// one that starts after the connection wrote, committed and rolled back,
// and one after a first SELECT that read no table.
TEST_F(CursorTest, EverySelectOfTheTextSeesTheSnapshotOfTheOpen) {
  struct Case {
    const char* text;
    std::string before;  // read before the writes
    std::string after;   // read after them
  };
  const Case cases[] = {
      {"select k from t where k <= 2 order by k select count(*), sum(k) from t select v from t where k = 2", "ROW 1\n",
       "ROW 2\nEND_DATA\nCMD_DONE 2\nCURSOR_RESULT\nROW 10|55\nEND_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW v2\n"
       "END_DATA\nCMD_DONE 1\nEND_RESULTS\n"},
      {"select 'no table' select count(*), sum(k) from t", "ROW no table\n",
       "END_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW 10|55\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    CS_COMMAND* cmd = NewCommand();
    Reader reader(cmd);
    const std::string name = "snap" + std::to_string(++n);
    ASSERT_EQ(DeclareAndOpen(cmd, name.c_str(), c.text, 1, reader, 1), "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\n" + c.before)
        << c.text;
    EXPECT_EQ(Lang("insert t values (" + std::to_string(20 + n) + ", 'new')"), "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
    EXPECT_EQ(Lang("update t set v = 'changed' where k = 2"), "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
    EXPECT_EQ(Lang("begin tran delete t where k = 3 commit tran"),
              "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
    EXPECT_EQ(Lang("begin tran delete t rollback tran"),
              "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 10\nCMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
    EXPECT_EQ(reader.Go(), c.after) << c.text;
    // Put back as it was for the next case.
    Lang("delete t where k > 10 update t set v = 'v2' where k = 2 insert t values (3, 'v3')");
  }
}

// What the text says between its results comes in its place: a SELECT
// that fails at its first row gives its cursor result, its messages and
// CS_CMD_FAIL, and the text goes on; an unknown table fails its SELECT and
// ends the text; a SELECT with COMPUTE gives its rows only.
TEST_F(CursorTest, FailuresAndComputeBetweenTheResultsComeInOrder) {
  struct Case {
    const char* text;
    std::string results;
  };
  const std::string first = "CURSOR_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\n";
  const Case cases[] = {
      {"select k from t where k = 1 select convert(int, v) from t select v from t where k = 4",
       first +
           "CURSOR_RESULT\nEND_DATA\n"
           "MSG 249/16: Syntax error during explicit conversion of VARCHAR value 'v1' to a INT field.\n"
           "MSG 3621/10: Command has been aborted.\nCMD_FAIL\nCMD_DONE 0\n"
           "CURSOR_RESULT\nROW v4\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n"},
      {"select k from t where k = 1 select * from nosuch select v from t where k = 4",
       first +
           "MSG 208/16: nosuch not found. Specify owner.objectname or use sp_help to check whether the object "
           "exists (sp_help may produce lots of output).\nCMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
      {"select k from t where k = 1 select k from t where k <= 3 order by k compute sum(k) select 'after'",
       first + "CURSOR_RESULT\nROW 1\nROW 2\nROW 3\nEND_DATA\nCMD_DONE 3\nCURSOR_RESULT\nROW after\nEND_DATA\n"
               "CMD_DONE 1\nEND_RESULTS\n"},
      {"select k from t where k = 1 select k from t where k > 100 select 'after'",
       first + "CURSOR_RESULT\nEND_DATA\nCMD_DONE 0\nCURSOR_RESULT\nROW after\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    CS_COMMAND* cmd = NewCommand();
    Reader reader(cmd);
    const std::string name = "between" + std::to_string(++n);
    EXPECT_EQ(DeclareAndOpen(cmd, name.c_str(), c.text, 2, reader, INT_MAX), "CMD_SUCCEED\nCMD_DONE -1\n" + c.results)
        << c.text;
    EXPECT_EQ(Close(cmd, CS_DEALLOC), kSucceed) << c.text;
  }
}

// ct_results before the end of a SELECT's rows passes over the rest of
// them when another SELECT follows, as CS_CANCEL_CURRENT does; the last
// SELECT's rows are kept for ct_fetch once the results have ended, as a
// cursor of one SELECT keeps its rows.
TEST_F(CursorTest, MovingOnBeforeTheEndPassesOverAllButTheLastSelectsRows) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  ASSERT_EQ(DeclareAndOpen(c, "moving",
                           "select k from t order by k select k from t where k > 5 order by k "
                           "select k from t where k > 7 order by k",
                           2, reader, 1),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1\n");
  CS_INT type = 0;
  CS_INT count = 0;
  auto next = [&] {
    const CS_RETCODE rc = ct_results(c, &type);
    count = -2;
    if (rc == CS_SUCCEED && type == CS_CMD_DONE) ct_res_info(c, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
    return rc;
  };
  ASSERT_EQ(next(), CS_SUCCEED);
  EXPECT_EQ(type, CS_CMD_DONE);
  EXPECT_EQ(count, 1) << "the rows handed out of it";
  ASSERT_EQ(next(), CS_SUCCEED);
  ASSERT_EQ(type, CS_CURSOR_RESULT);
  CS_INT value = 0;
  CS_DATAFMT fmt{};
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = sizeof value;
  ASSERT_EQ(ct_bind(c, 1, &fmt, &value, nullptr, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(c, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, 6) << "the second SELECT's own rows, from its start";
  ASSERT_EQ(ct_cancel(nullptr, c, CS_CANCEL_CURRENT), CS_SUCCEED);
  ASSERT_EQ(next(), CS_SUCCEED);
  EXPECT_EQ(type, CS_CMD_DONE);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(next(), CS_SUCCEED);
  ASSERT_EQ(type, CS_CURSOR_RESULT);
  ASSERT_EQ(ct_bind(c, 1, &fmt, &value, nullptr, nullptr), CS_SUCCEED);
  // The last SELECT: left before its first row, its rows stay.
  ASSERT_EQ(next(), CS_SUCCEED);
  EXPECT_EQ(type, CS_CMD_DONE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(next(), CS_END_RESULTS);
  std::vector<CS_INT> kept;
  while (ct_fetch(c, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) kept.push_back(value);
  EXPECT_EQ(kept, (std::vector<CS_INT>{8, 9, 10}));
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
}

// A cursor declared for update is updatable while its first SELECT's rows
// are current; a later SELECT's rows are read only, and an update or a
// delete through the cursor then says so. A close, and a reopen that starts
// from the first SELECT again, work from any result.
TEST_F(CursorTest, ALaterSelectsRowsAreReadOnlyAndTheCursorClosesAndReopensFromThem) {
  CS_COMMAND* c = NewCommand();
  Reader reader(c);
  const char* text = "select k, v from t where k = 1 for update select k from t where k > 8 order by k";
  ASSERT_EQ(DeclareAndOpen(c, "upd", text, 1, reader, 1, CS_FOR_UPDATE),
            "CMD_SUCCEED\nCMD_DONE -1\nCURSOR_RESULT\nROW 1|v1\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_UPDATABLE);
  auto positioned = [&](CS_INT type) {
    return Calling([&] { return ct_cursor(c, type, "upd", CS_NULLTERM, "update t set v = 'x'", CS_NULLTERM, CS_UNUSED); });
  };
  const std::string unavailable = "Positioned updates and deletes are not available.";
  EXPECT_NE(positioned(CS_CURSOR_UPDATE).find(unavailable), std::string::npos);
  EXPECT_EQ(reader.Go(1), "END_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW 9\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  const std::string later = "The cursor's current rows come from SELECT 2 of its text; rows after its first SELECT are "
                            "read only.";
  for (CS_INT type : {CS_CURSOR_UPDATE, CS_CURSOR_DELETE}) {
    const std::string refused = positioned(type);
    EXPECT_EQ(refused.substr(0, 8), "CS_FAIL\n") << type;
    EXPECT_NE(refused.find(later), std::string::npos) << refused;
  }
  EXPECT_EQ(Close(c, CS_UNUSED), kSucceed) << "closed while the second SELECT's rows are left";
  EXPECT_EQ(Status(c), CS_CURSTAT_DECLARED | CS_CURSTAT_CLOSED | CS_CURSTAT_UPDATABLE);
  ASSERT_EQ(Calling([&] { return ct_cursor(c, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED); }), "");
  EXPECT_EQ(SendAll(c), "CURSOR_RESULT\nROW 1|v1\nEND_DATA\nCMD_DONE 1\nCURSOR_RESULT\nROW 9\nROW 10\nEND_DATA\n"
                        "CMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Status(c), CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY);
  EXPECT_EQ(Close(c, CS_DEALLOC), kSucceed);
  EXPECT_EQ(Status(c), CS_CURSTAT_NONE);
}

}  // namespace
