// What the monitor's benchmarks share: the ratio of a measure to its peer
// from alternating passes, and temporary folders that go again when the
// run ends, also when it is interrupted.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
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

// Folders removed and children ended however the run ends, by the same
// cleanup as the other benchmarks' temporary folders.
using bench::BenchCleanup;
