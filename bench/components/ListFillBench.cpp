// Fills a shown TCTLibListBox, with its header and horizontal scroll bar,
// from a table of 100,000 rows of four columns (int, varchar(30), float,
// datetime; 5,000 with BENCH_SMOKE) and reads the same SELECT through the
// client library directly (ct_command, ct_send, ct_results, ct_bind of
// every column as text, ct_fetch) on the same connection, the two pass by
// pass in turn; prints the list box's time over the direct read's,
// min/median/max of the pairs (goal: at most 2). Then times one
// TCTLibFunctions call against the same statement run as a language
// command with its one value bound as text, in turn too, and prints that
// ratio.
// The table and its fill: BenchTable.h; the direct read: ClientBench.h.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "CTLibFunctions.h"
#include "CTLibListBox.h"
#include "CTLibQuery.h"
#include "ComponentBenchServer.h"
#include "Forms.h"

namespace {

long FillRows() { return std::getenv("BENCH_SMOKE") ? 5000 : 100000; }

// The rows of the fill are a table of their own: a WHERE on the big
// table would scan all of its unindexed rows on both sides.
constexpr const char* kSelect = "select i, v, f, d from bench..fill";

bench::Fixture& Shared() {
  static bench::Fixture* server = [] {
    bench::Fixture* s = &bench::Shared();
    s->Run("create table bench..fill (i int, v varchar(30), f float, d datetime)\n"
           "insert bench..fill select i, v, f, d from bench..big where i <= " + std::to_string(FillRows()),
           "filling the list's table");
    return s;
  }();
  return *server;
}

constexpr const char* kFunctionSql = "SELECT col_length(\"bench..big\",\"v\")";

bench::Passes ListFill, DirectRead, FunctionCall, LanguageCall;

// The list box's fill and the direct read pass by pass in turn, so that
// both meet the same load of a shared machine.
void BM_ListBoxFillThenDirectRead(benchmark::State& state) {
  Shared();
  TForm form(nullptr);
  auto* list = new TCTLibListBox(&form);
  list->SetParent(&form);
  list->SetAlign(alClient);
  list->SetDbName("bench");
  list->SetSql(kSelect);
  list->SetShowHeader(true);
  list->SetHorizontalScrollbar(true);
  form.Show();
  bench::OwnCommand direct;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ListFill.Start();
    list->Execute();
    Application->ProcessMessages();
    ListFill.Stop();
    if (list->Count() != FillRows() + 1) state.SkipWithError("wrong row count");
    bench::DirectReadPass(state, direct.Cmd, kSelect, DirectRead, bytes, FillRows());
  }
  form.Hide();
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * FillRows() * 2);
}

// The statement as a language command, its one value bound as text.
std::string LanguageCommandValue(CS_COMMAND* cmd) {
  bench::Check(ct_command(cmd, CS_LANG_CMD, kFunctionSql, CS_NULLTERM, CS_UNUSED), "ct_command");
  bench::Check(ct_send(cmd), "ct_send");
  std::string value;
  CS_INT type = 0;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    char text[64] = {};
    CS_INT copied = 0;
    CS_SMALLINT indicator = 0;
    CS_DATAFMT fmt{};
    fmt.datatype = CS_CHAR_TYPE;
    fmt.maxlength = sizeof text;
    fmt.format = CS_FMT_NULLTERM;
    fmt.count = 1;
    bench::Check(ct_bind(cmd, 1, &fmt, text, &copied, &indicator), "ct_bind");
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) value = text;
  }
  return value;
}

void BM_FunctionCallThenLanguageCommand(benchmark::State& state) {
  Shared();
  TCTLibFunctions func(nullptr);
  func.SetDbName("bench");
  bench::OwnCommand direct;
  for (auto _ : state) {
    FunctionCall.Start();
    const int length = func.ColLength("bench..big", "v");
    FunctionCall.Stop();
    if (length != 30 || func.Sql != kFunctionSql) state.SkipWithError("wrong result");
    LanguageCall.Start();
    const std::string value = LanguageCommandValue(direct.Cmd);
    LanguageCall.Stop();
    if (value != "30") state.SkipWithError("wrong result");
  }
}

BENCHMARK(BM_ListBoxFillThenDirectRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FunctionCallThenLanguageCommand)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const std::string fill = "TCTLibListBox fill/direct client read time (" + std::to_string(FillRows()) +
                           " rows of four columns, header and scroll bar)";
  bench::PrintTimeRatio(fill.c_str(), ListFill, DirectRead, " (goal <= 2.0)");
  bench::PrintTimeRatio("TCTLibFunctions call/language command time (one value)", FunctionCall, LanguageCall);
  return 0;
}
