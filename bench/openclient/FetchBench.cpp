// Reads a table of four columns (int, varchar(30), float, datetime) as a
// client program does, through ct_command, ct_send, ct_results, ct_bind of
// every column as text and ct_fetch; and the same rows straight from the
// database file through sqlite3_step and sqlite3_column_text, the two in
// turn, best of five passes each. Prints how
// the two compare (client rows per second over SQLite's; the goal is at
// least 0.75) and how far the peak memory grew while the client read. When
// python3 is on the path, the same rows are read through Python's sqlite3
// module too (sqlite_module_read.py) and the client must be faster (goal:
// a ratio above 1). The table, its size and the peer read: BenchTable.h.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ClientBench.h"

namespace {

bench::Best Client, Sqlite;
bench::FirstGrowth ClientGrowth;  // peak memory growth over the first client read

// The client's read and SQLite's pass by pass in turn, so that both meet
// the same load of a shared machine; best of five passes each.
void BM_ClientFetchThenSqliteRead(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(f.DatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database file");
    sqlite3_close(db);
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    ClientGrowth.Start();
    Client.Start();
    const long rows = bench::LanguageReadAsText(f.Command, "select i, v, f, d from big", bytes);
    Client.Stop();
    ClientGrowth.Stop();
    Sqlite.Start();
    const long peer = bench::SqliteReadAsText(db, "SELECT i, v, f, d FROM big", bytes);
    Sqlite.Stop();
    if (rows != bench::RowCount() || peer != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

BENCHMARK(BM_ClientFetchThenSqliteRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The best of three reads of the table through Python's sqlite3 module, in
// seconds; negative when python3 is not there or the script failed.
double PythonModuleSeconds() {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) return -1;
  const std::string command = std::string("python3 '") + PYTHON_PEER_SCRIPT + "' '" +
                              bench::SharedClient().DatabaseFile + "' 'SELECT i, v, f, d FROM big' 3 " +
                              std::to_string(bench::RowCount());
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
  return pclose(out) == 0 ? seconds : -1;
}

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("ct_fetch/sqlite read ratio", Client, Sqlite, 0.75);
  if (Client.Known()) {
    const double python = PythonModuleSeconds();
    if (python > 0)
      std::printf("ct_fetch/python sqlite3 module ratio (rows per second, %ld rows): %.2f (goal > 1.0)\n",
                  bench::RowCount(), python / Client.Seconds());
  }
  if (ClientGrowth.Known())
    std::printf("peak memory growth while the client read the table: %ld KB (peak %ld KB)\n",
                ClientGrowth.Kilobytes(), bench::PeakKilobytes());
  return 0;
}
