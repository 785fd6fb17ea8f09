// What the benchmarks measure with: the growth of the peak memory over one
// measure (not the process's lifetime peak), the ratios of alternating
// passes, and temporary folders that go however the process ends.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchTable.h"
#include "MonitorBenchRuns.h"

namespace {

// Allocates `mb` megabytes and touches every page, so that they are resident.
std::unique_ptr<char[]> Resident(std::size_t mb) {
  std::unique_ptr<char[]> block(new char[mb << 20]);
  std::memset(block.get(), 1, mb << 20);
  return block;
}

bool PeakCanBeReset() { return std::ofstream("/proc/self/clear_refs") << "5" ? true : false; }

TEST(PeakGrowth, ShowsTheGrowthOfAMeasureAfterALargerEarlierPeak) {
  if (!PeakCanBeReset()) GTEST_SKIP() << "the kernel offers no reset of the peak";
  // A fill before the measure sets the lifetime peak far above what the
  // measure will need.
  Resident(96).reset();
  bench::PeakGrowth growth;
  growth.Start();
  auto block = Resident(24);
  growth.Stop();
  ASSERT_TRUE(growth.Known());
  EXPECT_GE(growth.Kilobytes(), 20 * 1024);
  EXPECT_LE(growth.Kilobytes(), 40 * 1024);
  EXPECT_GE(growth.PeakKilobytes(), growth.Kilobytes());
}

TEST(PeakGrowth, KeepsTheLargestGrowthOfItsPasses) {
  if (!PeakCanBeReset()) GTEST_SKIP() << "the kernel offers no reset of the peak";
  bench::PeakGrowth growth;
  for (std::size_t mb : {24, 4}) {
    growth.Start();
    Resident(mb).reset();
    growth.Stop();
  }
  EXPECT_GE(growth.Kilobytes(), 20 * 1024);
}

struct RatioCase {
  const char* Name;
  std::vector<double> Ours, Peer;
  bench::Ratio Kind;
  std::size_t Pairs;
  double Min, Median, Max;
};

class PairRatios : public ::testing::TestWithParam<RatioCase> {};

TEST_P(PairRatios, ComparePassesPairByPair) {
  const RatioCase& c = GetParam();
  bench::Passes ours, peer;
  for (double s : c.Ours) ours.Add(s);
  for (double s : c.Peer) peer.Add(s);
  const bench::Spread spread = bench::PairRatios(ours, peer, c.Kind);
  EXPECT_EQ(spread.Pairs, c.Pairs);
  EXPECT_DOUBLE_EQ(spread.Min, c.Min);
  EXPECT_DOUBLE_EQ(spread.Median, c.Median);
  EXPECT_DOUBLE_EQ(spread.Max, c.Max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairRatios,
    ::testing::Values(
        // Rates: the peer's time over ours, pass i against pass i (never the
        // best of one side against the best of the other: that would be 2/1).
        RatioCase{"Rates", {1, 2, 4}, {2, 2, 2}, bench::Ratio::PeerOverOurs, 3, 0.5, 1, 2},
        RatioCase{"Times", {1, 2, 4}, {2, 2, 2}, bench::Ratio::OursOverPeer, 3, 0.5, 1, 2},
        RatioCase{"EvenCountMedianIsTheMeanOfTheMiddleTwo", {4, 1}, {1, 4}, bench::Ratio::OursOverPeer, 2, 0.25, 2.125, 4},
        // A side with a pass more: only the pairs count.
        RatioCase{"OnlyPairsCount", {1, 1, 1, 9}, {3, 2, 1}, bench::Ratio::PeerOverOurs, 3, 1, 2, 3},
        RatioCase{"NoPairs", {}, {1}, bench::Ratio::PeerOverOurs, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.Name); });

TEST(Passes, KeepEveryPassInOrder) {
  bench::Passes passes;
  EXPECT_FALSE(passes.Known());
  for (double s : {3.0, 1.0, 2.0}) passes.Add(s);
  ASSERT_EQ(passes.Count(), 3u);
  EXPECT_EQ(passes.Seconds(0), 3.0);
  EXPECT_EQ(passes.Best(), 1.0);
  EXPECT_EQ(passes.Median(), 2.0);
}

// A folder of the test's own, made the process's temporary folder while it
// lives.
struct OwnTemp {
  std::string Path;
  std::string Saved;
  bool HadSaved;
  OwnTemp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-support-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
    const char* saved = std::getenv("TMPDIR");
    HadSaved = saved != nullptr;
    if (saved) Saved = saved;
    setenv("TMPDIR", Path.c_str(), 1);
  }
  ~OwnTemp() {
    if (HadSaved) setenv("TMPDIR", Saved.c_str(), 1);
    else unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  bool Empty() const { return std::filesystem::is_empty(Path); }
};

TEST(TempFolder, IsMadeUnderTheEnvironmentsFolderAndRemovedWithWhatItHolds) {
  OwnTemp temp;
  ASSERT_FALSE(temp.Path.empty());
  std::string path;
  {
    bench::TempFolder folder("probe");
    path = folder.Path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(temp.Path));
    std::filesystem::create_directories(path + "/server/data");
    std::ofstream(path + "/server/data/file") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(temp.Empty());
}

TEST(TempFolder, IsRemovedWhenTheProcessIsEndedByASignal) {
  OwnTemp temp;
  ASSERT_FALSE(temp.Path.empty());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // The child never returns into the rest of the suite, whatever fails.
      try {
        bench::TempFolder folder("probe");
        std::ofstream(folder.Path() + "/file") << "x";
        ::kill(::getpid(), signal);
        // The signal is taken by the cleanup's own thread, which removes
        // the folder and then ends this process by the same signal; an
        // alarm ends a child whose cleanup never came, rather than the
        // test waiting for it.
        ::alarm(30);
        for (;;) ::pause();
      } catch (...) {
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(temp.Empty()) << "signal " << signal;
  }
}

// The removal allocates and opens folders, which no signal handler may do:
// the end signals get none, and are blocked, for the cleanup's own thread
// to take with sigwait.
TEST(TempFolder, LeavesTheEndSignalsToAThreadOfTheirOwnRatherThanAHandler) {
  OwnTemp temp;
  ASSERT_FALSE(temp.Path.empty());
  bench::TempFolder folder("probe");
  sigset_t blocked;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    EXPECT_EQ(sigismember(&blocked, signal), 1) << "signal " << signal;
  }
}

// A child the cleanup was told of is ended by it; one it was told to forget
// (about to be reaped, its pid then free for any process) is left alone.
TEST(BenchCleanup, EndsTheChildrenItKnowsAndLeavesTheForgottenOnes) {
  auto start = [] {
    const pid_t child = fork();
    if (child == 0) {
      ::alarm(30);  // ends a child the test left behind
      for (;;) ::pause();
    }
    return child;
  };
  const pid_t forgotten = start(), known = start();
  ASSERT_GT(forgotten, 0);
  ASSERT_GT(known, 0);
  bench::BenchCleanup::RememberChild(forgotten);
  bench::BenchCleanup::RememberChild(known);
  bench::BenchCleanup::ForgetChild(forgotten);
  bench::BenchCleanup::EndChildren();
  // The known child was killed and reaped by EndChildren: not ours to wait for any more.
  EXPECT_EQ(waitpid(known, nullptr, WNOHANG), -1);
  int status = 0;
  EXPECT_EQ(waitpid(forgotten, &status, WNOHANG), 0) << "the forgotten child was ended";
  ::kill(forgotten, SIGKILL);
  ASSERT_EQ(waitpid(forgotten, &status, 0), forgotten);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// A benchmark that reads the wrong number of rows, and one that reads them
// all; RunBenchmarks runs the one its filter names.
void BM_WrongRowCount(benchmark::State& state) {
  for (auto _ : state) state.SkipWithError("wrong row count");
}
void BM_RightRowCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_WrongRowCount)->Iterations(1);
BENCHMARK(BM_RightRowCount)->Iterations(1);

bool RunOnly(const char* filter) {
  std::string program = "bench_support_tests", option = std::string("--benchmark_filter=") + filter;
  char* argv[] = {program.data(), option.data(), nullptr};
  return bench::RunBenchmarks(2, argv);
}

// As the monitor's benchmarks run, with the report that pairs their rates.
bool RunOnlyPaired(const char* filter, PairedRateReporter& reporter) {
  std::string program = "bench_support_tests", option = std::string("--benchmark_filter=") + filter;
  char* argv[] = {program.data(), option.data(), nullptr};
  return bench::RunBenchmarks(2, argv, reporter);
}

TEST(RunBenchmarks, ABenchmarkThatEndsWithAnErrorFailsTheRun) { EXPECT_FALSE(RunOnly("BM_WrongRowCount")); }

TEST(RunBenchmarks, BenchmarksWithoutErrorsPass) { EXPECT_TRUE(RunOnly("BM_RightRowCount")); }

TEST(RunBenchmarks, AnArgumentItDoesNotKnowFailsTheRun) {
  std::string program = "bench_support_tests", filter = "--benchmark_filter=BM_RightRowCount",
              unknown = "--no_such_option";
  char* argv[] = {program.data(), filter.data(), unknown.data(), nullptr};
  EXPECT_FALSE(bench::RunBenchmarks(3, argv));
}

TEST(RunBenchmarks, APairedReportFailsTheRunOnAnError) {
  PairedRateReporter failing;
  EXPECT_FALSE(RunOnlyPaired("BM_WrongRowCount", failing));
  EXPECT_EQ(failing.Errors(), 1);
  PairedRateReporter passing;
  EXPECT_TRUE(RunOnlyPaired("BM_RightRowCount", passing));
  EXPECT_EQ(passing.Errors(), 0);
}

}  // namespace
