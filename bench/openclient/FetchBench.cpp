// Reads a table of four columns (int, varchar(30), float, datetime) as a
// client program does, through ct_command, ct_send, ct_results, ct_bind of
// every column as text and ct_fetch; and the same rows straight from the
// database file through a plain C loop of sqlite3_step and
// sqlite3_column_text, the two in turn pass by pass. Prints how the two
// compare (client rows per second over SQLite's, min/median/max of the
// pairs; the goal is at least 0.75) and how far the peak memory grew while
// the client read. When python3 is on the path, each pair also reads the
// same rows through Python's sqlite3 module (sqlite_module_read.py) and the
// client must be faster (goal: a ratio above 1). The table, its size and
// the peer read: BenchTable.h.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ClientBench.h"

namespace {

bench::Passes Client, Sqlite, Python;
bench::PeakGrowth ClientGrowth;  // peak memory growth while the client read

bool PythonThere() {
  static const bool there = std::system("command -v python3 >/dev/null 2>&1") == 0;
  return there;
}

// One read of the table through Python's sqlite3 module, timed by the
// script itself (its start is not counted), in seconds; negative when the
// script failed.
double PythonModuleSeconds(const std::string& file) {
  const std::string command = std::string("python3 '") + PYTHON_PEER_SCRIPT + "' '" + file +
                              "' 'SELECT i, v, f, d FROM big' 1 " + std::to_string(bench::RowCount());
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
  return pclose(out) == 0 ? seconds : -1;
}

// The client's read, SQLite's and (when there) Python's pass by pass in
// turn, so that all meet the same load of a shared machine.
void BM_ClientFetchThenPeers(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  sqlite3* db = bench::OpenReadOnly(state, f.DatabaseFile);
  if (db == nullptr) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ClientGrowth.Start();
    Client.Start();
    const long rows = bench::LanguageReadAsText(f.Command, "select i, v, f, d from big", bytes);
    Client.Stop();
    ClientGrowth.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
    bench::SqliteReadPass(state, db, "SELECT i, v, f, d FROM big", Sqlite, bytes);
    if (PythonThere()) {
      const double python = PythonModuleSeconds(f.DatabaseFile);
      if (python > 0) Python.Add(python);
    }
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

BENCHMARK(BM_ClientFetchThenPeers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("ct_fetch/sqlite read ratio", Client, Sqlite, 0.75);
  if (Python.Count() == Client.Count()) bench::PrintRatio("ct_fetch/python sqlite3 module ratio", Client, Python, 1.0);
  if (Client.Known() && Sqlite.Known())
    std::printf("  medians: client %.3f s, sqlite %.3f s%s\n", Client.Median(), Sqlite.Median(),
                Python.Known() ? (", python " + std::to_string(Python.Median()) + " s").c_str() : "");
  if (ClientGrowth.Known())
    std::printf("peak memory growth while the client read the table: %ld KB (to %ld KB)\n", ClientGrowth.Kilobytes(),
                ClientGrowth.PeakKilobytes());
  return 0;
}
