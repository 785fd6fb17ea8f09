// The read benchmarks' shared table, peer read, memory reading and run.
#include "BenchTable.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Read once: the loops of the benchmarks ask for it on every row.
long RowCount() {
  static const long rows = std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000;
  return rows;
}

std::string FillScript(const std::string& table) {
  const std::string n = std::to_string(RowCount());
  return "create table " + table + " (i int, v varchar(30), f float, d datetime)\n"
         "insert " + table + " values (1, 'name 1', 1.5e0, '2000-01-01')\n"
         "declare @n int\n"
         "select @n = 1\n"
         "while @n < " + n + "\n"
         "begin\n"
         "  insert " + table + " select i + @n, 'name ' + convert(varchar, i + @n), f * 1.5e0, "
         "dateadd(ss, i + @n, d) from " + table + "\n"
         "  select @n = @n * 2\n"
         "end\n"
         "delete " + table + " where i > " + n + "\n";
}

long SqliteReadAsText(sqlite3* db, const char* select, std::size_t& bytes) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, select, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return -1;
  }
  const int columns = sqlite3_column_count(stmt);
  long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      sqlite3_column_text(stmt, c);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void RunSqliteRead(benchmark::State& state, sqlite3* db, const char* select, Best& best) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    best.Start();
    const long rows = SqliteReadAsText(db, select, bytes);
    best.Stop();
    if (rows != RowCount()) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

void RunSqliteFileRead(benchmark::State& state, const std::string& file, const char* select, Best& best) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database file");
    sqlite3_close(db);
    return;
  }
  RunSqliteRead(state, db, select, best);
  sqlite3_close(db);
}

bool RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

void PrintRatio(const char* what, const Best& ours, const Best& peer, double goal) {
  if (!ours.Known() || !peer.Known()) return;
  std::printf("%s (rows per second, %ld rows): %.2f (goal >= %.2f)\n", what, RowCount(),
              peer.Seconds() / ours.Seconds(), goal);
}

}  // namespace bench
