// The server of the component benchmarks: a temporary directory with the
// table bench..big of BenchTable.h filled, the default TCTLibContext pointed
// at its interfaces file, and the connection component "bench" logged in
// to it. Made once per process (Shared()), or as the base of a benchmark's
// own fixture. The bare query read that the component benchmarks compare
// with.
#pragma once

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

namespace bench {

// A server in a temporary directory with the table bench..big, and a
// connection component logged in to it with `props` (a bulk-copy
// benchmark adds cpBulk_Login).
struct Fixture {
  std::string Directory;
  TCTLibDatabase* Db = nullptr;

  explicit Fixture(TConProps props = TConProps{cpConnect_Only}) {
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
    Db->SetConProps(props);
    Db->Connect();
    if (!Db->Connected()) throw std::runtime_error("login failed");

    Run(FillScript("bench..big"), "filling the table");
  }
  ~Fixture() {
    delete Db;
    std::error_code ec;
    std::filesystem::remove_all(Directory, ec);
  }
  // Runs a batch on the connection, reading its rows to the end.
  void Run(const std::string& sql, const char* what) {
    TCTLibQuery query(nullptr);
    query.SetDbName("bench");
    query.SetSql(sql);
    Check(query.Execute(), what);
    while (query.FetchNext()) {
    }
  }
};

inline Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The bare read of `select` through a TCTLibQuery on "bench": Execute,
// then each row's four values taken as strings, each pass timed into
// `best`; a wrong row count fails the run.
inline void RunQueryRead(benchmark::State& state, const char* select, Best& best) {
  Shared();
  TCTLibQuery query(nullptr);
  query.SetDbName("bench");
  query.SetSql(select);
  std::size_t bytes = 0;
  for (auto _ : state) {
    best.Start();
    Check(query.Execute(), "Execute");
    long rows = 0;
    while (query.FetchNext()) {
      for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
      ++rows;
    }
    best.Stop();
    if (rows != RowCount()) state.SkipWithError("wrong row count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * RowCount());
}

}  // namespace bench
