// Reads a table of four columns (int, varchar(30), float, datetime) as a
// client program does, through ct_command, ct_send, ct_results, ct_bind of
// every column as text and ct_fetch; and the same rows straight from the
// database file through sqlite3_step and sqlite3_column_text. Prints how
// the two compare (client rows per second over SQLite's; the goal is at
// least 0.5) and how far the peak memory grew while the client read.
// 1,000,000 rows; 5,000 when BENCH_SMOKE is set.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "libct.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace {

long RowCount() { return std::getenv("BENCH_SMOKE") != nullptr ? 5000 : 1000000; }

void Check(CS_RETCODE rc, const char* what) {
  if (rc != CS_SUCCEED) throw std::runtime_error(std::string(what) + " failed");
}

// Runs a batch to its end; false when a statement failed.
bool RunBatch(CS_COMMAND* cmd, const std::string& text) {
  Check(ct_command(cmd, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED), "ct_command");
  Check(ct_send(cmd), "ct_send");
  bool ok = true;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) ok = false;
    if (type == CS_ROW_RESULT)
      while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      }
  }
  return ok && rc == CS_END_RESULTS;
}

// A server in a temporary directory with the database `bench` holding the
// table `big`, and a client connection logged in to it.
struct Fixture {
  std::string Directory;
  std::string DatabaseFile;
  CS_CONTEXT* Context = nullptr;
  CS_CONNECTION* Connection = nullptr;
  CS_COMMAND* Command = nullptr;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-ct-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Directory = pattern;
    const std::string data = Directory + "/server";
    const char* password = "Bench-only-pw-42";
    server::storage::Server::Create(data, password);
    {
      auto server = server::storage::Server::Open(data);
      DatabaseFile = data + "/" + server->CreateDatabase("bench").File;
    }
    const std::string ifile = Directory + "/sql.ini";
    std::ofstream(ifile) << "[BENCH]\n" << server::storage::EmbeddedQueryLine(data) << "\n";

    Check(cs_ctx_alloc(CS_VERSION_100, &Context), "cs_ctx_alloc");
    Check(ct_init(Context, CS_VERSION_100), "ct_init");
    Check(ct_config(Context, CS_SET, CS_IFILE, const_cast<char*>(ifile.c_str()), CS_NULLTERM,
                    nullptr),
          "ct_config");
    Check(ct_con_alloc(Context, &Connection), "ct_con_alloc");
    Check(ct_diag(Connection, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), "ct_diag");
    Check(ct_con_props(Connection, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM,
                       nullptr),
          "ct_con_props");
    Check(ct_con_props(Connection, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM,
                       nullptr),
          "ct_con_props");
    Check(ct_connect(Connection, "BENCH", CS_NULLTERM), "ct_connect");
    Check(ct_cmd_alloc(Connection, &Command), "ct_cmd_alloc");
    // Doubling the table in the server itself, then cutting it to size.
    const std::string fill =
        "use bench\n"
        "create table big (i int, v varchar(30), f float, d datetime)\n"
        "insert big values (1, 'name 1', 1.5e0, '2000-01-01')\n"
        "declare @n int\n"
        "select @n = 1\n"
        "while @n < " + std::to_string(RowCount()) + "\n"
        "begin\n"
        "  insert big select i + @n, 'name ' + convert(varchar, i + @n), f * 1.5e0, dateadd(ss, i + @n, d) from big\n"
        "  select @n = @n * 2\n"
        "end\n"
        "delete big where i > " + std::to_string(RowCount()) + "\n";
    if (!RunBatch(Command, fill)) throw std::runtime_error("filling the table failed");
  }
  ~Fixture() {
    ct_cmd_drop(Command);
    ct_close(Connection, CS_FORCE_CLOSE);
    ct_con_drop(Connection);
    ct_exit(Context, CS_FORCE_EXIT);
    cs_ctx_drop(Context);
    std::error_code ec;
    std::filesystem::remove_all(Directory, ec);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double BestClient = std::numeric_limits<double>::max();
long ClientGrowthKb = -1;  // peak memory growth over the first client read
double BestSqlite = std::numeric_limits<double>::max();

void BM_ClientFetchAsText(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const long peakBefore = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    CS_COMMAND* cmd = f.Command;
    Check(ct_command(cmd, CS_LANG_CMD, "select i, v, f, d from big", CS_NULLTERM, CS_UNUSED),
          "ct_command");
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
        for (CS_INT c = 0; c < 4; ++c) bytes += static_cast<std::size_t>(copied[c]);
        ++rows;
      }
    }
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    if (ClientGrowthKb < 0) ClientGrowthKb = PeakKilobytes() - peakBefore;
    BestClient = std::min(
        BestClient, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

void BM_SqliteAsText(benchmark::State& state) {
  Fixture& f = Shared();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(f.DatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database file");
    sqlite3_close(db);
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT i, v, f, d FROM big", -1, &stmt, nullptr);
    long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) {
        sqlite3_column_text(stmt, c);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
      }
      ++rows;
    }
    sqlite3_finalize(stmt);
    if (rows != RowCount()) state.SkipWithError("wrong row count");
    BestSqlite = std::min(
        BestSqlite, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

BENCHMARK(BM_ClientFetchAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAsText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (BestClient < std::numeric_limits<double>::max() &&
      BestSqlite < std::numeric_limits<double>::max())
    std::printf("ct_fetch/sqlite read ratio (rows per second, %ld rows): %.2f (goal >= 0.5)\n",
                RowCount(), BestSqlite / BestClient);
  if (ClientGrowthKb >= 0)
    std::printf("peak memory growth while the client read the table: %ld KB (peak %ld KB)\n",
                ClientGrowthKb, PeakKilobytes());
  return 0;
}
