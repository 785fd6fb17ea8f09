// Bulk copy and cursors against their peers, in one run, each ratio
// printed (our rows per second over the peer's):
//   - bulk copy in of the table's rows (blk_bind of int, text, float and
//     datetime, blk_rowxfer, one blk_done) against SQLite's own prepared
//     insert in one transaction (goal: at least 0.85), each from a
//     checkpointed, empty write-ahead log;
//   - bulk copy out of the table, every column bound as text, against
//     sqlite3_step with sqlite3_column_text (goal: at least 0.5);
//   - a cursor read (CS_CURSOR_ROWS 10, as the datasets ask) against a
//     language-command read of the same select (goal: at least 0.8), and
//     how far the peak memory grew while the cursor read.
// Each measure and its peer run pass by pass in turn, five pairs, and each
// ratio is printed as the min/median/max of the pairs.
// The table, its size and the peer read: BenchTable.h.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ClientBench.h"

namespace {

bench::Passes BulkIn, SqliteInsert, BulkOut, SqliteRead, CursorRead, LanguageRead;
bench::PeakGrowth CursorGrowth;  // peak memory growth while the cursor read

// The values of row n of a copied table, as the program's variables.
struct RowVars {
  CS_INT i = 0;
  char v[31] = {};
  CS_FLOAT f = 0;
  CS_DATETIME d{};
  CS_INT vlen = 0;

