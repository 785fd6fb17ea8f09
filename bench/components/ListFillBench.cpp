// Fills a shown TCTLibListBox, with its header and horizontal scroll bar,
// from 100,000 rows of four columns (int, varchar(30), float, datetime;
// 5,000 with BENCH_SMOKE) and reads the same rows through the client
// library directly (ct_command, ct_send, ct_results, ct_bind of every
// column as text, ct_fetch) on the same connection; prints the list box's
// time over the direct read's (goal: at most 2). Then times one
// TCTLibFunctions call against the same statement run as a language
// command with its one value bound as text, and prints that ratio too.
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

std::string SelectText() {
  return "select i, v, f, d from bench..big where i <= " + std::to_string(FillRows());
}

constexpr const char* kFunctionSql = "SELECT col_length(\"bench..big\",\"v\")";

using bench::Fixture;
using bench::Shared;

bench::Best ListFill, DirectRead, FunctionCall, LanguageCall;

void BM_ListBoxFill(benchmark::State& state) {
  Shared();
  TForm form(nullptr);
  auto* list = new TCTLibListBox(&form);
  list->SetParent(&form);
  list->SetAlign(alClient);
  list->SetDbName("bench");
  list->SetSql(SelectText());
  list->SetShowHeader(true);
  list->SetHorizontalScrollbar(true);
  form.Show();
  for (auto _ : state) {
    ListFill.Start();
    list->Execute();
    Application->ProcessMessages();
    ListFill.Stop();
    if (list->Count() != FillRows() + 1) state.SkipWithError("wrong row count");
  }
  form.Hide();
  state.SetItemsProcessed(state.iterations() * FillRows());
}

void BM_DirectRead(benchmark::State& state) {
  Fixture& f = Shared();
  CS_COMMAND* cmd = nullptr;
  bench::Check(ct_cmd_alloc(f.Db->Connection(), &cmd), "ct_cmd_alloc");
  const std::string select = SelectText();
  std::size_t bytes = 0;
  for (auto _ : state) {
    DirectRead.Start();
    const long rows = bench::LanguageReadAsText<bench::TextTaken::AsStrings>(cmd, select.c_str(), bytes);
    DirectRead.Stop();
    if (rows != FillRows()) state.SkipWithError("wrong row count");
  }
  ct_cmd_drop(cmd);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * FillRows());
}

void BM_FunctionCall(benchmark::State& state) {
  Shared();
  TCTLibFunctions func(nullptr);
  func.SetDbName("bench");
  for (auto _ : state) {
    FunctionCall.Start();
    const int length = func.ColLength("bench..big", "v");
    FunctionCall.Stop();
    if (length != 30 || func.Sql != kFunctionSql) state.SkipWithError("wrong result");
  }
}

void BM_LanguageCommand(benchmark::State& state) {
  Fixture& f = Shared();
  CS_COMMAND* cmd = nullptr;
  bench::Check(ct_cmd_alloc(f.Db->Connection(), &cmd), "ct_cmd_alloc");
  for (auto _ : state) {
    LanguageCall.Start();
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
    LanguageCall.Stop();
    if (value != "30") state.SkipWithError("wrong result");
  }
  ct_cmd_drop(cmd);
}

BENCHMARK(BM_ListBoxFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FunctionCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LanguageCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintTimeRatio(const char* what, const bench::Best& ours, const bench::Best& peer, const char* goal) {
  if (!ours.Known() || !peer.Known()) return;
  std::printf("%s: %.2f%s\n", what, ours.Seconds() / peer.Seconds(), goal);
}

}  // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  const std::string fill = "TCTLibListBox fill/direct client read time (" + std::to_string(FillRows()) +
                           " rows of four columns, header and scroll bar)";
  PrintTimeRatio(fill.c_str(), ListFill, DirectRead, " (goal <= 2.0)");
  PrintTimeRatio("TCTLibFunctions call/language command time (one value)", FunctionCall, LanguageCall, "");
  return 0;
}
