// The table dataset on the four-column table of 1,000,000 rows (BENCH_SMOKE:
// 5,000) with a unique index on its key i, the monitor off:
//  - 1,000 edits (BENCH_SMOKE: 50) posted by key through TCTTable with
//    CheckDups on (each a row check, then BEGIN TRAN, the prepared UPDATE
//    and COMMIT TRAN), against a bare client-library loop of the same
//    UPDATE, prepared once, each execution in its own transaction
//    (goal: at most 3);
//  - the open to the first row with 1,000 rows per fetch against the same
//    SELECT through a bare TCTLibQuery cursor, and the open
//    on the full table against the open on a keyed table of 1,000 rows
//    (goal: about 1: the ORDER BY reads the index, nothing is sorted).
// Each measure and its peers run pass by pass in turn; each ratio printed
// is the min/median/max of the pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CTTable.h"
#include "ComponentBenchServer.h"

namespace {

constexpr const char* kUpdate = "UPDATE bench..big SET v=? WHERE 1=1 AND i=?";
constexpr const char* kOrderedSelect = "SELECT i, v, f, d FROM bench..big ORDER BY i ASC";
constexpr int kFetchRows = 1000;

int EditCount() { return std::getenv("BENCH_SMOKE") ? 50 : 1000; }

// The shared server with the key index on big and a small keyed copy.
bench::Fixture& Shared() {
  static bench::Fixture* server = [] {
    bench::Fixture* s = &bench::Shared();
    s->Run("create unique index ix_i on bench..big (i)\n"
           "create table bench..small (i int, v varchar(30), f float, d datetime)\n"
           "insert bench..small select i, v, f, d from bench..big where i <= 1000\n"
           "create unique index ix_si on bench..small (i)",
           "indexing the tables");
    s->Db->SetDBName("bench");
    return s;
  }();
  return *server;
}

bench::Passes TableEdits, BareEdits, TableOpen, QueryOpen, SmallOpen;
int Pass = 0;

void TableEditsPass(TCTTable& table) {
  ++Pass;
  TableEdits.Start();
  table.First();
  for (int n = 0; n < EditCount() && !table.Eof(); ++n, table.Next()) {
    table.Edit();
    table.FieldByName("v")->SetAsString("table " + std::to_string(Pass) + " " + std::to_string(n));
    table.Post();
  }
  TableEdits.Stop();
}

// One language command run to its end.
void RunLanguage(CS_COMMAND* cmd, const char* text) {
  if (!bench::RunBatch(cmd, text)) throw std::runtime_error(std::string("failed: ") + text);
}

void BareUpdatesPass(benchmark::State& state, CS_COMMAND* cmd) {
  CS_INT type = 0;
  ++Pass;
  BareEdits.Start();
  for (int n = 0; n < EditCount(); ++n) {
    RunLanguage(cmd, "BEGIN TRAN");
    const std::string v = "bare " + std::to_string(Pass) + " " + std::to_string(n);
    const CS_INT key = n + 1;
    bench::Check(ct_dynamic(cmd, CS_EXECUTE, const_cast<char*>("BenchUpdate"), CS_NULLTERM, nullptr, CS_UNUSED),
                 "ct_dynamic(CS_EXECUTE)");
    CS_DATAFMT text{};
    text.datatype = CS_CHAR_TYPE;
    text.maxlength = static_cast<CS_INT>(v.size());
    text.status = CS_INPUTVALUE;
    text.count = 1;
    bench::Check(ct_param(cmd, &text, const_cast<char*>(v.data()), static_cast<CS_INT>(v.size()), 0), "ct_param");
    CS_DATAFMT number{};
    number.datatype = CS_INT_TYPE;
    number.maxlength = sizeof key;
    number.status = CS_INPUTVALUE;
    number.count = 1;
    bench::Check(ct_param(cmd, &number, const_cast<CS_INT*>(&key), sizeof key, 0), "ct_param");
    bench::Check(ct_send(cmd), "ct_send");
    CS_INT rows = -1;
    while (ct_results(cmd, &type) == CS_SUCCEED)
      if (type == CS_CMD_SUCCEED) ct_res_info(cmd, CS_ROW_COUNT, &rows, CS_UNUSED, nullptr);
    if (rows != 1) state.SkipWithError("an update did not find its row");
    RunLanguage(cmd, "COMMIT TRAN");
  }
  BareEdits.Stop();
}

// The table's edits and the bare loop pass by pass in turn, so that both
// meet the same load of a shared machine.
void BM_TableEditsThenBareUpdates(benchmark::State& state) {
  Shared();
  TCTTable table(nullptr);
  table.SetName("big_table");
  table.SetDbName("bench");
  table.SetTableName("big");
  table.SetFetchRows(kFetchRows);
  table.Open();
  if (table.KeyCount() != 1) state.SkipWithError("the key index was not chosen");
  bench::OwnCommand bare;
  CS_COMMAND* cmd = bare.Cmd;
  bench::Check(ct_dynamic(cmd, CS_PREPARE, const_cast<char*>("BenchUpdate"), CS_NULLTERM,
                          const_cast<char*>(kUpdate), CS_NULLTERM),
               "ct_dynamic(CS_PREPARE)");
  bench::Check(ct_send(cmd), "ct_send");
  CS_INT type = 0;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
  }
  for (auto _ : state) {
    TableEditsPass(table);
    BareUpdatesPass(state, cmd);
  }
  ct_dynamic(cmd, CS_DEALLOC, const_cast<char*>("BenchUpdate"), CS_NULLTERM, nullptr, CS_UNUSED);
  ct_send(cmd);
  while (ct_results(cmd, &type) == CS_SUCCEED) {
  }
  state.SetItemsProcessed(state.iterations() * EditCount() * 2);
}

