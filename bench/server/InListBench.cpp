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
#include <filesystem>
#include <stdexcept>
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
  std::string Directory;
  std::shared_ptr<server::storage::Server> Server;
  std::unique_ptr<server::storage::Session> Session;
  std::unique_ptr<server::executor::Connection> Conn;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-inlist-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Directory = pattern;
    server::storage::Server::Create(Directory + "/server", "Bench-only-pw-42");
    Server = server::storage::Server::Open(Directory + "/server");
    Server->CreateDatabase("bench");
    Session = Server->OpenSession("bench");
    Conn = std::make_unique<server::executor::Connection>(Server, *Session, "sa");
  }
  ~Fixture() {
    Conn.reset();
    Session.reset();
    Server.reset();
    std::error_code ec;
    std::filesystem::remove_all(Directory, ec);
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

bench::Best EngineSmall, EngineLarge, SqliteSmall, SqliteLarge;

void BM_EngineInList(benchmark::State& state) {
  const long items = state.range(0);
  bench::Best& best = items == SmallList() ? EngineSmall : EngineLarge;
  const std::string sql = "select 1 where " + InList(items);
  server::executor::Connection& conn = *Shared().Conn;  // made before the timing starts
  for (auto _ : state) {
    best.Start();
    const long rows = RunOnEngine(conn, sql);
    best.Stop();
    if (rows != 1) state.SkipWithError("the engine did not give the one row");
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_SqliteInList(benchmark::State& state) {
  const long items = state.range(0);
  bench::Best& best = items == SmallList() ? SqliteSmall : SqliteLarge;
  const std::string sql = "SELECT 1 WHERE " + InList(items);
  sqlite3* db = Shared().Session->Handle();
  for (auto _ : state) {
    best.Start();
    const long rows = RunOnSqlite(db, sql);
    best.Stop();
    if (rows != 1) state.SkipWithError("SQLite did not give the one row");
  }
  state.SetItemsProcessed(state.iterations() * items);
}

BENCHMARK(BM_EngineInList)->Arg(SmallList())->Arg(LargeList())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInList)->Arg(SmallList())->Arg(LargeList())->Unit(benchmark::kMillisecond);

void PrintPerItem(const char* side, const bench::Best& small, const bench::Best& large, const char* goal) {
  if (!small.Known() || !large.Known()) return;
  const double perSmall = small.Seconds() / static_cast<double>(SmallList()) * 1e9;
  const double perLarge = large.Seconds() / static_cast<double>(LargeList()) * 1e9;
  std::printf("%s: %.0f ns per item at %ld items, %.0f ns per item at %ld items; per-item growth %.2f%s\n", side,
              perSmall, SmallList(), perLarge, LargeList(), perLarge / perSmall, goal);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  PrintPerItem("engine IN list", EngineSmall, EngineLarge, " (goal <= 2)");
  PrintPerItem("sqlite IN list", SqliteSmall, SqliteLarge, "");
  if (EngineLarge.Known() && SqliteLarge.Known())
    std::printf("engine/sqlite time at %ld items: %.2f\n", LargeList(), EngineLarge.Seconds() / SqliteLarge.Seconds());
  return 0;
}
