// Checks of the engine that a case file cannot show: rows handed out while
// the caller pulls them, cancelling the rest of a batch, a new batch ending
// an unfinished one, and options set through the connection.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>

#include "ResultText.h"

using server::executor::Result;

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server.Server()->CreateDatabase("db1");
    Conn = &Server.Connect("db1");
    auto setup = Conn->Execute("create table t (a int) insert t values (1) insert t values (2) insert t values (3)");
    ResultText(*setup);
  }
  long CountRows() {
    auto b = Conn->Execute("select count(*) from t");
    EXPECT_EQ(b->Next(), Result::Row);
    EXPECT_TRUE(b->Fetch());
    const long n = static_cast<long>(b->Row()[0].i);
    while (b->Next() != Result::End) {
    }
    return n;
  }
  TestServer Server;
  server::executor::Connection* Conn = nullptr;
};

TEST_F(EngineTest, UnfetchedRowsAreCountedWhenTheCallerMovesOn) {
  auto b = Conn->Execute("select a from t order by a select 5");
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  EXPECT_EQ(b->Row()[0].i, 1);
  ASSERT_EQ(b->Next(), Result::CmdDone);
  EXPECT_EQ(b->RowCount(), 3);
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  EXPECT_EQ(b->Row()[0].i, 5);
}

TEST_F(EngineTest, CancelStopsTheRestOfTheBatch) {
  auto b = Conn->Execute("select a from t insert t values (9)");
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  b->Cancel();
  EXPECT_FALSE(b->Fetch());
  EXPECT_EQ(b->Next(), Result::End);
  b.reset();
  EXPECT_EQ(CountRows(), 3);
}

TEST_F(EngineTest, ANewBatchEndsAnUnfinishedOne) {
  auto first = Conn->Execute("select a from t insert t values (9)");
  ASSERT_EQ(first->Next(), Result::Row);
  EXPECT_EQ(CountRows(), 3);
  EXPECT_EQ(first->Next(), Result::End);
}

TEST_F(EngineTest, OptionsSetThroughTheConnectionApply) {
  Conn->Opts().rowcount = 2;
  auto b = Conn->Execute("select a from t");
  EXPECT_EQ(ResultText(*b), "ROW a:INT\n| 1 |\n| 2 |\nDONE 2\n");
  Conn->Opts().rowcount = 0;
  Conn->Opts().fmtonly = true;
  b = Conn->Execute("select a from t");
  EXPECT_EQ(ResultText(*b), "ROW a:INT\nDONE -1\n");
  Conn->Opts().fmtonly = false;
  Conn->Opts().nocount = true;
  b = Conn->Execute("delete t where a = 1");
  EXPECT_EQ(ResultText(*b), "SUCCEED\nDONE -1\n");
  EXPECT_EQ(CountRows(), 2);
}

