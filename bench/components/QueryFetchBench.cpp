// Reads a table of four columns (int, varchar(30), float, datetime) through
// a TCTLibQuery with Execute, FetchNext and GetValue, and the same rows
// through the client library directly (ct_command, ct_send, ct_results,
// ct_bind of every column as text, ct_fetch) on the same connection, and
// prints how the two compare: the query's rows per second over the direct
// read's (goal: at least 0.8). The table, its size and its fill:
// BenchTable.h; the direct read: ClientBench.h.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "CTLibContext.h"
#include "CTLibDatabase.h"
#include "CTLibQuery.h"
#include "ClientBench.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace {

constexpr const char* kSelect = "select i, v, f, d from bench..big";

// A server in a temporary directory with the table bench..big, and a
// connection component logged in to it.
struct Fixture {
  std::string Directory;
  TCTLibDatabase* Db = nullptr;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-query-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Directory = pattern;
    const std::string data = Directory + "/server";
    const char* password = "Bench-only-pw-77";
    server::storage::Server::Create(data, password);
    server::storage::Server::Open(data)->CreateDatabase("bench");
    const std::string ifile = Directory + "/sql.ini";
    std::ofstream(ifile) << "[BENCH]\n" << server::storage::EmbeddedQueryLine(data) << "\n";

    auto* context = new TCTLibContext(nullptr);  // lives to the end of the program
    context->SetName("default");
    context->SetIniFile(ifile);
    Db = new TCTLibDatabase(nullptr);
    Db->SetName("bench");
    Db->SetServerName("BENCH");
    Db->SetUserName("sa");
    Db->SetPassword(password);
    Db->SetLoginPrompt(false);
    Db->SetConProps(TConProps{cpConnect_Only});
    Db->Connect();
    if (!Db->Connected()) throw std::runtime_error("login failed");

    TCTLibQuery fill(nullptr);
    fill.SetDbName("bench");
    fill.SetSql(bench::FillScript("bench..big"));
    bench::Check(fill.Execute(), "filling the table");
    while (fill.FetchNext()) {
    }
  }
  ~Fixture() {
    delete Db;
    std::error_code ec;
    std::filesystem::remove_all(Directory, ec);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

bench::Best Query, Direct;

void BM_QueryFetchNextGetValue(benchmark::State& state) {
  Fixture& f = Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kSelect);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Query.Start();
    bench::Check(query.Execute(), "Execute");
    long rows = 0;
    while (query.FetchNext()) {
      for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
      ++rows;
    }
    Query.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
  (void)f;
}

void BM_DirectFetchAsText(benchmark::State& state) {
  Fixture& f = Shared();
  CS_COMMAND* cmd = nullptr;
  bench::Check(ct_cmd_alloc(f.Db->Connection(), &cmd), "ct_cmd_alloc");
  std::size_t bytes = 0;
  for (auto _ : state) {
    Direct.Start();
    // The same work a consumer of the query does with each value: take it
    // as a string.
    const long rows = bench::LanguageReadAsText<bench::TextTaken::AsStrings>(cmd, kSelect, bytes);
    Direct.Stop();
    if (rows != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  ct_cmd_drop(cmd);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

BENCHMARK(BM_QueryFetchNextGetValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFetchAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  bench::PrintRatio("TCTLibQuery/direct client read ratio", Query, Direct, 0.8);
  return 0;
}
