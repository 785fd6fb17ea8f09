// The read benchmarks' shared table, peer read, memory reading and run.
#include "BenchTable.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace bench {

// Read once: the loops of the benchmarks ask for it on every row.
long RowCount() {
  // BENCH_SMOKE only needs to exist, whatever its value.
  static const long rows = std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000;
  return rows;
}

std::string FillScript(const std::string& table) {
  const std::string n = std::to_string(RowCount());
  // Worked for n = 5000: @n takes 1, 2, 4 … 4096 and each pass doubles the table, giving i =
  // 1..8192. The loop stops at @n = 8192, and the delete leaves i = 1..5000.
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

// Read-write because a checkpoint writes the file. The busy timeout waits up to 10 s for other
// connections. TRUNCATE also cuts the log to zero bytes. Failures are ignored.
void CheckpointFile(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  // A failed open may still return a handle, which needs closing. A null handle is a no-op.
  sqlite3_close(db);
}

// Returns -1 when the select does not prepare. A step error just ends the loop with the rows read
// so far.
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
      // The text conversion is the measured work. Called before sqlite3_column_bytes, it makes the
      // length that of the text form, even for int and float columns.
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

// On Linux, writing 5 resets VmHWM to the current resident size. If the write fails, the peak
// stays the lifetime one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

void PeakGrowth::Start() {
  ResetPeak();
  before_ = PeakSinceReset();
}

void PeakGrowth::Stop() {
  const long peak = PeakSinceReset();
  // kb_ starts at -1, so the first readable pass is recorded, even with a growth of 0.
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
  // With an even count this takes the upper middle value: four times give index 2.
  return sorted[sorted.size() / 2];
}

// Pairs pass i with pass i, up to the shorter side. With PeerOverOurs, a 0.8 s peer over a 1.0 s
// client gives 0.8, the client's rate as a share of the peer's.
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
  // For example, {0.7, 0.8, 0.9, 1.0}: mid = 2, so the median is (0.8 + 0.9) / 2 = 0.85.
  spread.Median = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  return spread;
}

namespace {

// These are function-local statics, so they exist at their first use, including from the signal
// thread.
std::mutex& CleanupLock() {
  static std::mutex lock;
  return lock;
}
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}
std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

sigset_t BenchCleanup::EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

void BenchCleanup::HandleEndSignals() {
  // The process whose thread waits for the signals; 0 before the first.
  static pid_t waiting = 0;
  std::lock_guard<std::mutex> lock(CleanupLock());
  const pid_t self = ::getpid();
  // A second call in the same process does nothing.
  if (waiting == self) return;
  // A different, nonzero pid means a forked child, whose lists are its parent's.
  if (waiting != 0) {
    Children().clear();
    Folders().clear();
  }
  const sigset_t ends = EndSignals();
  // Blocking comes before the thread starts, so that a signal cannot take its default action
  // first.
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  std::thread([ends] {
    int signal = 0;
    if (sigwait(&ends, &signal) != 0) return;
    // Children end first, since they may still write into the folders.
    EndChildren();
    RemoveAll();
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
  }).detach();
  waiting = self;
}

std::string BenchCleanup::MakeFolder(const std::string& prefix) {
  // mkdtemp replaces the six X's in place and creates the folder.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::string();
  Remember(pattern);
  return pattern;
}

void BenchCleanup::Remember(const std::string& path) {
  std::lock_guard<std::mutex> lock(CleanupLock());
  Folders().push_back(path);
}

void BenchCleanup::Forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(CleanupLock());
  // Removes every equal entry.
  std::erase(Folders(), path);
}

void BenchCleanup::RememberChild(pid_t child) {
  std::lock_guard<std::mutex> lock(CleanupLock());
  Children().push_back(child);
}

void BenchCleanup::ForgetChild(pid_t child) {
  std::lock_guard<std::mutex> lock(CleanupLock());
  std::erase(Children(), child);
}

void BenchCleanup::EndChildren() {
  std::lock_guard<std::mutex> lock(CleanupLock());
  // Kills all of them first, then reaps each, so they end together and none is left a zombie.
  for (pid_t child : Children()) ::kill(child, SIGKILL);
  for (pid_t child : Children()) ::waitpid(child, nullptr, 0);
  Children().clear();
}

void BenchCleanup::RemoveAll() {
  std::lock_guard<std::mutex> lock(CleanupLock());
  for (const std::string& folder : Folders()) {
    std::error_code ignored;
    // The error_code form keeps one failed removal from throwing out of the cleanup and skipping
    // the rest.
    std::filesystem::remove_all(folder, ignored);
  }
  Folders().clear();
}

TempFolder::TempFolder(const std::string& prefix) {
  BenchCleanup::HandleEndSignals();
  // For example, "bench-ct" gives "<tmp>/bench-ct-XXXXXX".
  path_ = BenchCleanup::MakeFolder(prefix + "-");
  if (path_.empty())
    throw std::runtime_error("cannot make a folder in " + std::filesystem::temp_directory_path().string());
}

TempFolder::~TempFolder() {
  // The folder is taken off the list first, so the signal thread will not remove it a second time.
  BenchCleanup::Forget(path_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void SqliteReadPass(benchmark::State& state, sqlite3* db, const char* select, Passes& passes, std::size_t& bytes) {
  passes.Start();
  const long rows = SqliteReadAsText(db, select, bytes);
  passes.Stop();
  // This also catches the -1 of a select that did not prepare.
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
    // The exception is caught here, so static objects such as the fixture and its folder are still
    // destroyed at exit.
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
  // The goal is only printed, never compared.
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