// The options the client library sets between batches, as a `set` would.
TEST_F(EngineTest, OptionsOfTheClientLibraryChangeWhatTheNextBatchDoes) {
  struct Step {
    void (*set)(server::executor::Options&);
    const char* batch;
    const char* expected;
  } steps[] = {
      // Nothing runs; the batch gives only the done every batch ends with.
      {[](auto& o) { o.noexec = true; }, "select a from t delete t", "SUCCEED\nDONE -1\n"},
      {[](auto& o) { o.noexec = false, o.parseonly = true; }, "select a from nosuch", "SUCCEED\nDONE -1\n"},
      {[](auto& o) { o.parseonly = false, o.chained = true; }, "delete t where a = 3 select @@trancount",
       "SUCCEED\nDONE 1\nROW :INT\n| 1 |\nDONE 1\n"},
      {[](auto& o) { o.chained = false; }, "rollback tran select count(*) from t",
       "SUCCEED\nDONE -1\nROW :INT\n| 3 |\nDONE 1\n"},
      {[](auto& o) { o.isolation = 3; }, "select @@isolation", "ROW :INT\n| 3 |\nDONE 1\n"},
      {[](auto& o) { o.arithabort = false, o.arithignore = true; }, "select 1 / 0",
       "ROW :INT\n| NULL |\nDONE 1\n"},
      {[](auto& o) { o.arithignore = false; }, "select 1 / 0",
       "ROW :INT\n| NULL |\nMSG 3607 10 line 1: Divide by zero occurred.\nDONE 1\n"},
      {[](auto& o) { o.stringRtruncation = true; }, "create table s (v varchar(2)) insert s values ('abc')",
       "SUCCEED\nDONE -1\nMSG 8152 16 line 1: String or binary data would be truncated.\n"
       "MSG 3621 10 line 1: Command has been aborted.\nFAIL\nDONE -1\n"},
      {[](auto& o) { o.truncignore = true; }, "insert s values ('abc') select v from s",
       "SUCCEED\nDONE 1\nROW v:VARCHAR(2)\n| 'ab' |\nDONE 1\n"},
  };
  for (const auto& step : steps) {
    step.set(Conn->Opts());
    auto b = Conn->Execute(step.batch);
    EXPECT_EQ(ResultText(*b), step.expected) << step.batch;
  }
  EXPECT_EQ(CountRows(), 3);
}

TEST_F(EngineTest, QuotedIdentifierOptionChangesTheNextBatch) {
  auto b = Conn->Execute("set quoted_identifier on select \"a\" from t where a = 1");
  EXPECT_EQ(ResultText(*b), "SUCCEED\nDONE -1\nROW :VARCHAR(1)\n| 'a' |\nDONE 1\n");
  EXPECT_TRUE(Conn->Opts().quotedIdentifier);
  b = Conn->Execute("select \"a\" from t where a = 1");
  EXPECT_EQ(ResultText(*b), "ROW a:INT\n| 1 |\nDONE 1\n");
}

}  // namespace

namespace {

// Date-time values come out as the client library's layout: days since
// 1900-01-01 and 1/300-second ticks since midnight.
TEST(EngineValues, DateTimeLayoutCountsFrom1900) {
  TestServer server;
  auto& conn = server.Connect("master");
  auto b = conn.Execute("select convert(datetime, '1900-01-01'), convert(datetime, '1899-12-31 00:00:01'),"
                        " convert(datetime, '2025-09-07 16:32:53.490')");
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  const auto& row = b->Row();
  EXPECT_EQ(row[0].days, 0);
  EXPECT_EQ(row[0].ticks, 0);
  EXPECT_EQ(row[1].days, -1);
  EXPECT_EQ(row[1].ticks, 300);
  EXPECT_EQ(row[2].days, 45905);  // 125 years and 31 leap days, then Jan 1 to Sep 7
  EXPECT_EQ(row[2].ticks, (16 * 3600 + 32 * 60 + 53) * 300 + 147);
}

}  // namespace

// Every batch of the parser's case files, valid or not, runs to its end
// without an exception escaping, and every failed statement says why.
#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string> ParserCaseBatches() {
  std::vector<std::string> batches;
  for (const auto& entry : std::filesystem::directory_iterator(PARSER_CASES_DIR)) {
    std::ifstream in(entry.path());
    std::string line, batch;
    bool inBatch = false;
    while (std::getline(in, line)) {
      if (line.rfind("-- case: ", 0) == 0) {
        inBatch = true;
        batch.clear();
      } else if (inBatch && (line.rfind("-- tree:", 0) == 0 || line.rfind("-- error:", 0) == 0)) {
        batches.push_back(batch);
        inBatch = false;
      } else if (inBatch && line.rfind("-- options:", 0) != 0) {
        batch += line + "\n";
      }
    }
  }
  return batches;
}

