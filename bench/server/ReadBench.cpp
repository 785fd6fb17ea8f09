// Reads a table of four columns (int, varchar(30), float, datetime) as text,
// through the engine (rows pulled from sqlite3_step, values in their
// declared types, then their text forms) and straight through sqlite3_step
// and sqlite3_column_text, the two in turn pass by pass, and prints how the
// two compare (engine rows per second over SQLite's, min/median/max of the
// pairs; the goal is at least 0.5) and how far the peak memory grew while
// the engine read.
// The table and the peer read: BenchTable.h.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "BenchTable.h"
#include "catalog/Types.h"
#include "executor/Engine.h"

namespace {

namespace tc = server::catalog;
using server::executor::Result;

// A server in a temporary directory holding the table `big`.
struct Fixture {
  bench::TempFolder Folder{"bench-server"};
  std::string Directory = Folder.Path();
  std::shared_ptr<server::storage::Server> Server;
  std::unique_ptr<server::storage::Session> Session;
  std::unique_ptr<server::executor::Connection> Conn;

  Fixture() {
    server::storage::Server::Create(Directory + "/server", "Bench-only-pw-42");
    Server = server::storage::Server::Open(Directory + "/server");
    const std::string file = Directory + "/server/" + Server->CreateDatabase("bench").File;
    Session = Server->OpenSession("bench");
    Conn = std::make_unique<server::executor::Connection>(Server, *Session, "sa");
    auto batch = Conn->Execute(bench::FillScript());
    for (Result r; (r = batch->Next()) != Result::End;)
      if (r == Result::Message && batch->Message().severity > 10)
        throw std::runtime_error("filling the table failed: " + batch->Message().text);
    bench::CheckpointFile(file);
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

bench::Passes Engine, Sqlite;
bench::PeakGrowth EngineGrowth;  // peak memory growth while the engine read

void EnginePass(benchmark::State& state, Fixture& f, std::size_t& bytes) {
  EngineGrowth.Start();
  Engine.Start();
  auto batch = f.Conn->Execute("select i, v, f, d from big");
  long rows = 0;
  for (Result r; (r = batch->Next()) != Result::End;) {
    if (r != Result::Row) continue;
    std::vector<tc::TypeInfo> types;
    for (const auto& c : batch->Columns()) types.push_back(tc::MakeType(c.datatype, c.maxLength));
    while (batch->Fetch()) {
      const auto& row = batch->Row();
      for (std::size_t c = 0; c < row.size(); ++c) bytes += tc::ValueText(row[c], types[c]).size();
      ++rows;
    }
  }
  Engine.Stop();
  EngineGrowth.Stop();
  if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
}

// The engine's read and SQLite's pass by pass in turn, so that both meet
// the same load of a shared machine.
void BM_EngineThenSqliteAsText(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    EnginePass(state, f, bytes);
    bench::SqliteReadPass(state, f.Session->Handle(), "SELECT i, v, f, d FROM main.big", Sqlite, bytes);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

BENCHMARK(BM_EngineThenSqliteAsText)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("engine/sqlite read ratio", Engine, Sqlite, 0.5);
  if (EngineGrowth.Known())
    std::printf("peak memory growth while the engine read the table: %ld KB (to %ld KB)\n", EngineGrowth.Kilobytes(),
                EngineGrowth.PeakKilobytes());
  return 0;
}
