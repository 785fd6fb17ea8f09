// Reads a table of four columns (int, varchar(30), float, datetime) through
// a TCTLibQuery with Execute, FetchNext and GetValue, and the same rows
// through the client library directly (ct_command, ct_send, ct_results,
// ct_bind of every column as text, ct_fetch) on the same connection, and
// prints how the two compare: the query's rows per second over the direct
// read's (goal: at least 0.8). The table, its size and its fill:
// BenchTable.h; the direct read: ClientBench.h.
#include <benchmark/benchmark.h>

#include "ComponentBench.h"

namespace {

constexpr const char* kSelect = "select i, v, f, d from bench..big";

using Fixture = bench::ComponentServer;

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

bench::Best Query, Direct;

void BM_QueryFetchNextGetValue(benchmark::State& state) {
  Fixture& f = Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kSelect);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Query.Start();
    bench::Check(query.Execute(), "Execute");
    long rows = 0;
    while (query.FetchNext()) {
      for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
      ++rows;
    }
    Query.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
  (void)f;
}

void BM_DirectFetchAsText(benchmark::State& state) {
  Fixture& f = Shared();
  CS_COMMAND* cmd = nullptr;
  bench::Check(ct_cmd_alloc(f.Db->Connection(), &cmd), "ct_cmd_alloc");
  std::size_t bytes = 0;
  for (auto _ : state) {
    Direct.Start();
    // The same work a consumer of the query does with each value: take it
    // as a string.
    const long rows = bench::LanguageReadAsText<bench::TextTaken::AsStrings>(cmd, kSelect, bytes);
    Direct.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  ct_cmd_drop(cmd);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

BENCHMARK(BM_QueryFetchNextGetValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFetchAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("TCTLibQuery/direct client read ratio", Query, Direct, 0.8);
  return 0;
}
