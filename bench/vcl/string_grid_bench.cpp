// Filling a shown string grid the way the result grid does (a row added,
// then its cells written), against its peer, a shown QTableWidget holding
// the same texts in items of its own, filled as its documentation advises
// (the row count set once, sorting off while the items go in). Both fill
// the same rows: a million (BENCH_SMOKE=1: 5,000). The two run pass by pass
// in turn, three pairs; the run ends with the grid's rows per second over
// the peer's, min/median/max of the pairs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTable.h"
#include "Forms.h"
#include "Grids.h"

namespace {

int Rows() { return std::getenv("BENCH_SMOKE") ? 5000 : 1000000; }

bench::Passes Grid, Peer;

void StringGridPass(int rows) {
  Grid.Start();
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetParent(&form);
  grid.SetAlign(alClient);
  form.Show();
  grid.SetColCount(4);
  for (int row = 1; row <= rows; ++row) {
    grid.SetRowCount(row + 1);
    grid.SetCells(0, row, std::to_string(row));
    grid.SetCells(1, row, "sysobjects");
    grid.SetCells(2, row, std::to_string(row * 7));
    grid.SetCells(3, row, "U");
  }
  Application->ProcessMessages();
  benchmark::DoNotOptimize(grid.Cells(1, rows));
  form.Hide();
  Grid.Stop();
}

void TableWidgetPass(int rows) {
  Peer.Start();
  QTableWidget table(0, 4);
  table.show();
  table.setSortingEnabled(false);
  table.setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    table.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    table.setItem(row, 1, new QTableWidgetItem("sysobjects"));
    table.setItem(row, 2, new QTableWidgetItem(QString::number((row + 1) * 7)));
    table.setItem(row, 3, new QTableWidgetItem("U"));
  }
  QApplication::processEvents();
  benchmark::DoNotOptimize(table.item(rows - 1, 1));
  table.hide();
  Peer.Stop();
}

void BM_StringGridThenQTableWidgetFill(benchmark::State& state) {
  const int rows = Rows();
  for (auto _ : state) {
    StringGridPass(rows);
    TableWidgetPass(rows);
  }
  state.SetItemsProcessed(state.iterations() * rows * 2);
}

BENCHMARK(BM_StringGridThenQTableWidgetFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const std::string what = "string grid/QTableWidget fill rate (" + std::to_string(Rows()) + " rows of four cells)";
  bench::PrintTimeRatio(what.c_str(), Peer, Grid);
  if (Grid.Known() && Peer.Known())
    std::printf("  medians: string grid %.0f rows/s, QTableWidget %.0f rows/s\n", Rows() / Grid.Median(),
                Rows() / Peer.Median());
  return 0;
}