// A table dataset on `name`, 1,000 rows a fetch.
std::unique_ptr<TCTTable> NewTable(const char* component, const char* name) {
  auto table = std::make_unique<TCTTable>(nullptr);
  table->SetName(component);
  table->SetDbName("bench");
  table->SetTableName(name);
  table->SetFetchRows(kFetchRows);
  return table;
}

void TableOpenPass(benchmark::State& state, TCTTable& table, bench::Passes& passes) {
  passes.Start();
  table.Open();
  const int first = table.FieldByName("i")->AsInteger();
  passes.Stop();
  if (first != 1) state.SkipWithError("the first row is not the first key");
  table.Close();
}

void QueryOpenPass(benchmark::State& state, TCTLibQuery& query) {
  QueryOpen.Start();
  bench::Check(query.Execute(), "Execute");
  const bool row = query.FetchNext();
  QueryOpen.Stop();
  if (!row || query.GetValue(1) != "1") state.SkipWithError("the first row is not the first key");
  // Closes the cursor and cancels what its close left unread, so that the
  // table's next open has the connection to itself.
  query.Cancel();
}

// The table's open on the full table, on the small one and the query
// cursor's open pass by pass in turn.
void BM_TableOpenBigThenSmallThenQuery(benchmark::State& state) {
  Shared();
  auto big = NewTable("open_table", "big"), small = NewTable("small_table", "small");
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kOrderedSelect);
  query.SetIsCursor(true);
  query.SetReadOnly(true);
  query.SetCurFetchRows(kFetchRows);
  for (auto _ : state) {
    TableOpenPass(state, *big, TableOpen);
    TableOpenPass(state, *small, SmallOpen);
    QueryOpenPass(state, query);
  }
}

BENCHMARK(BM_TableEditsThenBareUpdates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableOpenBigThenSmallThenQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const std::string rows = std::to_string(bench::RowCount());
  bench::PrintTimeRatio(("TCTTable " + std::to_string(EditCount()) +
                         " edits by key with CheckDups / bare prepared UPDATE loop (" + rows + " rows)")
                            .c_str(),
                        TableEdits, BareEdits, " (goal <= 3)");
  bench::PrintTimeRatio(("TCTTable open to first row / TCTLibQuery cursor on the same SELECT (" + rows + " rows)")
                            .c_str(),
                        TableOpen, QueryOpen,
                        " (no goal: the dataset's column and index discovery come first, a cost that does not "
                        "grow with the table)");
  bench::PrintTimeRatio(("TCTTable open to first row, " + rows + " rows / 1000 rows").c_str(), TableOpen, SmallOpen,
                        " (goal about 1: the index is read, no sort)");
  return 0;
}
