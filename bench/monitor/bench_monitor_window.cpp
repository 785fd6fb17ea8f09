// Lines a second that one sender in another process feeds into the running
// monitor window (offscreen) while its log already holds 100,000 entries:
// each line is sent, logged, made the current entry and scrolled to, and
// the sender waits for each answer. The sender is started once, before the
// timing, and told how many lines to send for each run.
//
// Printed beside its peer, the synchronous round trip of a Unix-domain
// socket between two processes of this machine: the peer and the feed are
// measured in turn, five rounds; each round's feed is divided by the same
// round's peer, and the ratios are printed as min/median/max. The goal is
// at least 0.8 of the peer. BENCH_SMOKE=1 starts from a log of 3,000
// entries and runs one round of 1,000 lines instead of 10,000;
// BENCH_LOG=<n> starts from a log of n entries. The window's folder is made
// under TMPDIR and removed at the end, also when the run is interrupted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "Forms.h"
#include "MonitorBenchRuns.h"
#include "SocketRoundTrip.h"
#include "WindowMessages.h"
#include "u_main.h"

extern char** environ;

namespace {

bool Smoke() { return std::getenv("BENCH_SMOKE") != nullptr; }
int LogSize() { if (const char* n = std::getenv("BENCH_LOG")) return std::atoi(n); return Smoke() ? 3000 : 100000; }
int LinesPerRun() { return Smoke() ? 1000 : 10000; }
int Rounds() { return Smoke() ? 1 : 5; }

// One trip of the peer carries what a trace line's message does.
constexpr std::size_t LineBytes = 32 + 76;  // the header and a line of the run

// The monitor window of the run, shown offscreen, its log filled.
Tf_main* Monitor() {
  static Tf_main* form = [] {
    const std::string dir = BenchCleanup::MakeFolder("bench_monitor_");
    if (dir.empty()) return static_cast<Tf_main*>(nullptr);
    setenv("CTLIB_WINDOWS_DIR", dir.c_str(), 1);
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

// The sender process, spawned (not forked: the monitor's pages stay its
// own) once the window is up, and fed a count per run over a pipe.
class Sender {
 public:
  Sender() {
    int toSender[2], fromSender[2];
    if (pipe2(toSender, O_CLOEXEC) != 0 || pipe2(fromSender, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toSender[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromSender[1], STDOUT_FILENO);
    // The end signals this process leaves to its cleanup thread end the
    // sender as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(SENDER_PATH), nullptr};
    if (posix_spawn(&FPid, SENDER_PATH, &actions, &attributes, argv, environ) != 0) FPid = -1;
    if (FPid > 0) BenchCleanup::RememberChild(FPid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(toSender[0]);
    close(fromSender[1]);
    FIn = toSender[1];
    FOut = fdopen(fromSender[0], "r");
  }
  ~Sender() {
    if (FIn >= 0) close(FIn);  // end of input: the sender ends
    if (FOut) fclose(FOut);
    if (FPid > 0) {
      // Off the cleanup's list before it is reaped: the pid is free again after.
      BenchCleanup::ForgetChild(FPid);
      waitpid(FPid, nullptr, 0);
    }
  }
  // Sends `lines` lines while this thread serves the window; the sender's
  // answer, -1 when it gave none.
  int Run(int lines) {
    if (FPid <= 0 || !FOut) return -1;
    std::string command = std::to_string(lines) + "\n";
    if (write(FIn, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return -1;
    std::atomic<bool> done{false};
    int status = -1;
    std::thread waiter([&] {
      if (fscanf(FOut, "%d", &status) != 1) status = -1;
      done = true;
      WidgetSet().WakeUp();
    });
    WidgetSet().RunUntil([&] { return done.load(); });
    waiter.join();
    return status;
  }

 private:
  pid_t FPid = -1;
  int FIn = -1;
  FILE* FOut = nullptr;
};

UnixSocketPeer* Peer = nullptr;


void BM_SocketRoundTrip(benchmark::State& state) { RunSocketRoundTrips(state, *Peer, LinesPerRun()); }

void BM_FeedIntoTheMonitorWindow(benchmark::State& state) {
  Tf_main* form = Monitor();
  if (!form || !FindWindow("tf_main", "Kestrune")) {
    state.SkipWithError("the monitor window did not come up");
    return;
  }
  // Its first line waits for it to start and find the window: not timed.
  static Sender sender;
  static const bool started = sender.Run(1) == 0;
  if (!started) {
    state.SkipWithError("the sender did not start");
    return;
  }
  const int lines = LinesPerRun();
  int before = form->lb_sqlstatement->Count();
  for (auto _ : state) {
    if (sender.Run(lines) != 0) {
      state.SkipWithError("the sender did not get every line through");
      return;
    }
  }
  const long long sent = static_cast<long long>(lines) * state.iterations();
  if (form->lb_sqlstatement->Count() - before != sent) state.SkipWithError("the log did not get every line");
  state.counters["log_entries"] = form->lb_sqlstatement->Count();
  ReportRate(state, sent);
}

}  // namespace

int main(int argc, char** argv) {
  BenchCleanup::HandleEndSignals();
  UnixSocketPeer answering(LineBytes);  // started while the process is small
  Peer = &answering;
  for (int round = 1; round <= Rounds(); ++round) {
    benchmark::RegisterBenchmark("BM_SocketRoundTrip", BM_SocketRoundTrip)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FeedIntoTheMonitorWindow", BM_FeedIntoTheMonitorWindow)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  PairedRateReporter reporter;
  const bool passed = bench::RunBenchmarks(argc, argv, reporter);
  const auto peer = reporter.Rate("BM_SocketRoundTrip");
  const auto rate = reporter.Rate("BM_FeedIntoTheMonitorWindow");
  const auto ratio = reporter.Ratio("BM_FeedIntoTheMonitorWindow", "BM_SocketRoundTrip");
  std::printf("peer, Unix-socket synchronous round trip of %zu bytes: %.0f / %.0f / %.0f a second (min/median/max of %zu runs of %d)\n",
              LineBytes, peer.Min, peer.Median, peer.Max, peer.Count, LinesPerRun());
  std::printf("monitor window with a log of %d entries: %.0f / %.0f / %.0f lines a second\n", LogSize(), rate.Min,
              rate.Median, rate.Max);
  std::printf("monitor window / peer, same round: %.2f / %.2f / %.2f (min/median/max of %zu pairs; goal: at least 0.8)\n",
              ratio.Min, ratio.Median, ratio.Max, ratio.Count);
  BenchCleanup::RemoveAll();
  return passed ? 0 : 1;
}
