// Reads a table of four columns (int, varchar(30), float, datetime) through
// a TCTLibQuery with Execute, FetchNext and GetValue, and the same rows
// through the client library directly (ct_command, ct_send, ct_results,
// ct_bind of every column as text, ct_fetch) on the same connection, and
// prints how the two compare: the query's rows per second over the direct
// read's (goal: at least 0.8). 1,000,000 rows; 5,000 when BENCH_SMOKE is set.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "CTLibContext.h"
#include "CTLibDatabase.h"
#include "CTLibQuery.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace {

long RowCount() { return std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000; }

constexpr const char* kSelect = "select i, v, f, d from bench..big";

void Check(CS_RETCODE rc, const char* what) {
  if (rc != CS_SUCCEED) throw std::runtime_error(std::string(what) + " failed");
}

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

    // Doubling the table in the server itself, then cutting it to size.
    TCTLibQuery fill(nullptr);
    fill.SetDbName("bench");
    fill.SetSql(
        "create table bench..big (i int, v varchar(30), f float, d datetime)\n"
        "insert bench..big values (1, 'name 1', 1.5e0, '2000-01-01')\n"
        "declare @n int\n"
        "select @n = 1\n"
        "while @n < " + std::to_string(RowCount()) + "\n"
        "begin\n"
        "  insert bench..big select i + @n, 'name ' + convert(varchar, i + @n), f * 1.5e0,"
        " dateadd(ss, i + @n, d) from bench..big\n"
        "  select @n = @n * 2\n"
        "end\n"
        "delete bench..big where i > " + std::to_string(RowCount()) + "\n");
    Check(fill.Execute(), "filling the table");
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

double BestQuery = std::numeric_limits<double>::max();
double BestDirect = std::numeric_limits<double>::max();

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_QueryFetchNextGetValue(benchmark::State& state) {
  Fixture& f = Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(kSelect);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Check(query.Execute(), "Execute");
    long rows = 0;
    while (query.FetchNext()) {
      for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
      ++rows;
    }
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    BestQuery = std::min(BestQuery, Since(start));
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
  (void)f;
}

void BM_DirectFetchAsText(benchmark::State& state) {
  Fixture& f = Shared();
  CS_COMMAND* cmd = nullptr;
  Check(ct_cmd_alloc(f.Db->Connection(), &cmd), "ct_cmd_alloc");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Check(ct_command(cmd, CS_LANG_CMD, kSelect, CS_NULLTERM, CS_UNUSED), "ct_command");
    Check(ct_send(cmd), "ct_send");
    long rows = 0;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
      if (type != CS_ROW_RESULT) continue;
      char text[4][64];
      CS_INT copied[4];
      CS_SMALLINT indicator[4];
      for (CS_INT c = 0; c < 4; ++c) {
        CS_DATAFMT fmt{};
        fmt.datatype = CS_CHAR_TYPE;
        fmt.maxlength = sizeof text[c];
        fmt.format = CS_FMT_NULLTERM;
        Check(ct_bind(cmd, c + 1, &fmt, text[c], &copied[c], &indicator[c]), "ct_bind");
      }
      while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
        // The same work a consumer of the query does with each value: take
        // it as a string.
        for (CS_INT c = 0; c < 4; ++c) bytes += std::string(text[c]).size();
        ++rows;
      }
    }
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    BestDirect = std::min(BestDirect, Since(start));
  }
  ct_cmd_drop(cmd);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

BENCHMARK(BM_QueryFetchNextGetValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFetchAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (BestQuery < std::numeric_limits<double>::max() && BestDirect < std::numeric_limits<double>::max())
    std::printf("TCTLibQuery/direct client read ratio (rows per second, %ld rows): %.2f (goal >= 0.8)\n",
                RowCount(), BestDirect / BestQuery);
  return 0;
}
