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
// Each measure and its peer run pass by pass in turn; each ratio is the
// min/median/max of the pairs. The monitor is off throughout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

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

bench::Passes OpenSmall, OpenBig, GridSmall, GridBig, DataSetRead, QueryRead, LastOnly;
double CacheBytesPerRow = 0;

// A dataset on "bench" running `sql`.
std::unique_ptr<TBenchDataSet> NewDataSet(const char* sql) {
  auto ds = std::make_unique<TBenchDataSet>(nullptr);
  ds->SetDbName("bench");
  ds->SetSql(sql);
  return ds;
}

void DataSetOpenPass(benchmark::State& state, TBenchDataSet& ds, bench::Passes& passes) {
  passes.Start();
  ds.Open();
  passes.Stop();
  if (ds.FetchedCount() != 1) state.SkipWithError("an open read more than its buffer");
  ds.Close();
}

// The open of the small table's dataset and of the big one's pass by pass
// in turn.
void BM_DataSetOpenSmallThenBig(benchmark::State& state) {
  Shared();
  auto small = NewDataSet(kSmall), big = NewDataSet(kBig);
  for (auto _ : state) {
    DataSetOpenPass(state, *small, OpenSmall);
    DataSetOpenPass(state, *big, OpenBig);
  }
}

// A data-aware grid of ten rows over its own dataset.
struct GridOnDataSet {
  std::unique_ptr<TBenchDataSet> DataSet;
  TDataSource Source{nullptr};
  TDBGrid Grid{nullptr};
  explicit GridOnDataSet(const char* sql) : DataSet(NewDataSet(sql)) {
    Source.SetDataSet(DataSet.get());
    Grid.SetHeight(18 * 11 + 21);
    Grid.SetDataSource(&Source);
  }
};

// The grid asks for ten buffers; its open reads ten rows whatever the
// table's size, and shows them.
void GridOpenPass(benchmark::State& state, GridOnDataSet& g, bench::Passes& passes, std::size_t& bytes) {
  passes.Start();
  g.DataSet->Open();
  for (int r = 0; r < g.Grid.RowCount(); ++r)
    for (int c = 0; c < g.Grid.ColumnCount(); ++c) bytes += g.Grid.CellText(c, r).size();
  passes.Stop();
  if (g.Grid.RowCount() != 10 || g.DataSet->FetchedCount() > 11) state.SkipWithError("the grid read more than it shows");
  g.DataSet->Close();
}

void BM_GridOpenSmallThenBig(benchmark::State& state) {
  Shared();
  GridOnDataSet small(kSmall), big(kBig);
  std::size_t bytes = 0;
  for (auto _ : state) {
    GridOpenPass(state, small, GridSmall, bytes);
    GridOpenPass(state, big, GridBig, bytes);
  }
  benchmark::DoNotOptimize(bytes);
}

void DataSetReadPass(benchmark::State& state, std::size_t& bytes) {
  auto ds = NewDataSet(kBig);
  DataSetRead.Start();
  LastOnly.Start();
  ds->Open();
  ds->Last();
  LastOnly.Stop();
  long rows = 0;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    for (int c = 0; c < 4; ++c) bytes += ds->Fields(c)->AsString().size();
    ++rows;
  }
  DataSetRead.Stop();
  if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  CacheBytesPerRow = static_cast<double>(ds->CacheBytes()) / static_cast<double>(rows);
  ds->Close();
}

void QueryCursorPass(benchmark::State& state, TCTLibQuery& query, std::size_t& bytes) {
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

// The dataset's Last and full read and the query cursor's read pass by
// pass in turn.
void BM_DataSetReadThenQueryCursor(benchmark::State& state) {
  Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kBig);
  query.SetIsCursor(true);
  query.SetReadOnly(true);
  query.SetCurFetchRows(kFetchRows);
  std::size_t bytes = 0;
  for (auto _ : state) {
    DataSetReadPass(state, bytes);
    QueryCursorPass(state, query, bytes);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

BENCHMARK(BM_DataSetOpenSmallThenBig)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GridOpenSmallThenBig)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DataSetReadThenQueryCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const std::string rows = std::to_string(bench::RowCount());
  bench::PrintTimeRatio(("TCTDataSet open, " + rows + " rows / 1000 rows").c_str(), OpenBig, OpenSmall,
                        " (goal about 1: nothing is read at open)");
  bench::PrintTimeRatio(("TDBGrid open with its rows shown, " + rows + " rows / 1000 rows").c_str(), GridBig,
                        GridSmall, " (goal about 1: it reads its buffers only)");
  bench::PrintTimeRatio(("TCTDataSet Last and every AsString / TCTLibQuery cursor (" + rows + " rows)").c_str(),
                        DataSetRead, QueryRead, " (goal <= 2.0)");
  if (DataSetRead.Known() && LastOnly.Known())
    std::printf("  of which Open and Last: %.3f s, First to Eof reading every AsString: %.3f s (medians)\n",
                LastOnly.Median(), DataSetRead.Median() - LastOnly.Median());
  if (CacheBytesPerRow > 0)
    std::printf("TCTDataSet cache bytes per row / row data bytes: %.1f / %.0f = %.2f (goal <= 1.5)\n",
                CacheBytesPerRow, kRowDataBytes, CacheBytesPerRow / kRowDataBytes);
  return 0;
}
