// What the monitor's benchmarks share: the ratio of a measure to its peer
// from alternating passes, and temporary folders that go again when the
// run ends, also when it is interrupted.
#pragma once

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchTable.h"

// The console report, keeping the rate of every run of each benchmark (by
// its function name) in the order run. Registered alternately, the i-th
// run of a measure and the i-th of its peer are one pair, measured under
// the same conditions; their ratios are given as min/median/max. Counts the
// runs that ended with an error, so that bench::RunBenchmarks fails on them.
class PairedRateReporter : public bench::ErrorCountingReporter {
 public:
  struct TSpread {
    double Min = 0, Median = 0, Max = 0;
    std::size_t Count = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("per_second");
      if (it == run.counters.end() || run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      FRates[run.run_name.function_name].push_back(it->second.value);
    }
    ErrorCountingReporter::ReportRuns(runs);
  }
  TSpread Rate(const std::string& name) const { return Spread(Rates(name)); }
  // Over the pairs that both runs completed.
  TSpread Ratio(const std::string& measure, const std::string& peer) const {
    std::vector<double> m = Rates(measure), p = Rates(peer), ratios;
    for (std::size_t i = 0; i < std::min(m.size(), p.size()); ++i)
      if (p[i] > 0) ratios.push_back(m[i] / p[i]);
    return Spread(ratios);
  }

 private:
  std::vector<double> Rates(const std::string& name) const {
    auto it = FRates.find(name);
    return it == FRates.end() ? std::vector<double>() : it->second;
  }
  static TSpread Spread(std::vector<double> values) {
    TSpread spread;
    spread.Count = values.size();
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.Min = values.front();
    spread.Max = values.back();
    const std::size_t n = values.size();
    spread.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
  }
  std::map<std::string, std::vector<double>> FRates;
};

// Folders to remove however the run ends. HandleEndSignals, called first in
// main (before any thread starts, so that every thread inherits the mask),
// leaves SIGINT, SIGTERM and SIGHUP to a thread of their own, which removes
// the folders and then ends the process by the same signal. Child
// processes are to be started with an empty signal mask.
class BenchCleanup {
 public:
  static void HandleEndSignals() {
    sigset_t ends = EndSignals();
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    std::thread([ends] {
      int signal = 0;
      if (sigwait(&ends, &signal) != 0) return;
      EndChildren();
      RemoveAll();
      ::signal(signal, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(signal);
    }).detach();
  }
  static sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
  }
  // A new folder under the temporary folder the environment names, removed
  // at the end of the run; empty when it cannot be made.
  static std::string MakeFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return std::string();
    Remember(pattern);
    return pattern;
  }
  // A folder made elsewhere, removed with the others should the run be
  // interrupted.
  static void Remember(const std::string& path) {
    std::lock_guard<std::mutex> lock(Lock());
    Folders().push_back(path);
  }
  // A child process that may still make files in the folders (a sender
  // looking for its window again once it is gone): it is ended first.
  static void RememberChild(pid_t child) {
    std::lock_guard<std::mutex> lock(Lock());
    Children().push_back(child);
  }
  static void EndChildren() {
    std::lock_guard<std::mutex> lock(Lock());
    for (pid_t child : Children()) kill(child, SIGKILL);
    for (pid_t child : Children()) waitpid(child, nullptr, 0);
    Children().clear();
  }
  static void RemoveAll() {
    std::lock_guard<std::mutex> lock(Lock());
    for (const std::string& folder : Folders()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    Folders().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
  }
  static std::vector<std::string>& Folders() {
    static std::vector<std::string> folders;
    return folders;
  }
};
