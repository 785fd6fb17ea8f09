// The server of the component benchmarks: a temporary directory with the
// table bench..big of BenchTable.h filled, the default TCTLibContext pointed
// at its interfaces file, and the connection component "bench" logged in
// to it. Made once per process (Shared()), or as the base of a benchmark's
// own fixture. The bare query read and the client library's direct read
// that the component benchmarks compare with, one pass at a time.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
  TempFolder Folder{"bench-query"};
  std::string Directory = Folder.Path();
  std::string DatabaseFile;  // bench's SQLite file, for the peers
  TCTLibDatabase* Db = nullptr;

  explicit Fixture(TConProps props = TConProps{cpConnect_Only}) {
    const std::string data = Directory + "/server";
    const char* password = "Bench-only-pw-77";
    server::storage::Server::Create(data, password);
    DatabaseFile = data + "/" + server::storage::Server::Open(data)->CreateDatabase("bench").File;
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
    CheckpointFile(DatabaseFile);
  }
  ~Fixture() {
    delete Db;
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

// A TCTLibQuery on "bench" that runs `select`.
inline std::unique_ptr<TCTLibQuery> NewQuery(const std::string& select) {
  auto query = std::make_unique<TCTLibQuery>(nullptr);
  query->SetDbName("bench");
  query->SetSql(select);
  return query;
}

// One pass of the bare read through `query`: Execute, then each row's four
// values taken as strings, timed into `passes`; a pass that does not read
// `rows` rows fails the run.
inline void QueryReadPass(benchmark::State& state, TCTLibQuery& query, Passes& passes, std::size_t& bytes,
                          long rows = RowCount()) {
  passes.Start();
  Check(query.Execute(), "Execute");
  long read = 0;
  while (query.FetchNext()) {
    for (int c = 1; c <= 4; ++c) bytes += query.GetValue(c).size();
    ++read;
  }
  passes.Stop();
  if (read != rows) state.SkipWithError("wrong row count");
}

// One pass of the client library's own read of `select` on `cmd`, each
// value taken as a string as a consumer of the query does, timed into
// `passes`.
inline void DirectReadPass(benchmark::State& state, CS_COMMAND* cmd, const char* select, Passes& passes,
                           std::size_t& bytes, long rows = RowCount()) {
  passes.Start();
  const long read = LanguageReadAsText<TextTaken::AsStrings>(cmd, select, bytes);
  passes.Stop();
  if (read != rows) state.SkipWithError("wrong row count");
}

// A command of its own on the shared connection, dropped with the object.
struct OwnCommand {
  CS_COMMAND* Cmd = nullptr;
  OwnCommand() { Check(ct_cmd_alloc(Shared().Db->Connection(), &Cmd), "ct_cmd_alloc"); }
  ~OwnCommand() { ct_cmd_drop(Cmd); }
  OwnCommand(const OwnCommand&) = delete;
  OwnCommand& operator=(const OwnCommand&) = delete;
};

}  // namespace bench
