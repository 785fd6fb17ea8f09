// Lines a second that one sender in another process feeds into the running
// monitor window (offscreen) while its log already holds 100,000 entries:
// each line is looked up, sent, logged, made the current entry and scrolled
// to. Printed beside its peer, the synchronous round trip of a Unix-domain
// socket between two processes of this machine, measured in the same run;
// the goal is at least 25,000 lines a second. BENCH_SMOKE=1 starts from
// a log of 3,000 entries and sends 1,000 lines a run instead of 10,000;
// BENCH_LOG=<n> starts from a log of n entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Forms.h"
#include "SocketRoundTrip.h"
#include "WindowMessages.h"
#include "u_main.h"

namespace {

bool Smoke() { return std::getenv("BENCH_SMOKE") != nullptr; }
int LogSize() { if (const char* n = std::getenv("BENCH_LOG")) return std::atoi(n); return Smoke() ? 3000 : 100000; }
int LinesPerRun() { return Smoke() ? 1000 : 10000; }

// The monitor window of the run, shown offscreen, its log filled.
Tf_main* Monitor() {
  static Tf_main* form = [] {
    static char dir[] = "/tmp/bench_monitor_XXXXXX";
    if (!mkdtemp(dir)) return static_cast<Tf_main*>(nullptr);
    setenv("CTLIB_WINDOWS_DIR", dir, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    auto* f = new Tf_main(Application);
    f->SetWindowState(wsNormal);
    f->Show();
    TStrings& items = f->lb_sqlstatement->Items();
    items.BeginUpdate();
    for (int i = 1; i <= LogSize(); ++i) items.Add(std::to_string(i) + "\t12:00:00\tSQL Execute: select " + std::to_string(i));
    items.EndUpdate();
    f->lb_sqlstatement->SetItemIndex(items.Count() - 1);
    Application->ProcessMessages();
    return f;
  }();
  return form;
}

// Runs the sender for `lines` lines while this thread serves the window;
// its exit status.
int RunSender(int lines) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string count = std::to_string(lines);
    execl(SENDER_PATH, SENDER_PATH, count.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::atomic<bool> done{false};
  int status = -1;
  std::thread waiter([&] {
    waitpid(pid, &status, 0);
    done = true;
    WidgetSet().WakeUp();
  });
  WidgetSet().RunUntil([&] { return done.load(); });
  waiter.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_FeedIntoTheMonitorWindow(benchmark::State& state) {
  Tf_main* form = Monitor();
  if (!form || !FindWindow("tf_main", "Kestrune")) {
    state.SkipWithError("the monitor window did not come up");
    return;
  }
  const int lines = LinesPerRun();
  int before = form->lb_sqlstatement->Count();
  for (auto _ : state) {
    if (RunSender(lines) != 0) {
      state.SkipWithError("the sender did not get every line through");
      return;
    }
  }
  const long long sent = static_cast<long long>(lines) * state.iterations();
  if (form->lb_sqlstatement->Count() - before != sent) state.SkipWithError("the log did not get every line");
  state.counters["log_entries"] = form->lb_sqlstatement->Count();
  state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedIntoTheMonitorWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

double LastRate = 0;

// Keeps the measured rate of the feed for the summary line.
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
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::size_t lineBytes = 32 + 76;  // the header and a line of the run
  double peer = UnixSocketRoundTripsPerSecond(Smoke() ? 2000 : 50000, lineBytes);
  std::printf("monitor window: %.0f lines a second with a log of %d entries (goal: at least 25000)\n", LastRate,
              LogSize());
  std::printf("peer, Unix-socket synchronous round trip of %zu bytes: %.0f a second; the window runs at %.2f of it\n",
              lineBytes, peer, peer > 0 ? LastRate / peer : 0.0);
  return 0;
}
