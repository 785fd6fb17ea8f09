// Filling a shown string grid the way the result grid does (a row added,
// then its cells written), against its peer, a QTableWidget holding the same
// texts in items of its own. Rows: a million (BENCH_SMOKE=1: 5,000); the
// peer stops at 100,000 rows, where it already costs far more memory.
// Items per second are rows filled a second; the run ends with the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Forms.h"
#include "Grids.h"

namespace {

int Rows() { return std::getenv("BENCH_SMOKE") ? 5000 : 1000000; }

double GridRate = 0;
double PeerRate = 0;

void BM_StringGridFill(benchmark::State& state) {
  const int rows = Rows();
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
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
  }
  state.SetItemsProcessed(state.iterations() * rows);
  GridRate = double(state.iterations()) * rows /
             std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_QTableWidgetFill(benchmark::State& state) {
  const int rows = std::min(Rows(), 100000);
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QTableWidget table(0, 4);
    table.show();
    for (int row = 0; row < rows; ++row) {
      table.setRowCount(row + 1);
      table.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
      table.setItem(row, 1, new QTableWidgetItem("sysobjects"));
      table.setItem(row, 2, new QTableWidgetItem(QString::number((row + 1) * 7)));
      table.setItem(row, 3, new QTableWidgetItem("U"));
    }
    QApplication::processEvents();
    benchmark::DoNotOptimize(table.item(rows - 1, 1));
  }
  state.SetItemsProcessed(state.iterations() * rows);
  PeerRate = double(state.iterations()) * rows /
             std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

BENCHMARK(BM_StringGridFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QTableWidgetFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GridRate > 0 && PeerRate > 0)
    std::printf("string grid: %.0f rows/s, QTableWidget: %.0f rows/s, ratio %.1f\n", GridRate, PeerRate,
                GridRate / PeerRate);
  return 0;
}
