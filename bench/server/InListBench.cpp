// Runs `select 1 where 1 in (1, 1, ...)` through the embedded server's
// engine (parse, bind, translate, run on SQLite) with a small and a large
// list (10,000 and 100,000 items; 1,000 and 10,000 when BENCH_SMOKE is
// set), and the same SQL straight on SQLite as the peer. It prints the time
// per item at each size and how much the per-item time grows from the small
// list to the large one: a cost linear in the list keeps that growth near
// 1, a cost that grows with the square of the list shows it as about the
// ratio of the sizes (10). The goal is a growth of at most 2.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "BenchTable.h"
#include "executor/Engine.h"

namespace {

using server::executor::Result;

bool Smoke() { return std::getenv("BENCH_SMOKE") != nullptr; }
long SmallList() { return Smoke() ? 1000 : 10000; }
long LargeList() { return Smoke() ? 10000 : 100000; }

// A server in a temporary directory, removed at the end.
struct Fixture {
  bench::TempFolder Folder{"bench-inlist"};
  std::shared_ptr<server::storage::Server> Server;
  std::unique_ptr<server::storage::Session> Session;
  std::unique_ptr<server::executor::Connection> Conn;

  Fixture() {
    server::storage::Server::Create(Folder.Path() + "/server", "Bench-only-pw-42");
    Server = server::storage::Server::Open(Folder.Path() + "/server");
    Server->CreateDatabase("bench");
    Session = Server->OpenSession("bench");
    Conn = std::make_unique<server::executor::Connection>(Server, *Session, "sa");
  }
  ~Fixture() {
    Conn.reset();
    Session.reset();
    Server.reset();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// "1 in (1, 1, ... 1)" with `items` items.
std::string InList(long items) {
  std::string list = "1 in (1";
  list.reserve(static_cast<std::size_t>(items) * 3 + 8);
  for (long i = 1; i < items; ++i) list += ", 1";
  return list + ")";
}

// The batch's rows, read to its end; -1 when it failed.
long RunOnEngine(server::executor::Connection& conn, const std::string& sql) {
  auto batch = conn.Execute(sql);
  long rows = 0;
  for (Result r; (r = batch->Next()) != Result::End;) {
    if (r == Result::CmdFail) return -1;
    if (r == Result::Row)
      while (batch->Fetch()) ++rows;
  }
  return rows;
}

long RunOnSqlite(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) return -1;
  long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
  sqlite3_finalize(stmt);
  return rows;
}

// Every pass of each side at each size; the engine's pass and SQLite's
// run in turn, so that both meet the same load of a shared machine.
struct SizePasses {
  bench::Passes Engine, Sqlite;
};
SizePasses Small, Large;

void BM_EngineThenSqliteInList(benchmark::State& state) {
  const long items = state.range(0);
  SizePasses& passes = items == SmallList() ? Small : Large;
  const std::string engineSql = "select 1 where " + InList(items);
  const std::string sqliteSql = "SELECT 1 WHERE " + InList(items);
  Fixture& f = Shared();  // made before the timing starts
  for (auto _ : state) {
    passes.Engine.Start();
    const long engineRows = RunOnEngine(*f.Conn, engineSql);
    passes.Engine.Stop();
    passes.Sqlite.Start();
    const long sqliteRows = RunOnSqlite(f.Session->Handle(), sqliteSql);
    passes.Sqlite.Stop();
    if (engineRows != 1) state.SkipWithError("the engine did not give the one row");
    if (sqliteRows != 1) state.SkipWithError("SQLite did not give the one row");
  }
  state.SetItemsProcessed(state.iterations() * items * 2);
}

BENCHMARK(BM_EngineThenSqliteInList)
    ->Arg(SmallList())
    ->Arg(LargeList())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::kMinPairs);

void PrintPerItem(const char* side, const bench::Passes& small, const bench::Passes& large) {
  if (!small.Known() || !large.Known()) return;
  const double perSmall = small.Median() / static_cast<double>(SmallList()) * 1e9;
  const double perLarge = large.Median() / static_cast<double>(LargeList()) * 1e9;
  std::printf("%s (median of %zu passes): %.0f ns per item at %ld items, %.0f ns per item at %ld items; growth %.2f\n",
              side, small.Count(), perSmall, SmallList(), perLarge, LargeList(), perLarge / perSmall);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  PrintPerItem("engine IN list", Small.Engine, Large.Engine);
  PrintPerItem("sqlite IN list", Small.Sqlite, Large.Sqlite);
  bench::PrintTimeRatio("engine/sqlite time at the large list", Large.Engine, Large.Sqlite,
                        " (goal: the engine's per-item growth <= 2)");
  return 0;
}
