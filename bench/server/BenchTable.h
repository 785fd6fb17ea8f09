// What the read benchmarks of the server and the client library share: the
// size of their table (1,000,000 rows; 5,000 when BENCH_SMOKE is set), the
// batch that fills it in the server itself, the peer read straight through
// sqlite3_step and sqlite3_column_text, the process's peak memory, and a
// keeper of the best time of each side and the ratio between them.
//
// The table has four columns (int, varchar(30), float, datetime):
//   i = 1..n, v = 'name <i>', f = 1.5 * 1.5^k, d = 2000-01-01 + i seconds.
//
// Relies on SQLite 3 and Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <string>

namespace bench {

long RowCount();

// The T-SQL batch that creates `table` and fills it with RowCount() rows
// by doubling it in the server, then cutting it to size.
std::string FillScript(const std::string& table = "big");

// Reads every row of `select` as text, as a program on SQLite alone does;
// the rows read. `bytes` adds the text lengths.
long SqliteReadAsText(sqlite3* db, const char* select, std::size_t& bytes);

// The process's peak resident memory so far, in KB.
long PeakKilobytes();

// How far the peak memory grew over the first pass that ran between
// Start() and Stop(); later passes leave it as it is.
class FirstGrowth {
 public:
  void Start() { before_ = PeakKilobytes(); }
  void Stop() {
    if (kb_ < 0) kb_ = PeakKilobytes() - before_;
  }
  bool Known() const { return kb_ >= 0; }
  long Kilobytes() const { return kb_; }

 private:
  long before_ = 0;
  long kb_ = -1;
};

// The best time of one side of a comparison, in seconds.
class Best {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (t < best_) best_ = t;
  }
  bool Known() const { return best_ < std::numeric_limits<double>::max(); }
  double Seconds() const { return best_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double best_ = std::numeric_limits<double>::max();
};

// The peer side of a read benchmark: each pass reads `select` of `db` with
// SqliteReadAsText, timed into `best`; a wrong row count fails the run.
void RunSqliteRead(benchmark::State& state, sqlite3* db, const char* select, Best& best);

// The same on the database file `file`, opened read-only for the run.
void RunSqliteFileRead(benchmark::State& state, const std::string& file, const char* select, Best& best);

// Runs the program's benchmarks as its command line asks; false when the
// command line holds arguments it does not know.
bool RunBenchmarks(int argc, char** argv);

// Prints "<what> (rows per second, n rows): <peer time / ours> (goal >= g)"
// when both sides ran.
void PrintRatio(const char* what, const Best& ours, const Best& peer, double goal);

}  // namespace bench