TEST(EngineRobustness, AnyBatchRunsToItsEndAndFailuresCarryMessages) {
  TestServer server;
  server.Server()->CreateDatabase("db1");
  auto& conn = server.Connect("db1");
  const auto batches = ParserCaseBatches();
  ASSERT_GT(batches.size(), 20u);
  for (const auto& text : batches) {
    const std::string setup = "create table t1 (a int null, b varchar(10) null)";
    ResultText(*conn.Execute(setup));
    std::unique_ptr<server::executor::Batch> batch;
    ASSERT_NO_THROW(batch = conn.Execute(text)) << text;
    bool messageSinceLastResult = false;
    int results = 0;
    for (Result r; (r = batch->Next()) != Result::End && results < 100000; ++results) {
      if (r == Result::Message) messageSinceLastResult = true;
      if (r == Result::CmdFail) {
        EXPECT_TRUE(messageSinceLastResult) << "a failure without a message:\n" << text;
      }
      if (r == Result::CmdDone) messageSinceLastResult = false;
      if (r == Result::Row) {
        while (batch->Fetch()) {
        }
      }
    }
    EXPECT_LT(results, 100000) << text;
    ResultText(*conn.Execute("if @@trancount > 0 rollback tran"));
    ResultText(*conn.Execute("use db1"));
    ResultText(*conn.Execute("drop table t1"));
  }
}

}  // namespace

#include <thread>

namespace {

namespace tc = server::catalog;
using server::executor::Parameter;

TEST(EngineParameters, PlaceholdersTakeTypedValues) {
  TestServer server;
  server.Server()->CreateDatabase("db1");
  auto& conn = server.Connect("db1");
  ResultText(*conn.Execute("create table t (i int, m money, d datetime, s varchar(20), n numeric(6,2))"));
  Parameter i{tc::MakeType(tc::tcInt), tc::Value::OfInt(7)};
  Parameter m{tc::MakeType(tc::tcMoney), tc::Value()};
  m.value.kind = tc::Value::Kind::Money;
  m.value.i = 123456;  // 12.3456
  Parameter d{tc::MakeType(tc::tcDateTime), tc::Value()};
  d.value.kind = tc::Value::Kind::DateTime;
  d.value.days = 36521;  // 1999-12-29
  d.value.ticks = 300 * 60;
  Parameter s{tc::MakeType(tc::tcVarChar, 20), tc::Value::OfText("it's; drop table t")};
  Parameter n{tc::MakeType(tc::tcNumeric, 0, 6, 2), tc::Value()};
  n.value.kind = tc::Value::Kind::Numeric;
  n.value.s = "1234.50";
  auto b = conn.Execute("insert t values (?, ?, ?, ?, ?) select * from t where i = ?", {i, m, d, s, n, i});
  EXPECT_EQ(ResultText(*b),
            "SUCCEED\nDONE 1\nROW i:INT m:MONEY d:DATETIME s:VARCHAR(20) n:NUMERIC(6,2)\n"
            "| 7 | 12.3456 | 1999-12-29 00:01:00.000 | 'it's; drop table t' | 1234.50 |\nDONE 1\n");
  b = conn.Execute("select ? + 1, ?", {i});
  EXPECT_EQ(ResultText(*b).substr(0, 8), "MSG 7332");
}

// A prepared EXEC passes a placeholder for an output parameter: the value
// comes back in the output-parameter result under the parameter's name.
TEST(EngineParameters, APlaceholderTakesAnOutputParameterOfAPreparedExec) {
  TestServer server;
  server.Server()->CreateDatabase("db1");
  auto& conn = server.Connect("db1");
  ResultText(*conn.Execute("create procedure p @a int, @b int output, @c varchar(10) = 'x' output as "
                           "select @b = @a * 2, @c = @c + 'y' return 3"));
  Parameter a{tc::MakeType(tc::tcInt), tc::Value::OfInt(21)};
  Parameter b{tc::MakeType(tc::tcInt), tc::Value()};
  Parameter c{tc::MakeType(tc::tcVarChar, 10), tc::Value::OfText("ab")};
  EXPECT_EQ(ResultText(*conn.Execute("exec p ?, ? output, ? output", {a, b, c})),
            "STATUS 3\nPARAMS @b:INT? @c:VARCHAR(10)?\n| 42 | 'aby' |\nSUCCEED\nDONE -1\n");
  EXPECT_EQ(ResultText(*conn.Execute("exec p @b = ? output, @a = ?", {b, a})),
            "STATUS 3\nPARAMS @b:INT?\n| 42 |\nSUCCEED\nDONE -1\n");
  EXPECT_EQ(ResultText(*conn.Execute("exec p ?, 5 output", {a})).substr(0, 8), "MSG 179 ") << "a constant stays refused";
}

TEST(EngineInterrupt, AnotherThreadStopsAnEndlessBatch) {
  TestServer server;
  auto& conn = server.Connect("master");
  auto b = conn.Execute("declare @i int select @i = 0 while 1 = 1 select @i = @i + 1");
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    conn.Interrupt();
  });
  while (b->Next() != Result::End) {
  }
  stopper.join();
  EXPECT_EQ(ResultText(*conn.Execute("select 1")), "ROW :INT\n| 1 |\nDONE 1\n") << "the connection stays usable";
}

}  // namespace

