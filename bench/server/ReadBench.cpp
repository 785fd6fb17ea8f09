// Reads a table of four columns (int, varchar(30), float, datetime) as text,
// once through the engine (rows pulled from sqlite3_step, values in their
// declared types, then their text forms) and once straight through
// sqlite3_step and sqlite3_column_text, and prints how the two compare
// (engine rows per second over SQLite's; the goal is at least 0.5).
// 1,000,000 rows; 5,000 when BENCH_SMOKE is set.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "catalog/Types.h"
#include "executor/Engine.h"

namespace {

namespace tc = server::catalog;
using server::executor::Result;

long RowCount() { return std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000; }

// A server in a temporary directory holding the table `big`.
struct Fixture {
  std::string Directory;
  std::shared_ptr<server::storage::Server> Server;
  std::unique_ptr<server::storage::Session> Session;
  std::unique_ptr<server::executor::Connection> Conn;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Directory = pattern;
    server::storage::Server::Create(Directory + "/server", "Bench-only-pw-42");
    Server = server::storage::Server::Open(Directory + "/server");
    Server->CreateDatabase("bench");
    Session = Server->OpenSession("bench");
    Conn = std::make_unique<server::executor::Connection>(Server, *Session, "sa");
    // Doubling the table through the engine itself, then cutting it to size.
    String fill =
        "create table big (i int, v varchar(30), f float, d datetime)\n"
        "insert big values (1, 'name 1', 1.5e0, '2000-01-01')\n"
        "declare @n int\n"
        "select @n = 1\n"
        "while @n < " + std::to_string(RowCount()) + "\n"
        "begin\n"
        "  insert big select i + @n, 'name ' + convert(varchar, i + @n), f * 1.5e0, dateadd(ss, i + @n, d) from big\n"
        "  select @n = @n * 2\n"
        "end\n"
        "delete big where i > " + std::to_string(RowCount()) + "\n";
    auto batch = Conn->Execute(fill);
    for (Result r; (r = batch->Next()) != Result::End;)
      if (r == Result::Message && batch->Message().severity > 10)
        throw std::runtime_error("filling the table failed: " + batch->Message().text);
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

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double BestEngine = std::numeric_limits<double>::max();
long EngineGrowthKb = -1;  // peak memory growth over the first engine read
double BestSqlite = std::numeric_limits<double>::max();

void BM_EngineAsText(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const long peakBefore = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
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
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    if (EngineGrowthKb < 0) EngineGrowthKb = PeakKilobytes() - peakBefore;
    BestEngine = std::min(BestEngine, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

void BM_SqliteAsText(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(f.Session->Handle(), "SELECT i, v, f, d FROM main.big", -1, &stmt, nullptr);
    long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) {
        sqlite3_column_text(stmt, c);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
      }
      ++rows;
    }
    sqlite3_finalize(stmt);
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    BestSqlite = std::min(BestSqlite, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

BENCHMARK(BM_EngineAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (BestEngine < std::numeric_limits<double>::max() && BestSqlite < std::numeric_limits<double>::max())
    std::printf("engine/sqlite read ratio (rows per second, %ld rows): %.2f (goal >= 0.5)\n", RowCount(),
                BestSqlite / BestEngine);
  if (EngineGrowthKb >= 0)
    std::printf("peak memory growth while the engine read the table: %ld KB\n", EngineGrowthKb);
  return 0;
}
