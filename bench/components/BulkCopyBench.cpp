// Copies a table of four columns (int, varchar(30), float, datetime) out to
// a tab-separated data file and back in through TCTLibBulk, in the
// foreground with BatchSize 0 and no event handlers, against the sqlite3
// shell exporting the same table of the server's database file as
// tab-separated text and importing the same file in one transaction
// (.import), each copy and its peer pass by pass in turn, three pairs.
// Prints both ratios, shell time over ours, min/median/max of the pairs
// (goals: out at least 0.9, in at least 0.8), and the peak resident
// memory (and its growth over the copy's start) copying 100,000 rows and
// 1,000,000 rows (500 and 5,000 at smoke size). Without the sqlite3 shell the peer is skipped with a line
// that says so.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "CTLibBulk.h"
#include "ComponentBenchServer.h"

namespace {

constexpr const char* kColumns = "(i int, v varchar(30), f float, d datetime)";

long SmallRowCount() { return bench::RowCount() / 10; }

bool ShellAvailable() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }

// The component benchmarks' server (ComponentBenchServer.h) with a
// bulk-copy login, bench..small holding the first tenth of bench..big, the
// data file of each, and a plain SQLite database for the shell's import.
struct Fixture : bench::Fixture {
  std::string PeerDatabase;
  bench::PeakGrowth SmallOut, SmallIn, BigOut, BigIn;

  Fixture() : bench::Fixture(TConProps{cpConnect_Only, cpBulk_Login}), PeerDatabase(Directory + "/peer.db") {
    Run(std::string("CREATE TABLE bench..small ") + kColumns);

    // The data files of the small table and of the whole one, each copy's
    // peak memory measured on its own.
    Run("INSERT INTO bench..small SELECT i, v, f, d FROM bench..big WHERE i <= " + std::to_string(SmallRowCount()));
    SmallOut.Start();
    Copy("bench..small", bdOut, File("small"));
    SmallOut.Stop();
    Fresh("bench..small");
    SmallIn.Start();
    Copy("bench..small", bdIn, File("small"));
    SmallIn.Stop();
    BigOut.Start();
    Copy("bench..big", bdOut, File("big"));
    BigOut.Stop();
    Run(std::string("CREATE TABLE bench..big_in ") + kColumns);
    BigIn.Start();
    Copy("bench..big_in", bdIn, File("big"));
    BigIn.Stop();
  }

  std::string File(const std::string& name) const { return Directory + "/" + name + ".txt"; }

  void Run(const std::string& sql) { bench::Fixture::Run(sql, ("the batch " + sql).c_str()); }
  // An empty table of the benchmark's columns in place of `table`.
  void Fresh(const std::string& table) {
    Run("DROP TABLE " + table);
    Run("CREATE TABLE " + table + " " + kColumns);
  }
  static std::unique_ptr<TCTLibBulk> NewBulk(const std::string& table, TBulkDirection direction,
                                             const std::string& file) {
    auto bulk = std::make_unique<TCTLibBulk>(nullptr);
    bulk->SetDbName("bench");
    bulk->SetTableName(table);
    bulk->SetDirection(direction);
    bulk->SetDataFile(file);
    bulk->SetBackground(false);
    return bulk;
  }
  static unsigned Copy(const std::string& table, TBulkDirection direction, const std::string& file) {
    auto bulk = NewBulk(table, direction, file);
    bulk->Execute();
    return bulk->RowsCopied();
  }
  // Runs a script in the sqlite3 shell on `database` (options first).
  bool Shell(const std::string& script, const std::string& database) const {
    const std::string scriptFile = Directory + "/peer.sql";
    std::ofstream(scriptFile) << script;
    return std::system(("sqlite3 -batch " + database + " < " + scriptFile + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool Shell(const std::string& script) const { return Shell(script, PeerDatabase); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

bench::Passes OursOut, OursIn, PeerOut, PeerIn;

// Each copy and its shell peer pass by pass in turn, so that both meet the
// same load of a shared machine. The export reads the very table the copy
// reads, in the server's own database file (read-only), so that both read
// the same stored values. Without the shell only the copy runs.
void BM_CopyOutThenShellExport(benchmark::State& state) {
  Fixture& f = Shared();
  const bool shell = ShellAvailable();
  const std::string export_script = ".mode tabs\n.once " + f.File("peer_out") + "\nSELECT i, v, f, d FROM big;\n";
  for (auto _ : state) {
    OursOut.Start();
    const unsigned rows = Fixture::Copy("bench..big", bdOut, f.File("out"));
    OursOut.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
    if (!shell) continue;
    PeerOut.Start();
    const bool done = f.Shell(export_script, "-readonly " + f.DatabaseFile);
    PeerOut.Stop();
    if (!done) state.SkipWithError("the shell's export failed");
  }
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

void BM_CopyInThenShellImport(benchmark::State& state) {
  Fixture& f = Shared();
  const bool shell = ShellAvailable();
  for (auto _ : state) {
    state.PauseTiming();
    f.Fresh("bench..big_in");
    state.ResumeTiming();
    OursIn.Start();
    const unsigned rows = Fixture::Copy("bench..big_in", bdIn, f.File("big"));
    OursIn.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
    if (!shell) continue;
    state.PauseTiming();
    f.Shell("DROP TABLE IF EXISTS big; CREATE TABLE big (i INTEGER, v TEXT, f REAL, d TEXT);\n");
    state.ResumeTiming();
    PeerIn.Start();
    // .import runs in one transaction of its own.
    const bool done = f.Shell(".mode tabs\n.import " + f.File("big") + " big\n");
    PeerIn.Stop();
    if (!done) state.SkipWithError("the shell's import failed");
  }
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

// The median times behind a ratio, so that a change shows on which side it
// moved.
void PrintSeconds(const char* what, const bench::Passes& ours, const bench::Passes& peer) {
  if (ours.Known() && peer.Known())
    std::printf("median of %zu, %s: component %.3f s, shell %.3f s\n", ours.Count(), what, ours.Median(),
                peer.Median());
}

BENCHMARK(BM_CopyOutThenShellExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyInThenShellImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  if (!ShellAvailable()) std::printf("sqlite3 shell not installed: the peer was skipped, no ratio printed\n");
  bench::PrintRatio("TCTLibBulk copy out/sqlite3 shell export ratio", OursOut, PeerOut, 0.9);
  bench::PrintRatio("TCTLibBulk copy in/sqlite3 shell .import ratio", OursIn, PeerIn, 0.8);
  PrintSeconds("copy out", OursOut, PeerOut);
  PrintSeconds("copy in", OursIn, PeerIn);
  Fixture& f = Shared();
  std::printf("peak memory, copy out: %ld KB (+%ld KB) at %ld rows, %ld KB (+%ld KB) at %ld rows\n",
              f.SmallOut.PeakKilobytes(), f.SmallOut.Kilobytes(), SmallRowCount(), f.BigOut.PeakKilobytes(),
              f.BigOut.Kilobytes(), bench::RowCount());
  std::printf("peak memory, copy in: %ld KB (+%ld KB) at %ld rows, %ld KB (+%ld KB) at %ld rows\n",
              f.SmallIn.PeakKilobytes(), f.SmallIn.Kilobytes(), SmallRowCount(), f.BigIn.PeakKilobytes(),
              f.BigIn.Kilobytes(), bench::RowCount());
  return 0;
}