namespace {

TEST(EngineLifetime, ABatchOutlivingItsConnectionEnds) {
  TestServer server;
  std::unique_ptr<server::executor::Batch> batch;
  {
    auto session = server.Server()->OpenSession("master");
    server::executor::Connection conn(server.Server(), *session, "sa");
    batch = conn.Execute("select 1 select 2");
    ASSERT_EQ(batch->Next(), Result::Row);
  }
  EXPECT_FALSE(batch->Fetch());
  EXPECT_EQ(batch->Next(), Result::End);
}

}  // namespace

namespace {

// host_id and host_name name this process and this host, which a case file
// cannot write down.
TEST(EngineFunctions, HostIdAndHostNameNameTheClientProcessAndHost) {
  TestServer server;
  auto& conn = server.Connect("master");
  auto b = conn.Execute("SELECT host_id() SELECT host_name()");
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  EXPECT_EQ(b->Row()[0].s, std::to_string(::getpid()));
  ASSERT_EQ(b->Next(), Result::CmdDone);
  ASSERT_EQ(b->Next(), Result::Row);
  ASSERT_TRUE(b->Fetch());
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(b->Row()[0].s, std::string(host).substr(0, 30));
}

// Both are described as VARCHAR(30) and never NULL; the login record keeps
// 30 bytes of the host name, as the column says.
TEST(EngineFunctions, HostIdAndHostNameAreVarcharsOfThirty) {
  TestServer server;
  auto& conn = server.Connect("master");
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string shown = std::string(host).substr(0, 30);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(ResultText(*conn.Execute("SELECT host_id()\nSELECT host_name()")),
            "ROW :VARCHAR(30)?\n| '" + std::to_string(::getpid()) + "' |\nDONE 1\n"
            "ROW :VARCHAR(30)?\n| '" + shown + "' |\nDONE 1\n");
}

}  // namespace

