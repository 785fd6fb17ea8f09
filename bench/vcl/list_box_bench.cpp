// Appending entries one by one to a shown list box the way a log window
// does: each entry added and made the current row, the window's events run
// after every append (argument 1) or after every burst of 100 (argument
// 100), so that the appends pay their share of the view's work. Entries:
// 100,000 (BENCH_SMOKE=1: 5,000). Items per second are appends a second;
// the run ends by printing both figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Forms.h"
#include "StdCtrls.h"

namespace {

int Entries() { return std::getenv("BENCH_SMOKE") ? 5000 : 100000; }

double AppendRate[2] = {0, 0};

void BM_ListBoxAppend(benchmark::State& state) {
  const int entries = Entries();
  const int burst = static_cast<int>(state.range(0));
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TForm form(nullptr);
    TListBox list(&form);
    list.SetParent(&form);
    list.SetAlign(alClient);
    form.Show();
    for (int i = 1; i <= entries; ++i) {
      list.Items().Add(std::to_string(i) + "\t14:05:09.120\tselect name from sysobjects where id = " +
                       std::to_string(i));
      list.SetItemIndex(list.Count() - 1);
      if (i % burst == 0) Application->ProcessMessages();
    }
    Application->ProcessMessages();
    benchmark::DoNotOptimize(list.ItemIndex());
    form.Hide();
  }
  state.SetItemsProcessed(state.iterations() * entries);
  AppendRate[burst == 1 ? 0 : 1] = double(state.iterations()) * entries /
               std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

BENCHMARK(BM_ListBoxAppend)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("list box: %.0f appends a second (events after each), %.0f (after each 100)\n", AppendRate[0],
              AppendRate[1]);
  return 0;
}
