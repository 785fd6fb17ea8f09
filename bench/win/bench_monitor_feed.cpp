// The monitor feed's cost per line: SendToMonitor (send, the receiver's
// handler on its user-interface thread, the answer) to a receiver in
// another process. The receiver reads its window's connections on its own
// event loop, as the monitor's toolkit loop does; a second figure gives a
// receiver without one, whose listener thread hands each line over to its
// user-interface thread. Also the window lookup alone, which a sender pays
// only for its first line and after a send fails.
//
// Printed beside the peer, the synchronous round trip of a Unix-domain
// socket between two processes of this machine, which bounds any
// synchronous feed: the peer and the feeds are measured in turn, five
// rounds; each round's feed is divided by the same round's peer, and the
// ratios are printed as min/median/max. The goal is at least 40,000 lines a
// second. BENCH_SMOKE=1 runs one round of 1,000 lines instead of 10,000.
// The window folder is made under TMPDIR and removed at the end, also when
// the run is interrupted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../monitor/MonitorBenchRuns.h"
#include "CTLibMonitor.h"
#include "ReceiverProcess.h"
#include "SocketRoundTrip.h"

namespace {

bool Smoke() { return std::getenv("BENCH_SMOKE") != nullptr; }
int LinesPerRun() { return Smoke() ? 1000 : 10000; }
int Rounds() { return Smoke() ? 1 : 5; }

// One trip of the peer carries what a trace line's message does: the
// header and a line of the run.
constexpr std::size_t LineBytes = 32 + 76;
const String LinePrefix = "SQL Execute: select name, id from sysobjects where type = 'U' -- line ";

// One private directory for the whole run; each benchmark starts the
// receiver it needs and ends it afterwards, so the sender finds the one
// that runs.
void UsePrivateDirectory() {
  static ScopedWindowsDir dir;
  static const bool remembered = (BenchCleanup::Remember(dir.Path()), true);
  (void)remembered;
}


UnixSocketPeer* Peer = nullptr;

void BM_SocketRoundTrip(benchmark::State& state) { RunSocketRoundTrips(state, *Peer, LinesPerRun()); }

void SendLines(benchmark::State& state, ReceiverServing serving) {
  UsePrivateDirectory();
  ReceiverProcess monitor(MonitorWindowClass, MonitorWindowCaption, 1, true, serving);
  if (!monitor.Window()) {
    state.SkipWithError("the receiver did not start");
    return;
  }
  const int lines = LinesPerRun();
  SendToMonitor(nullptr, "the sender finds this receiver");
  int before = monitor.MessageCount();
  bool taken = true;
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) taken = SendToMonitor(nullptr, LinePrefix + std::to_string(i)) && taken;
  }
  const long long sent = static_cast<long long>(lines) * state.iterations();
  if (!taken || monitor.MessageCount() - before != sent) state.SkipWithError("the receiver did not get every line");
  ReportRate(state, sent);
}

void BM_SendToMonitor(benchmark::State& state) { SendLines(state, ReceiverServing::EventLoop); }
void BM_SendToMonitorThroughListener(benchmark::State& state) { SendLines(state, ReceiverServing::Listener); }

void BM_FindMonitorWindow(benchmark::State& state) {
  UsePrivateDirectory();
  ReceiverProcess monitor(MonitorWindowClass, MonitorWindowCaption, 1, true, ReceiverServing::EventLoop);
  if (!monitor.Window()) {
    state.SkipWithError("the receiver did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FindWindow(MonitorWindowClass, MonitorWindowCaption));
  ReportRate(state, state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  BenchCleanup::HandleEndSignals();
  UnixSocketPeer answering(LineBytes);  // started while the process is small
  Peer = &answering;
  for (int round = 1; round <= Rounds(); ++round) {
    for (auto [name, run] : {std::pair{"BM_SocketRoundTrip", &BM_SocketRoundTrip},
                             std::pair{"BM_SendToMonitor", &BM_SendToMonitor},
                             std::pair{"BM_SendToMonitorThroughListener", &BM_SendToMonitorThroughListener}})
      benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_FindMonitorWindow", BM_FindMonitorWindow)->UseRealTime();
  PairedRateReporter reporter;
  const bool passed = bench::RunBenchmarks(argc, argv, reporter);
  const auto peer = reporter.Rate("BM_SocketRoundTrip");
  auto line = [&](const char* what, const char* name) {
    const auto rate = reporter.Rate(name);
    const auto ratio = reporter.Ratio(name, "BM_SocketRoundTrip");
    std::printf("%s: %.0f / %.0f / %.0f lines a second; / peer, same round: %.2f / %.2f / %.2f (%zu pairs)\n", what,
                rate.Min, rate.Median, rate.Max, ratio.Min, ratio.Median, ratio.Max, ratio.Count);
  };
  std::printf("peer, Unix-socket synchronous round trip of %zu bytes: %.0f / %.0f / %.0f a second (min/median/max of %zu runs of %d)\n",
              LineBytes, peer.Min, peer.Median, peer.Max, peer.Count, LinesPerRun());
  line("monitor feed, receiver's event loop (goal: at least 40000)", "BM_SendToMonitor");
  line("monitor feed, receiver's listener thread", "BM_SendToMonitorThroughListener");
  return passed ? 0 : 1;
}
