// The read benchmarks' shared table, peer read, memory reading and run.
#include "BenchTable.h"

#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

// Read once: the loops of the benchmarks ask for it on every row.
long RowCount() {
  static const long rows = std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000;
  return rows;
}

std::string FillScript(const std::string& table) {
  const std::string n = std::to_string(RowCount());
  return "create table " + table + " (i int, v varchar(30), f float, d datetime)\n"
         "insert " + table + " values (1, 'name 1', 1.5e0, '2000-01-01')\n"
         "declare @n int\n"
         "select @n = 1\n"
         "while @n < " + n + "\n"
         "begin\n"
         "  insert " + table + " select i + @n, 'name ' + convert(varchar, i + @n), f * 1.5e0, "
         "dateadd(ss, i + @n, d) from " + table + "\n"
         "  select @n = @n * 2\n"
         "end\n"
         "delete " + table + " where i > " + n + "\n";
}

void CheckpointFile(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db);
}

long SqliteReadAsText(sqlite3* db, const char* select, std::size_t& bytes) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, select, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return -1;
  }
  const int columns = sqlite3_column_count(stmt);
  long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      sqlite3_column_text(stmt, c);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

namespace {

// VmHWM of /proc/self/status in KB; -1 when it cannot be read.
long PeakSinceReset() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

void PeakGrowth::Start() {
  ResetPeak();
  before_ = PeakSinceReset();
}

void PeakGrowth::Stop() {
  const long peak = PeakSinceReset();
  if (peak < 0 || before_ < 0) return;
  if (peak - before_ > kb_) {
    kb_ = peak - before_;
    peak_ = peak;
  }
}

double Passes::Best() const { return *std::min_element(seconds_.begin(), seconds_.end()); }

double Passes::Median() const {
  std::vector<double> sorted = seconds_;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

Spread PairRatios(const Passes& ours, const Passes& peer, Ratio ratio) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(ours.Count(), peer.Count()); ++i)
    ratios.push_back(ratio == Ratio::PeerOverOurs ? peer.Seconds(i) / ours.Seconds(i)
                                                  : ours.Seconds(i) / peer.Seconds(i));
  Spread spread;
  if (ratios.empty()) return spread;
  std::sort(ratios.begin(), ratios.end());
  spread.Pairs = ratios.size();
  spread.Min = ratios.front();
  spread.Max = ratios.back();
  // With an even count, the mean of the middle two.
  const std::size_t mid = ratios.size() / 2;
  spread.Median = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  return spread;
}

namespace {

// The folders a TempFolder made and has not yet removed, for the signal
// handler. Fixed in size so that the handler reads it without locking.
constexpr int kMaxFolders = 16;
char RegisteredFolders[kMaxFolders][4096];
volatile std::sig_atomic_t FolderInUse[kMaxFolders];

extern "C" void RemoveFoldersAndEnd(int signal) {
  for (int i = 0; i < kMaxFolders; ++i)
    if (FolderInUse[i]) {
      std::error_code ignored;
      std::filesystem::remove_all(RegisteredFolders[i], ignored);
    }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallRemovalOnSignals() {
  static const bool installed = [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveFoldersAndEnd);
    return true;
  }();
  (void)installed;
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + pattern);
  path_ = pattern;
  InstallRemovalOnSignals();
  for (int i = 0; i < kMaxFolders; ++i)
    if (!FolderInUse[i] && path_.size() < sizeof RegisteredFolders[i]) {
      std::strcpy(RegisteredFolders[i], path_.c_str());
      FolderInUse[i] = 1;
      break;
    }
}

TempFolder::~TempFolder() {
  for (int i = 0; i < kMaxFolders; ++i)
    if (FolderInUse[i] && path_ == RegisteredFolders[i]) FolderInUse[i] = 0;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void SqliteReadPass(benchmark::State& state, sqlite3* db, const char* select, Passes& passes, std::size_t& bytes) {
  passes.Start();
  const long rows = SqliteReadAsText(db, select, bytes);
  passes.Stop();
  if (rows != RowCount()) state.SkipWithError("wrong row count");
}

sqlite3* OpenReadOnly(benchmark::State& state, const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) return db;
  state.SkipWithError("cannot open the database file");
  sqlite3_close(db);
  return nullptr;
}

void ErrorCountingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs)
    if (run.error_occurred) ++errors_;
  ConsoleReporter::ReportRuns(runs);
}

bool RunBenchmarks(int argc, char** argv) {
  ErrorCountingReporter reporter;
  return RunBenchmarks(argc, argv, reporter);
}

bool RunBenchmarks(int argc, char** argv, ErrorCountingReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  try {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    benchmark::Shutdown();
    return false;
  }
  benchmark::Shutdown();
  if (reporter.Errors() > 0) std::fprintf(stderr, "%d benchmark(s) ended with an error\n", reporter.Errors());
  return reporter.Errors() == 0;
}

void PrintRatio(const char* what, const Passes& ours, const Passes& peer, double goal) {
  const Spread s = PairRatios(ours, peer, Ratio::PeerOverOurs);
  if (s.Pairs == 0) return;
  std::printf("%s (rows per second, %ld rows, %zu alternating pairs): min %.2f / median %.2f / max %.2f (goal >= %.2f)\n",
              what, RowCount(), s.Pairs, s.Min, s.Median, s.Max, goal);
}

void PrintTimeRatio(const char* what, const Passes& ours, const Passes& peer, const char* goal) {
  const Spread s = PairRatios(ours, peer, Ratio::OursOverPeer);
  if (s.Pairs == 0) return;
  std::printf("%s (%zu alternating pairs): min %.2f / median %.2f / max %.2f%s\n", what, s.Pairs, s.Min, s.Median,
              s.Max, goal);
}

}  // namespace bench
