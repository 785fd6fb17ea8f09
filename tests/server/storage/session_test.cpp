// Sessions: per-connection temporary tables, lock waits and their time-out,
// attached databases beyond SQLite's limit, the protection of the master
// tables, and a process killed in the middle of a transaction.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "StorageFixture.h"

using namespace server::storage;
using namespace std::chrono_literals;

namespace {

// Before each test, creates the database pubs2 and gives it an empty main.titles table, so every
// test starts from the same two databases: master and pubs2.
class SessionTest : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    Srv->CreateDatabase("pubs2");
    auto setup = Srv->OpenSession("pubs2");
    setup->Execute("CREATE TABLE main.titles(id INTEGER PRIMARY KEY, title TEXT)");
  }
};

TEST_F(SessionTest, TemporaryTablesBelongToOneConnection) {
  auto a = Srv->OpenSession("pubs2");
  auto b = Srv->OpenSession("pubs2");
  // The table name begins with '#', so it has to be quoted wherever it appears.
  a->Execute("CREATE TABLE temp.\"#work\"(x); INSERT INTO temp.\"#work\" VALUES(42)");
  EXPECT_EQ(QueryText(a->Handle(), "SELECT x FROM temp.\"#work\""), "42");
  // QueryText reports a failed query as text in angle brackets, so the absence of the table on b
  // is checked as a string.
  EXPECT_EQ(QueryText(b->Handle(), "SELECT x FROM temp.\"#work\""), "<error: no such table: temp.#work>");
  b->Execute("CREATE TABLE temp.\"#work\"(y)");  // the same name is free on another connection
  // Closing a's session must take its temporary table with it: the session opened next sees no
  // such table.
  a.reset();
  auto again = Srv->OpenSession("pubs2");
  EXPECT_EQ(QueryText(again->Handle(), "SELECT count(*) FROM temp.\"#work\""), "<error: no such table: temp.#work>");
  // The row that a wrote went only to its temporary table, so the file's own table still counts
  // none.
  EXPECT_EQ(QueryText(again->Handle(), "SELECT count(*) FROM main.titles"), "0") << "temp tables never reach the file";
}

TEST_F(SessionTest, ALockOutlastingTheTimeoutFailsAsBusy) {
  auto holder = Srv->OpenSession("pubs2");
  auto waiter = Srv->OpenSession("pubs2");
  // BEGIN IMMEDIATE takes the write lock at once and keeps it until the COMMIT below, so every
  // write from waiter meets a held lock.
  holder->Execute("BEGIN IMMEDIATE; INSERT INTO main.titles(title) VALUES('held')");
  // With a 50 ms limit the waiter gives up while the lock is still held, and the failure must come
  // out as Busy.
  waiter->SetBusyTimeout(50ms);
  EXPECT_EQ(waiter->BusyTimeout(), 50ms);
  ExpectStorageError(StorageErrorKind::Busy, [&] { waiter->Execute("INSERT INTO main.titles(title) VALUES('w')"); });
  // The same through a statement the caller steps itself.
  const int rc = StepOnce(waiter->Handle(), "INSERT INTO main.titles(title) VALUES('w')");
  // The low byte of a result code is its primary code, so an extended busy code still compares
  // equal to SQLITE_BUSY here.
  EXPECT_EQ(rc & 0xFF, SQLITE_BUSY);
  ExpectStorageError(StorageErrorKind::Busy, [&] { waiter->Check(rc); });
  // Extended busy codes map to the same kind as plain SQLITE_BUSY.
  EXPECT_EQ(KindOfSqliteResult(SQLITE_BUSY_SNAPSHOT), StorageErrorKind::Busy);
  // A reader is never blocked by the writer in WAL mode and sees only
  // committed rows.
  EXPECT_EQ(QueryText(waiter->Handle(), "SELECT count(*) FROM main.titles"), "0");
  holder->Execute("COMMIT");
  // Once the holder commits, the same insert succeeds; the count of 2 is 'held' plus this row, so
  // none of the failed attempts left a row behind.
  waiter->Execute("INSERT INTO main.titles(title) VALUES('w')");
  EXPECT_EQ(QueryText(waiter->Handle(), "SELECT count(*) FROM main.titles"), "2");
}

