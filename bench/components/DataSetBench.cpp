// The record-cache dataset on the four-column table (int, varchar(30),
// float, datetime) of 1,000 rows and of the full size (1,000,000 rows;
// BENCH_SMOKE: 5,000): the time to open at both sizes, which must match
// since an open reads no rows beyond its one buffer; then, in one run, Last
// (every row into the cache) and First to Eof reading every field's
// AsString, against a TCTLibQuery cursor with the same rows per exchange
// reading every value with GetValue. Prints the dataset's time over the
// query's (goal: at most 2) and the cache's bytes per row over the row's
// data size, the declared widths of its columns (goal: at most 1.5). The
// data-aware grid's open at both sizes, with its ten rows' cells read as
// its window reads them, must match too (the grid reads its buffers only).
// The monitor is off throughout.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "CTDataSet.h"
#include "DBGrids.h"
#include "ComponentBenchServer.h"

namespace {

constexpr const char* kBig = "select i, v, f, d from bench..big";
constexpr const char* kSmall = "select i, v, f, d from bench..small";
// The declared data of a row: int 4, varchar(30) 30, float 8, datetime 8.
constexpr double kRowDataBytes = 4 + 30 + 8 + 8;
constexpr int kFetchRows = 10;

class TBenchDataSet : public TCTDataSet {
 public:
  using TCTDataSet::TCTDataSet;
  ~TBenchDataSet() override { CloseForDestruction(); }
  void SetSql(const char* sql) { FSQL.SetText(sql); }
};

// The shared server with a small copy of the big table beside it.
bench::Fixture& Shared() {
  static bench::Fixture* server = [] {
    bench::Fixture* s = &bench::Shared();
    s->Run("create table bench..small (i int, v varchar(30), f float, d datetime)\n"
           "insert bench..small select i, v, f, d from bench..big where i <= 1000",
           "filling the small table");
    return s;
  }();
  return *server;
}

bench::Best OpenSmall, OpenBig, GridSmall, GridBig, DataSetRead, QueryRead, LastOnly;
double CacheBytesPerRow = 0;

void BM_DataSetOpen(benchmark::State& state) {
  Shared();
  const bool big = state.range(0) != 0;
  bench::Best& best = big ? OpenBig : OpenSmall;
  TBenchDataSet ds(nullptr);
  ds.SetDbName("bench");
  ds.SetSql(big ? kBig : kSmall);
  for (auto _ : state) {
    best.Start();
    ds.Open();
    best.Stop();
    state.PauseTiming();
    if (ds.FetchedCount() != 1) state.SkipWithError("an open read more than its buffer");
    ds.Close();
    state.ResumeTiming();
  }
}

// The grid asks for ten buffers; its open reads ten rows whatever the
// table's size, and shows them.
void BM_GridOpen(benchmark::State& state) {
  Shared();
  const bool big = state.range(0) != 0;
  bench::Best& best = big ? GridBig : GridSmall;
  TBenchDataSet ds(nullptr);
  ds.SetDbName("bench");
  ds.SetSql(big ? kBig : kSmall);
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  TDBGrid grid(nullptr);
  grid.SetHeight(18 * 11 + 21);
  grid.SetDataSource(&source);
  std::size_t bytes = 0;
  for (auto _ : state) {
    best.Start();
    ds.Open();
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < grid.ColumnCount(); ++c) bytes += grid.CellText(c, r).size();
    best.Stop();
    state.PauseTiming();
    if (grid.RowCount() != 10 || ds.FetchedCount() > 11) state.SkipWithError("the grid read more than it shows");
    ds.Close();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(bytes);
}

void BM_DataSetLastThenEveryAsString(benchmark::State& state) {
  Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchDataSet ds(nullptr);
    ds.SetDbName("bench");
    ds.SetSql(kBig);
    state.ResumeTiming();
    DataSetRead.Start();
    LastOnly.Start();
    ds.Open();
    ds.Last();
    LastOnly.Stop();
    long rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      for (int c = 0; c < 4; ++c) bytes += ds.Fields(c)->AsString().size();
      ++rows;
    }
    DataSetRead.Stop();
    state.PauseTiming();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
    CacheBytesPerRow = static_cast<double>(ds.CacheBytes()) / static_cast<double>(rows);
    ds.Close();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

void BM_QueryCursorEveryValue(benchmark::State& state) {
  Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kBig);
  query.SetIsCursor(true);
  query.SetReadOnly(true);
  query.SetCurFetchRows(kFetchRows);
  std::size_t bytes = 0;
  for (auto _ : state) {
    QueryRead.Start();
    bench::Check(query.Execute(), "Execute");
    long rows = 0;
    while (query.FetchNext()) {
      for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
      ++rows;
    }
    QueryRead.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

BENCHMARK(BM_DataSetOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetLastThenEveryAsString)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QueryCursorEveryValue)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  if (OpenSmall.Known() && OpenBig.Known())
    std::printf("TCTDataSet open, %ld rows / 1000 rows: %.2f (goal about 1: nothing is read at open)\n",
                bench::RowCount(), OpenBig.Seconds() / OpenSmall.Seconds());
  if (GridSmall.Known() && GridBig.Known())
    std::printf("TDBGrid open with its rows shown, %ld rows / 1000 rows: %.2f (goal about 1: it reads its "
                "buffers only)\n",
                bench::RowCount(), GridBig.Seconds() / GridSmall.Seconds());
  if (DataSetRead.Known() && QueryRead.Known())
    std::printf("TCTDataSet Last and every AsString / TCTLibQuery cursor (%ld rows): %.2f (goal <= 2.0)\n",
                bench::RowCount(), DataSetRead.Seconds() / QueryRead.Seconds());
  if (DataSetRead.Known() && LastOnly.Known())
    std::printf("  of which Open and Last: %.3f s, First to Eof reading every AsString: %.3f s\n", LastOnly.Seconds(),
                DataSetRead.Seconds() - LastOnly.Seconds());
  if (CacheBytesPerRow > 0)
    std::printf("TCTDataSet cache bytes per row / row data bytes: %.1f / %.0f = %.2f (goal <= 1.5)\n",
                CacheBytesPerRow, kRowDataBytes, CacheBytesPerRow / kRowDataBytes);
  return 0;
}
