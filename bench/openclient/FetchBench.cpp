// Reads a table of four columns (int, varchar(30), float, datetime) as a
// client program does, through ct_command, ct_send, ct_results, ct_bind of
// every column as text and ct_fetch; and the same rows straight from the
// database file through sqlite3_step and sqlite3_column_text. Prints how
// the two compare (client rows per second over SQLite's; the goal is at
// least 0.5) and how far the peak memory grew while the client read.
// The table, its size and the peer read: BenchTable.h.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ClientBench.h"

namespace {

bench::Best Client, Sqlite;
long ClientGrowthKb = -1;  // peak memory growth over the first client read

void BM_ClientFetchAsText(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const long peakBefore = bench::PeakKilobytes();
    Client.Start();
    CS_COMMAND* cmd = f.Command;
    bench::Check(ct_command(cmd, CS_LANG_CMD, "select i, v, f, d from big", CS_NULLTERM, CS_UNUSED),
                 "ct_command");
    bench::Check(ct_send(cmd), "ct_send");
    long rows = 0;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
      if (type != CS_ROW_RESULT) continue;
      char text[4][64];
      CS_INT copied[4];
      CS_SMALLINT indicator[4];
      for (CS_INT c = 0; c < 4; ++c) {
        CS_DATAFMT fmt{};
        fmt.datatype = CS_CHAR_TYPE;
        fmt.maxlength = sizeof text[c];
        fmt.format = CS_FMT_NULLTERM;
        bench::Check(ct_bind(cmd, c + 1, &fmt, text[c], &copied[c], &indicator[c]), "ct_bind");
      }
      while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
        for (CS_INT c = 0; c < 4; ++c) bytes += static_cast<std::size_t>(copied[c]);
        ++rows;
      }
    }
    Client.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
    if (ClientGrowthKb < 0) ClientGrowthKb = bench::PeakKilobytes() - peakBefore;
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

void BM_SqliteAsText(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(f.DatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database file");
    sqlite3_close(db);
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    Sqlite.Start();
    const long rows = bench::SqliteReadAsText(db, "SELECT i, v, f, d FROM big", bytes);
    Sqlite.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

BENCHMARK(BM_ClientFetchAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::PrintRatio("ct_fetch/sqlite read ratio", Client, Sqlite, 0.5);
  if (ClientGrowthKb >= 0)
    std::printf("peak memory growth while the client read the table: %ld KB (peak %ld KB)\n",
                ClientGrowthKb, bench::PeakKilobytes());
  return 0;
}