TEST_F(SessionTest, AWaiterGoesOnOnceTheLockIsReleased) {
  auto holder = Srv->OpenSession("pubs2");
  auto waiter = Srv->OpenSession("pubs2");
  holder->Execute("BEGIN IMMEDIATE; INSERT INTO main.titles(title) VALUES('first')");
  std::atomic<int> waits{0};
  // With no time limit the waiter keeps waiting for as long as the lock is held, instead of
  // failing.
  waiter->SetBusyTimeout(Session::NoTimeLimit);
  // The callback runs when the waiter waits on the lock; the count is what tells the main thread
  // that the waiter has reached the lock.
  waiter->SetBusyWait([&] { ++waits; });
  std::string outcome = "not run";
  std::thread other([&] {
    try {
      waiter->Execute("INSERT INTO main.titles(title) VALUES('second')");
      outcome = "done";
    } catch (const StorageError& e) {
      // The message is stored so that a failure shows up in the check on outcome below.
      outcome = e.Message();
    }
  });
  while (waits.load() == 0) std::this_thread::yield();  // the waiter is inside its wait
  holder->Execute("COMMIT");
  other.join();
  EXPECT_EQ(outcome, "done");
  // Ordering by id shows that the waiter's row went in after the holder's.
  EXPECT_EQ(QueryText(holder->Handle(), "SELECT group_concat(title) FROM (SELECT title FROM main.titles ORDER BY id)"),
            "first,second");
}