  void Fill(long n) {
    i = static_cast<CS_INT>(n);
    vlen = std::snprintf(v, sizeof v, "name %ld", n);
    f = static_cast<double>(n) * 1.5;
    d = CS_DATETIME{36524 + static_cast<CS_INT>(n / 86400), static_cast<CS_INT>(n % 86400) * 300};
  }
};

void PrepareCopyTable(bench::ClientFixture& f) {
  static bool made = false;
  if (!made && !bench::RunBatch(f.Command, "create table bin (i int, v varchar(30), f float, d datetime)"))
    throw std::runtime_error("creating the copy table failed");
  made = true;
  if (!bench::RunBatch(f.Command, "truncate table bin")) throw std::runtime_error("truncate failed");
}

// One bulk copy in of the table's rows into `bin`, timed into BulkIn; the
// rows the copy reports.
CS_INT BulkCopyInPass(bench::ClientFixture& f) {
  BulkIn.Start();
  CS_BLKDESC* bd = nullptr;
  bench::Check(blk_alloc(f.Connection, BLK_VERSION_100, &bd), "blk_alloc");
  bench::Check(blk_init(bd, CS_BLK_IN, "bin", CS_NULLTERM), "blk_init");
  RowVars row;
  void* buffers[] = {&row.i, row.v, &row.f, &row.d};
  const CS_INT types[] = {CS_INT_TYPE, CS_CHAR_TYPE, CS_FLOAT_TYPE, CS_DATETIME_TYPE};
  CS_INT* lengths[] = {nullptr, &row.vlen, nullptr, nullptr};
  for (CS_INT c = 0; c < 4; ++c) {
    CS_DATAFMT fmt{};
    fmt.datatype = types[c];
    fmt.maxlength = c == 1 ? static_cast<CS_INT>(sizeof row.v) : 8;
    fmt.count = 1;
    bench::Check(blk_bind(bd, c + 1, &fmt, buffers[c], lengths[c], nullptr), "blk_bind");
  }
  for (long n = 1; n <= bench::RowCount(); ++n) {
    row.Fill(n);
    bench::Check(blk_rowxfer(bd), "blk_rowxfer");
  }
  CS_INT rows = 0;
  bench::Check(blk_done(bd, CS_BLK_ALL, &rows), "blk_done");
  blk_drop(bd);
  BulkIn.Stop();
  return rows;
}

// The same rows through SQLite's prepared insert in one transaction on
// `db`, into `peer_in`, timed into SqliteInsert.
void PreparedInsertPass(sqlite3* db) {
  SqliteInsert.Start();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO peer_in VALUES (?, ?, ?, ?)", -1, &stmt, nullptr);
  RowVars row;
  char date[32];
  for (long n = 1; n <= bench::RowCount(); ++n) {
    row.Fill(n);
    const long s = n % 86400;
    std::snprintf(date, sizeof date, "2000-01-%02ld %02ld:%02ld:%02ld.000", 1 + n / 86400 % 28, s / 3600,
                  s / 60 % 60, s % 60);
    sqlite3_bind_int(stmt, 1, row.i);
    sqlite3_bind_text(stmt, 2, row.v, row.vlen, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 3, row.f);
    sqlite3_bind_text(stmt, 4, date, -1, SQLITE_STATIC);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  SqliteInsert.Stop();
}

// The copy in and its peer pass by pass in turn, so that both meet the
// same load of a shared machine; each pass starts from an emptied table
// and a checkpointed, empty write-ahead log.
void BM_BulkCopyInThenPreparedInsert(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  sqlite3* db = nullptr;
  if (sqlite3_open(f.DatabaseFile.c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the database file");
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS peer_in (i INTEGER, v TEXT, f REAL, d TEXT)", nullptr, nullptr,
               nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    PrepareCopyTable(f);
    bench::CheckpointFile(f.DatabaseFile);
    state.ResumeTiming();
    if (BulkCopyInPass(f) != bench::RowCount()) state.SkipWithError("wrong row count");
    state.PauseTiming();
    sqlite3_exec(db, "DELETE FROM peer_in", nullptr, nullptr, nullptr);
    bench::CheckpointFile(f.DatabaseFile);
    state.ResumeTiming();
    PreparedInsertPass(db);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

void BulkCopyOutPass(benchmark::State& state, bench::ClientFixture& f, std::size_t& bytes) {
  BulkOut.Start();
  CS_BLKDESC* bd = nullptr;
  bench::Check(blk_alloc(f.Connection, BLK_VERSION_100, &bd), "blk_alloc");
  bench::Check(blk_init(bd, CS_BLK_OUT, "big", CS_NULLTERM), "blk_init");
  bench::TextRow row;
  row.Bind([bd](CS_INT c, CS_DATAFMT* fmt, char* buf, CS_INT* len, CS_SMALLINT* ind) {
    return blk_bind(bd, c, fmt, buf, len, ind);
  });
  long rows = 0;
  while (blk_rowxfer(bd) == CS_SUCCEED) {
    for (CS_INT c = 0; c < 4; ++c) bytes += static_cast<std::size_t>(row.copied[c]);
    ++rows;
  }
  CS_INT out = 0;
  bench::Check(blk_done(bd, CS_BLK_ALL, &out), "blk_done");
  blk_drop(bd);
  BulkOut.Stop();
  if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
}

// The copy out and SQLite's read of the same rows pass by pass in turn.
void BM_BulkCopyOutThenSqliteRead(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  sqlite3* db = bench::OpenReadOnly(state, f.DatabaseFile);
  if (db == nullptr) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    BulkCopyOutPass(state, f, bytes);
    bench::SqliteReadPass(state, db, "SELECT i, v, f, d FROM big", SqliteRead, bytes);
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

void CursorReadPass(benchmark::State& state, CS_COMMAND* cmd, std::size_t& bytes) {
  CursorGrowth.Start();
  CursorRead.Start();
  bench::Check(ct_cursor(cmd, CS_CURSOR_DECLARE, "big_rcur", CS_NULLTERM, "select i, v, f, d from big",
                         CS_NULLTERM, CS_READ_ONLY),
               "ct_cursor");
  bench::Check(ct_cursor(cmd, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, 10), "ct_cursor");
  bench::Check(ct_cursor(cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED), "ct_cursor");
  bench::Check(ct_send(cmd), "ct_send");
  long rows = 0;
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED)
    if (type == CS_CURSOR_RESULT) rows += bench::FetchAsText(cmd, bytes);
  bench::Check(ct_cursor(cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC),
               "ct_cursor");
  bench::Check(ct_send(cmd), "ct_send");
  while (ct_results(cmd, &type) == CS_SUCCEED) {
  }
  CursorRead.Stop();
  CursorGrowth.Stop();
  if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
}

// The cursor read and a language-command read of the same select pass by
// pass in turn.
void BM_CursorThenLanguageRead(benchmark::State& state) {
  bench::ClientFixture& f = bench::SharedClient();
  std::size_t bytes = 0;
  CS_COMMAND* cmd = nullptr;
  bench::Check(ct_cmd_alloc(f.Connection, &cmd), "ct_cmd_alloc");
  for (auto _ : state) {
    CursorReadPass(state, cmd, bytes);
    LanguageRead.Start();
    const long rows = bench::LanguageReadAsText(f.Command, "select i, v, f, d from big", bytes);
    LanguageRead.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  ct_cmd_drop(cmd);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

// Five pairs each: a single pass of a write swings with the disk.
BENCHMARK(BM_BulkCopyInThenPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BulkCopyOutThenSqliteRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CursorThenLanguageRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("bulk copy in/sqlite prepared insert ratio", BulkIn, SqliteInsert, 0.85);
  bench::PrintRatio("bulk copy out/sqlite read ratio", BulkOut, SqliteRead, 0.5);
  bench::PrintRatio("cursor read/language read ratio", CursorRead, LanguageRead, 0.8);
  if (CursorGrowth.Known())
    std::printf("peak memory growth while the cursor read the table: %ld KB (to %ld KB)\n", CursorGrowth.Kilobytes(),
                CursorGrowth.PeakKilobytes());
  return 0;
}
