// What the read benchmarks of the server and the client library share: the
// size of their table (1,000,000 rows; 5,000 when BENCH_SMOKE is set), the
// batch that fills it in the server itself, the peer read straight through
// sqlite3_step and sqlite3_column_text, the growth of the process's peak
// memory over a measure, the times of the alternating passes of a measure
// and its peer with the ratios between them, and a temporary folder.
//
// The table has four columns (int, varchar(30), float, datetime):
//   i = 1..n, v = 'name <i>', f = 1.5 * 1.5^k, d = 2000-01-01 + i seconds.
//
// Relies on SQLite 3 and Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

long RowCount();

// The T-SQL batch that creates `table` and fills it with RowCount() rows
// by doubling it in the server, then cutting it to size.
std::string FillScript(const std::string& table = "big");

// Copies the write-ahead log of the database file `file` into it and
// empties the log. After a fill, so that both sides of a read read the
// table from the file itself: a log the fill left behind makes every page
// read look there first (it cost the peer's plain loop about a sixth more
// time); before a timed write, so that it starts from the same state each
// time (the commit that ends it checkpoints only what it wrote itself).
void CheckpointFile(const std::string& file);

// Reads every row of `select` as text, as a program on SQLite alone does;
// the rows read. `bytes` adds the text lengths.
long SqliteReadAsText(sqlite3* db, const char* select, std::size_t& bytes);

// Peak resident memory measured from a starting point: Start() sets the
// kernel's peak (VmHWM) back to the memory in use (writing 5 to
// /proc/self/clear_refs), Stop() reads how far the peak rose above it. The
// lifetime peak (ru_maxrss) cannot show this: a larger fill before a
// measure has already set it. Keeps the largest growth over its passes.
class PeakGrowth {
 public:
  void Start();
  void Stop();
  bool Known() const { return kb_ >= 0; }
  long Kilobytes() const { return kb_; }   // the growth
  long PeakKilobytes() const { return peak_; }  // the peak it rose to

 private:
  long before_ = -1;
  long kb_ = -1;
  long peak_ = -1;
};

// The times of every pass of one side of a comparison, in seconds. The two
// sides of a comparison run their passes in turn (one of ours, one of the
// peer's, and again), so that pass i of each met the same load.
class Passes {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() { seconds_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()); }
  void Add(double seconds) { seconds_.push_back(seconds); }
  bool Known() const { return !seconds_.empty(); }
  std::size_t Count() const { return seconds_.size(); }
  double Seconds(std::size_t pass) const { return seconds_[pass]; }
  double Best() const;
  double Median() const;

 private:
  std::chrono::steady_clock::time_point start_;
  std::vector<double> seconds_;
};

// The smallest, middle and largest of a set of ratios.
struct Spread {
  std::size_t Pairs = 0;
  double Min = 0, Median = 0, Max = 0;
};

// How the sides compare, pair of passes by pair: the peer's time over ours
// (a ratio of rates) or ours over the peer's (a ratio of times).
enum class Ratio { PeerOverOurs, OursOverPeer };
Spread PairRatios(const Passes& ours, const Passes& peer, Ratio ratio);

// The least number of alternating pairs a printed ratio rests on.
constexpr int kMinPairs = 3;

// What a run leaves behind however it ends: folders to remove and child
// processes to end. HandleEndSignals blocks SIGINT, SIGTERM and SIGHUP in
// the calling thread, and so in every thread started after it, and leaves
// them to a thread of their own, which waits for one with sigwait, ends the
// children, removes the folders and then ends the process by the same
// signal. The cleanup runs in that thread rather than in a signal handler,
// so it may allocate and lock. A program calls it first in main, before any
// thread starts (TempFolder calls it too); children are to be started with
// an empty signal mask, as the blocked signals are inherited.
class BenchCleanup {
 public:
  // Once a process; a child made by fork, which has the blocked signals
  // but not the thread, starts its own and drops what its parent had
  // registered, which is not its to remove.
  static void HandleEndSignals();
  static sigset_t EndSignals();
  // A new folder under the temporary folder the environment names, removed
  // at the end of the run; empty when it cannot be made.
  static std::string MakeFolder(const std::string& prefix);
  // A folder made elsewhere, removed with the others should the run be
  // interrupted; Forget takes it off again.
  static void Remember(const std::string& path);
  static void Forget(const std::string& path);
  // A child process that may still make files in the folders (a sender
  // looking for its window again once it is gone): it is ended first.
  // ForgetChild takes it off before it is reaped, since its pid may then
  // be given to an unrelated process, which an interrupt would kill.
  static void RememberChild(pid_t child);
  static void ForgetChild(pid_t child);
  static void EndChildren();
  static void RemoveAll();
};

// A temporary folder under the one the environment names (TMPDIR, through
// std::filesystem::temp_directory_path), removed with all it holds when the
// object goes, and also when the process is ended by SIGINT, SIGTERM or
// SIGHUP before that (through BenchCleanup).
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One pass of the peer side of a read benchmark: reads `select` of `db`
// with SqliteReadAsText, timed into `passes`; a wrong row count fails the
// run.
void SqliteReadPass(benchmark::State& state, sqlite3* db, const char* select, Passes& passes, std::size_t& bytes);

// The database file `file` opened read-only; null (and the run failed)
// when it cannot be opened.
sqlite3* OpenReadOnly(benchmark::State& state, const std::string& file);


// The console's report, counting the benchmarks that ended with an error
// (a wrong row count, a peer that failed), so that the program fails too.
// A program with a report of its own derives it from this one.
class ErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  int Errors() const { return errors_; }

 private:
  int errors_ = 0;
};

// Runs the program's benchmarks as its command line asks; false when the
// command line holds arguments it does not know, a benchmark ended with an
// error, or one threw (the error printed; the program's objects are then
// freed as at a normal end, its temporary folders removed). The second
// form reports through `reporter`, which keeps what it saw for the program
// to print afterwards.
bool RunBenchmarks(int argc, char** argv);
bool RunBenchmarks(int argc, char** argv, ErrorCountingReporter& reporter);

// Prints "<what> (rows per second, n rows, k alternating pairs): min a /
// median b / max c (goal >= g)", the peer's time over ours pair by pair,
// when both sides ran.
void PrintRatio(const char* what, const Passes& ours, const Passes& peer, double goal);

// Prints "<what> (k alternating pairs): min a / median b / max c<goal>",
// our time over the peer's pair by pair, when both sides ran.
void PrintTimeRatio(const char* what, const Passes& ours, const Passes& peer, const char* goal = "");

}  // namespace bench