TEST_F(SessionTest, WritersOnManyThreadsTakeTurns) {
  constexpr int Threads = 4, Rows = 25;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < Threads; ++t)
    writers.emplace_back([&, t] {
      try {
        // Odd-numbered threads open pubs2 and even-numbered ones open master, so some writers
        // reach pubs2 as their opening database and others through an attached schema.
        auto session = Srv->OpenSession(t % 2 ? "pubs2" : "master");
        // The schema under which pubs2 is reached differs with the database the session was opened
        // on, so it is asked for rather than written out.
        const String schema = session->SchemaOf("pubs2");
        for (int i = 0; i < Rows; ++i)
          session->Execute("INSERT INTO \"" + schema + "\".titles(title) VALUES('t" + std::to_string(t) + "')");
      } catch (const StorageError&) {
        // Any StorageError, Busy among them, counts as a failure. The check for zero failures
        // means the writers must wait their turn instead of failing.
        ++failures;
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  auto session = Srv->OpenSession("pubs2");
  // Every insert must have landed: 4 threads times 25 rows gives 100.
  EXPECT_EQ(QueryText(session->Handle(), "SELECT count(*) FROM main.titles"), std::to_string(Threads * Rows));
}

TEST_F(SessionTest, UseSwitchesTheCurrentDatabase) {
  auto session = Srv->OpenSession("master");
  EXPECT_EQ(session->CurrentDatabase(), "master");
  // Names are matched without regard to case. The database a session was opened on is reached as
  // main.
  EXPECT_EQ(session->SchemaOf("MASTER"), "main");
  session->Use("PUBS2");
  // The current database is reported in lower case, even though it was chosen as "PUBS2".
  EXPECT_EQ(session->CurrentDatabase(), "pubs2");
  const String schema = session->SchemaOf("pubs2");
  // A database other than the opening one is attached under "db_" followed by its name.
  EXPECT_EQ(schema, "db_pubs2");
  EXPECT_EQ(QueryText(session->Handle(), "SELECT count(*) FROM \"" + schema + "\".titles"), "0");
  ExpectStorageError(StorageErrorKind::NotFound, [&] { session->Use("nowhere"); });
  // A name containing quotes and SQL is only looked up as a name: it fails as NotFound, and
  // nothing in it runs.
  ExpectStorageError(StorageErrorKind::NotFound, [&] { session->SchemaOf("x\"; DROP TABLE t; --"); });
  // The failed Use calls leave the current database unchanged.
  EXPECT_EQ(session->CurrentDatabase(), "pubs2");
}

TEST_F(SessionTest, DatabasesBeyondTheAttachLimitRotateLeastRecentlyUsedFirst) {
  auto session = Srv->OpenSession("master");
  // Passing -1 to sqlite3_limit reads the limit without changing it.
  const int limit = sqlite3_limit(session->Handle(), SQLITE_LIMIT_ATTACHED, -1);
  // Five more databases than can be attached at one time force some of them to be detached and
  // attached again later.
  const int count = limit + 5;
  for (int i = 0; i < count; ++i) Srv->CreateDatabase("db" + std::to_string(i));
  session->Use("db0");  // the current database is never detached
  // The first round creates a table in each database and stores the database's number in it. The
  // second round reads every value back, so databases detached in the meantime have to be attached
  // again with their data intact.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < count; ++i) {
      const String schema = session->SchemaOf("db" + std::to_string(i));
      if (round == 0)
        session->Execute("CREATE TABLE \"" + schema + "\".t(v); INSERT INTO \"" + schema + "\".t VALUES(" +
                         std::to_string(i) + ")");
      EXPECT_EQ(QueryText(session->Handle(), "SELECT v FROM \"" + schema + "\".t"), std::to_string(i));
      EXPECT_NE(sqlite3_db_filename(session->Handle(), "db_db0"), nullptr) << "current database was detached";
    }
  // The least recently used goes first: db1 .. db5 were touched longest ago.
  EXPECT_EQ(sqlite3_db_filename(session->Handle(), "db_db1"), nullptr);
  // The last database to be touched must still be attached.
  EXPECT_NE(sqlite3_db_filename(session->Handle(), ("db_db" + std::to_string(count - 1)).c_str()), nullptr);
}

TEST_F(SessionTest, DatabasesInATransactionAreNeverDetached) {
  auto session = Srv->OpenSession("master");
  const int limit = sqlite3_limit(session->Handle(), SQLITE_LIMIT_ATTACHED, -1);
  // Makes limit + 1 databases, one more than the attach limit.
  for (int i = 0; i <= limit; ++i) Srv->CreateDatabase("db" + std::to_string(i));
  session->Execute("BEGIN");
  // Inside the open transaction, each of the first limit databases is written, so every attach
  // slot holds a database that the transaction has used.
  for (int i = 0; i < limit; ++i) {
    const String schema = session->SchemaOf("db" + std::to_string(i));
    session->Execute("CREATE TABLE \"" + schema + "\".t(v)");
  }
  const String last = "db" + std::to_string(limit);
  // None of those databases may be detached before the commit, so there is no room for one more.
  ExpectStorageError(StorageErrorKind::TooManyDatabases, [&] { session->SchemaOf(last); });
  ExpectStorageError(StorageErrorKind::InUse, [&] { session->Detach("db0"); });
  session->Execute("COMMIT");
  // After the commit a slot can be freed, and the last database is attached under its usual name.
  EXPECT_EQ(session->SchemaOf(last), "db_" + last);
  // The table created inside the transaction survived the commit.
  EXPECT_EQ(QueryText(session->Handle(), "SELECT count(*) FROM db_db" + std::to_string(limit - 1) + ".t"), "0");
}

struct DeniedCase {
  const char* Sql;
};

class MasterProtection : public SessionTest, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(MasterProtection, ClientSqlCannotReachLoginsOrChangeTheDatabaseList) {
  // Runs each statement both on a session opened on master, where master is main, and on one
  // opened on pubs2, where master is attached.
  for (const char* start : {"master", "pubs2"}) {
    auto session = Srv->OpenSession(start);
    std::string sql = GetParam().Sql;
    const String schema = session->SchemaOf("master");
    // Replaces only the "M" of each "M." with the schema, keeping the dot. For example,
    // "M.srv_logins" becomes "main.srv_logins" or "db_master.srv_logins".
    for (auto at = sql.find("M."); at != std::string::npos; at = sql.find("M.", at)) sql.replace(at, 1, schema);
    const int rc = StepOnce(session->Handle(), sql);
    // The exact code SQLITE_AUTH is required, so the statement must be refused by authorization
    // rather than fail for some other reason.
    EXPECT_EQ(rc, SQLITE_AUTH) << start << ": " << sql;
    ExpectStorageError(StorageErrorKind::NotPermitted, [&] { session->Check(rc); });
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MasterProtection,
                         ::testing::Values(DeniedCase{"SELECT hash FROM M.srv_logins"},
                                           DeniedCase{"SELECT count(*) FROM M.srv_logins"},
                                           DeniedCase{"SELECT name FROM M.SRV_LOGINS"},
                                           DeniedCase{"UPDATE M.srv_logins SET hash='x'"},
                                           DeniedCase{"DELETE FROM M.srv_databases"},
                                           DeniedCase{"INSERT INTO M.srv_databases(name,file,crdate) VALUES('a','b','')"},
                                           DeniedCase{"DROP TABLE M.srv_logins"},
                                           DeniedCase{"ALTER TABLE M.srv_databases RENAME TO x"},
                                           DeniedCase{"ATTACH DATABASE '/etc/hostname' AS other"},
                                           DeniedCase{"DETACH DATABASE M"}));

TEST_F(SessionTest, AViewGivesNoWayRoundTheProtection) {
  auto session = Srv->OpenSession("master");
  // The result of creating the view is not checked. Whether or not the view exists, reading
  // through it must be refused.
  sqlite3_exec(session->Handle(), "CREATE TEMP VIEW v AS SELECT hash FROM main.srv_logins", nullptr, nullptr, nullptr);
  EXPECT_EQ(StepOnce(session->Handle(), "SELECT * FROM temp.v"), SQLITE_AUTH);
}

TEST_F(SessionTest, TheDatabaseListStaysReadable) {
  auto session = Srv->OpenSession("master");
  // Only reads are allowed here: the database list can be read and names master and pubs2 in that
  // order, while writing to it is refused in the cases above.
  EXPECT_EQ(QueryText(session->Handle(), "SELECT group_concat(name) FROM main.srv_databases"), "master,pubs2");
}

// A child process commits one row, then writes a large transaction that
// spills into the log and dies without committing it.
TEST_F(SessionTest, AProcessKilledMidTransactionLosesNothingCommitted) {
  // Closes the fixture's server so that no open connection is carried across fork, and the child
  // opens the data directory afresh.
  Srv.reset();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's exit status is its report: 0 means the uncommitted write reached the log, 3
    // means it did not, and 2 means an exception.
    int status = 1;
    try {
      auto server = Server::Open(DataDir);
      auto session = server->OpenSession("pubs2");
      session->Execute("INSERT INTO main.titles(title) VALUES('committed')");
      // A cache of 10 pages forces the uncommitted pages into the WAL file. Inserting 3000 rows of
      // 1000 x's each comes to about 3 MB, which is well past the 1,000,000-byte check.
      session->Execute(
          "PRAGMA main.cache_size=10; BEGIN;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000)"
          " INSERT INTO main.titles(title) SELECT printf('%.1000c', 'x') FROM n");
      struct stat wal {};
      // The uncommitted rows must have reached the log for the test to mean anything.
      status = (::stat((DataDir + "/pubs2.db-wal").c_str(), &wal) == 0 && wal.st_size > 1000000) ? 0 : 3;
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "child did not reach its uncommitted write";

  // Opening the server again reads the log left behind by the killed process. Only committed work
  // may show.
  auto server = Server::Open(DataDir);
  auto session = server->OpenSession("pubs2");
  EXPECT_EQ(QueryText(session->Handle(), "SELECT group_concat(title) FROM main.titles"), "committed");
  EXPECT_EQ(QueryText(session->Handle(), "PRAGMA main.integrity_check"), "ok");
  session->Execute("INSERT INTO main.titles(title) VALUES('after')");
  // A count of 2, 'committed' plus 'after', shows that the database still takes writes after
  // recovery.
  EXPECT_EQ(QueryText(session->Handle(), "SELECT count(*) FROM main.titles"), "2");
}

}  // namespace
