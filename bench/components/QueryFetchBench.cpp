// Reads a table of four columns (int, varchar(30), float, datetime) through
// a TCTLibQuery with Execute, FetchNext and GetValue, and the same rows
// through the client library directly (ct_command, ct_send, ct_results,
// ct_bind of every column as text, ct_fetch) on the same connection, and
// prints how the two compare: the query's rows per second over the direct
// read's, min/median/max over alternating pairs (goal: at least 0.85). The table, its size and its fill:
// BenchTable.h; the direct read: ClientBench.h.
#include <benchmark/benchmark.h>

#include "ComponentBenchServer.h"

namespace {

constexpr const char* kSelect = "select i, v, f, d from bench..big";

bench::Passes Query, Direct;

// The query's read and the direct read pass by pass in turn, so that both
// meet the same load of a shared machine.
void BM_QueryThenDirectRead(benchmark::State& state) {
  bench::Shared();
  auto query = bench::NewQuery(kSelect);
  bench::OwnCommand direct;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bench::QueryReadPass(state, *query, Query, bytes);
    bench::DirectReadPass(state, direct.Cmd, kSelect, Direct, bytes);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

BENCHMARK(BM_QueryThenDirectRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("TCTLibQuery/direct client read ratio", Query, Direct, 0.85);
  return 0;
}
