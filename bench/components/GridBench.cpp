// Runs the rows of bench..big (four columns; BenchTable.h) into a
// TCTLibGrid shown on an offscreen form, against the bare TCTLibQuery read
// of the same rows in the same process (Execute, FetchNext, GetValue of each
// column), and prints the grid's time over the read's (goal: at most 2) and
// the memory the grid's cells take (bytes per cell, five cells a row: the
// row number and the four values; the growth of the peak over the run).
// Then the same run in the background against the run on the calling
// thread, with the longest time the user interface did not answer: a probe
// thread asks it for an empty step every millisecond and keeps the longest
// wait. The three run pass by pass in turn; each ratio is the
// min/median/max of the passes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "CTLibGrid.h"
#include "ComponentBenchServer.h"
#include "Forms.h"
#include "Thread.h"

namespace {

constexpr const char* kSelect = "select i, v, f, d from bench..big";

bench::Passes Grid, Query, GridBackground;
bench::PeakGrowth GridMemory;
double ForegroundStall = 0, BackgroundStall = 0;

// Asks the user-interface thread for an empty step every millisecond while
// it lives and keeps the longest time one took.
class StallProbe {
 public:
  StallProbe() : FThread([this] { Probe(); }) {}
  ~StallProbe() { Stop(); }
  // Stops probing; the longest wait in seconds.
  double Stop() {
    FStop = true;
    // The last step is served by the waiter below.
    while (!FDone) CheckSynchronize(1);
    if (FThread.joinable()) FThread.join();
    return FLongest;
  }

 private:
  void Probe() {
    while (!FStop) {
      const auto start = std::chrono::steady_clock::now();
      TThread::Synchronize(nullptr, [] {});
      FLongest = std::max(FLongest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FDone = true;
  }
  std::atomic<bool> FStop{false};
  std::atomic<bool> FDone{false};
  double FLongest = 0;
  std::thread FThread;
};

// A shown form holding a grid over the whole client area.
struct GridForm {
  TForm Form{nullptr};
  TCTLibGrid* Grid;
  GridForm() : Grid(new TCTLibGrid(&Form)) {
    Grid->SetParent(&Form);
    Grid->SetAlign(alClient);
    Grid->SetDbName("bench");
    Grid->SetSql(kSelect);
    Form.Show();
  }
  ~GridForm() { Form.Hide(); }
};

void CheckRows(benchmark::State& state, const TCTLibGrid& grid) {
  // The header in the fixed row adds a row, the row-count line two.
  if (grid.RowCount() != bench::RowCount() + 4) state.SkipWithError("wrong row count in the grid");
}

void GridForegroundPass(benchmark::State& state) {
  GridForm form;
  GridMemory.Start();
  Grid.Start();
  StallProbe probe;
  form.Grid->Execute();
  Application->ProcessMessages();
  ForegroundStall = std::max(ForegroundStall, probe.Stop());
  Grid.Stop();
  GridMemory.Stop();
  CheckRows(state, *form.Grid);
}

void GridBackgroundPass(benchmark::State& state) {
  GridForm form;
  form.Grid->SetBackground(true);
  GridBackground.Start();
  StallProbe probe;
  form.Grid->Execute();
  WidgetSet().RunUntil([&] { return !form.Grid->Executing(); });
  Application->ProcessMessages();
  BackgroundStall = std::max(BackgroundStall, probe.Stop());
  GridBackground.Stop();
  CheckRows(state, *form.Grid);
}

// The bare read, the grid's run on the calling thread and its run in the
// background pass by pass in turn, so that all meet the same load of a
// shared machine.
void BM_QueryThenGridForegroundThenBackground(benchmark::State& state) {
  bench::Shared();
  auto query = bench::NewQuery(kSelect);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bench::QueryReadPass(state, *query, Query, bytes);
    GridForegroundPass(state);
    GridBackgroundPass(state);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 3);
}

BENCHMARK(BM_QueryThenGridForegroundThenBackground)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const long rows = bench::RowCount();
  const std::string rowsText = " (" + std::to_string(rows) + " rows)";
  bench::PrintTimeRatio(("TCTLibGrid/TCTLibQuery read time" + rowsText).c_str(), Grid, Query, " (goal <= 2.0)");
  if (GridMemory.Known())
    std::printf("TCTLibGrid memory (%ld rows, 5 cells a row): %.1f bytes per cell (peak growth %ld KB)\n", rows,
                GridMemory.Kilobytes() * 1024.0 / (static_cast<double>(rows) * 5), GridMemory.Kilobytes());
  bench::PrintTimeRatio(("TCTLibGrid background/foreground time" + rowsText).c_str(), GridBackground, Grid);
  if (Grid.Known() && GridBackground.Known())
    std::printf("longest user-interface stall: background %.1f ms, foreground %.1f ms\n", BackgroundStall * 1000,
                ForegroundStall * 1000);
  return 0;
}
