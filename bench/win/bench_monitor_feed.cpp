// The monitor feed's cost per line: SendToMonitor (send, the receiver's
// handler on its user-interface thread, the answer) to a receiver in
// another process, and the window lookup alone, which a sender pays only
// for its first line and after a send fails. Prints lines a second beside
// its peer, the synchronous round trip of a Unix-domain socket between two
// processes of this machine, measured in the same run; the goal is at least
// 40,000 lines a second. BENCH_SMOKE=1 sends 1,000 lines a run instead of
// 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "CTLibMonitor.h"
#include "ReceiverProcess.h"
#include "SocketRoundTrip.h"

namespace {

int LinesPerRun() { return std::getenv("BENCH_SMOKE") ? 1000 : 10000; }

// One private directory and one receiver for the whole run.
ReceiverProcess& Monitor() {
  static ScopedWindowsDir dir;
  static ReceiverProcess monitor("Tf_main", "Kestrune", 1, true);
  return monitor;
}

double LastRate = 0;

void BM_SendToMonitor(benchmark::State& state) {
  ReceiverProcess& monitor = Monitor();
  if (!monitor.Window()) {
    state.SkipWithError("the receiver did not start");
    return;
  }
  const int lines = LinesPerRun();
  const String prefix = "SQL Execute: select name, id from sysobjects where type = 'U' -- line ";
  int before = monitor.MessageCount();
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) SendToMonitor(nullptr, prefix + std::to_string(i));
  }
  const long long sent = static_cast<long long>(lines) * state.iterations();
  if (monitor.MessageCount() - before != sent) state.SkipWithError("the receiver did not get every line");
  state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void BM_FindMonitorWindow(benchmark::State& state) {
  if (!Monitor().Window()) {
    state.SkipWithError("the receiver did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FindWindow(MonitorWindowClass, MonitorWindowCaption));
  state.counters["lookups_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Keeps the measured rate of the send for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("lines_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) LastRate = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = std::getenv("BENCH_SMOKE") != nullptr;
  benchmark::RegisterBenchmark("BM_SendToMonitor", BM_SendToMonitor)
      ->Iterations(smoke ? 1 : 3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindMonitorWindow", BM_FindMonitorWindow)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The peer: one trip carries what a trace line's message does.
  const std::size_t lineBytes = 32 + 76;  // the header and a line of the run
  double peer = UnixSocketRoundTripsPerSecond(smoke ? 2000 : 50000, lineBytes);
  std::printf("monitor feed: %.0f lines a second over %d lines a run (goal: at least 40000)\n", LastRate,
              LinesPerRun());
  std::printf("peer, Unix-socket synchronous round trip of %zu bytes: %.0f a second; the feed runs at %.2f of it\n",
              lineBytes, peer, peer > 0 ? LastRate / peer : 0.0);
  return 0;
}