namespace {

// Runs `body` on a thread with a stack of `bytes`, as a worker of a program
// may have, and waits for it.
void OnThreadWithStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

String Repeated(const String& piece, int times) {
  String out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct DeepCase {
  const char* Name;
  int Deepest;                      // about as deep as the parser lets through
  std::function<String(int)> Sql;   // the batch at a depth
  const char* Value;                // the single value the batch gives
};

String RunOnStack(std::size_t stack, const String& sql) {
  TestServer server;
  server::executor::Connection& conn = server.Connect("master");
  String text;
  OnThreadWithStack(stack, [&] {
    auto batch = conn.Execute(sql);
    text = ResultText(*batch);
  });
  return text;
}

class DeepExpressions : public ::testing::TestWithParam<DeepCase> {};

// An expression as deep as the parser lets through either runs or fails
// with 191, on the stack of any thread: it never overflows the stack.
TEST_P(DeepExpressions, RunOrFailWith191OnASmallStack) {
  for (std::size_t stack : {std::size_t(1) << 20, std::size_t(256) << 10}) {
    const String text = RunOnStack(stack, GetParam().Sql(GetParam().Deepest));
    const bool ran = text.find(String("| ") + GetParam().Value + " |") != String::npos;
    const bool refused = text.find("MSG 191 15") != String::npos;
    EXPECT_TRUE(ran || refused) << stack << " bytes: " << text.substr(0, 400);
  }
}

// The same form at a moderate depth runs on a worker's 1 MiB stack: the
// guard refuses only what the stack cannot hold.
TEST_P(DeepExpressions, AModerateDepthRunsOnAWorkersStack) {
  const String text = RunOnStack(std::size_t(1) << 20, GetParam().Sql(15));
  EXPECT_EQ(text.find("MSG"), String::npos) << text.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepExpressions,
    ::testing::Values(
        DeepCase{"PlusChain", 990, [](int n) { return "select " + Repeated("1+", n) + "0"; }, "990"},
        DeepCase{"NotChain", 990,
                 [](int n) { return "select case when " + Repeated("not ", n) + "1=1 then 1 else 0 end"; }, "1"},
        DeepCase{"Parentheses", 900, [](int n) { return "select " + Repeated("(", n) + "7" + Repeated(")", n); }, "7"},
        DeepCase{"Subqueries", 300,
                 [](int n) { return "select " + Repeated("(select ", n) + "5" + Repeated(")", n); }, "5"},
        DeepCase{"AndChain", 900,
                 [](int n) { return "select case when " + Repeated("1=1 and ", n) + "1=1 then 1 else 0 end"; }, "1"},
        DeepCase{"NestedBlocks", 480,
                 [](int n) { return Repeated("if 1=1 begin ", n) + "select 3" + Repeated(" end", n); }, "3"}),
    [](const auto& info) { return String(info.param.Name); });

}  // namespace

// The SQL a statement goes to SQLite with: each numbered parameter of the
// binder's SQL becomes an anonymous one, its value taken in the order the
// parameters appear, and nothing inside quotes or brackets is touched.
#include <sqlite3.h>

#include "executor/EngineInt.h"

namespace {

struct AnonymousCase {
  const char* Name;
  const char* Sql;
  int Values;               // the statement's values are 1, 2, ... this many
  const char* Expected;     // nullptr: the statement is left as it is
  std::vector<int> Order;   // the values bound, in order
};

class AnonymousParameters : public ::testing::TestWithParam<AnonymousCase> {};

TEST_P(AnonymousParameters, TakeTheValuesInTheOrderTheyAppear) {
  const AnonymousCase& c = GetParam();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 4);
  std::vector<server::executor::Value> values;
  for (int i = 1; i <= c.Values; ++i) values.push_back(server::executor::Value::OfInt(i));
  String sql;
  std::vector<server::executor::Value> bound;
  const bool rewritten = server::executor::WithAnonymousParameters(db, c.Sql, values, sql, bound);
  sqlite3_close(db);
  ASSERT_EQ(rewritten, c.Expected != nullptr);
  if (!rewritten) return;
  EXPECT_EQ(sql, c.Expected);
  std::vector<int> order;
  for (const auto& v : bound) order.push_back(static_cast<int>(v.i));
  EXPECT_EQ(order, c.Order);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, AnonymousParameters,
    ::testing::Values(
        AnonymousCase{"InOrder", "SELECT ?1 + ?2 WHERE ?3 IN (?4)", 4, "SELECT ? + ? WHERE ? IN (?)", {1, 2, 3, 4}},
        AnonymousCase{"OutOfOrderAndTwice", "SELECT ?2, ?1, ?2", 2, "SELECT ?, ?, ?", {2, 1, 2}},
        AnonymousCase{"SeveralDigits", "SELECT ?1, ?12", 12, "SELECT ?, ?", {1, 12}},
        AnonymousCase{"QuotesAndBrackets",
                      "SELECT 'a?1''?2', \"c?2\"\"?1\", [d?1], `e?2`, x'3f' FROM \"t\" WHERE ?2 = 1", 2,
                      "SELECT 'a?1''?2', \"c?2\"\"?1\", [d?1], `e?2`, x'3f' FROM \"t\" WHERE ? = 1", {2}},
        AnonymousCase{"NoParameter", "SELECT 1", 0, nullptr, {}},
        AnonymousCase{"NumberWithoutAValue", "SELECT ?1, ?3", 2, nullptr, {}},
        AnonymousCase{"ABareParameter", "SELECT ?1, ?", 1, nullptr, {}},
        AnonymousCase{"ANumberTooLarge", "SELECT ?99999999999999999999999", 2, nullptr, {}},
        AnonymousCase{"MoreThanSqliteTakes", "SELECT ?1, ?1, ?1, ?1, ?1", 1, nullptr, {}}),
    [](const auto& info) { return String(info.param.Name); });

// Runs SQL on a database file directly, as an older server would have
// written it.
void ExecOnFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  const std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

// A database file an older server wrote keeps money and numeric values as
// REALs in REAL columns: opened again, its values read as they were, and
// they are rewritten as exact keys, so that they compare, sort and sum with
// the values stored since.
TEST(EngineStoredValues, AnOlderServersRealValuesAreReadAndUpgraded) {
  TestServer server;
  server.Server()->CreateDatabase("db1");
  {
    auto& conn = server.Connect("db1");
    ResultText(*conn.Execute("create table t (k int, m money, n numeric(12,2), sm smallmoney null)"
                             " create index tm on t (m)"));
  }
  const std::string file = server.Server()->DataDirectory() + "/" + server.Server()->FindDatabase("db1")->File;
  ExecOnFile(file,
             "DROP TABLE cat_layout;"
             "DROP TABLE t;"
             "CREATE TABLE t (k INTEGER NOT NULL, m REAL NOT NULL, n REAL NOT NULL, sm REAL);"
             "INSERT INTO t VALUES (1, 1234567890123.456, 12.35, 0.1), (2, -5.5, -0.07, NULL), (3, 0.1, 1e10, 214748.3647);");
  auto& conn = server.Connect("db1");
  auto b = conn.Execute(
      "insert t values (4, 0.15, 0.01, 1) "
      "select k, m, n, sm from t order by m "
      "select k from t where m = 0.1 and n = 1e10 and sm = 214748.3647 "
      "select sum(m), sum(n), count(*) from t where n > 0");
  EXPECT_EQ(ResultText(*b),
            "SUCCEED\nDONE 1\n"
            "ROW k:INT m:MONEY n:NUMERIC(12,2) sm:SMALLMONEY?\n"
            "| 2 | -5.5000 | -0.07 | NULL |\n"
            "| 3 | 0.1000 | 10000000000.00 | 214748.3647 |\n"
            "| 4 | 0.1500 | 0.01 | 1.0000 |\n"
            "| 1 | 1234567890123.4560 | 12.35 | 0.1000 |\n"
            "DONE 4\n"
            "ROW k:INT\n| 3 |\nDONE 1\n"
            "ROW :MONEY? :NUMERIC(38,2)? :INT\n| 1234567890123.7060 | 10000000012.36 | 3 |\nDONE 1\n");
  // Once upgraded, the file holds only keys and is not rewritten again.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE typeof(m) <> 'blob' OR typeof(n) <> 'blob'"
                                   " OR typeof(sm) NOT IN ('blob', 'null')", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
