// What the component benchmarks share: an embedded server in a temporary
// directory holding the four-column table bench..big (BenchTable.h), and a
// connection component named "bench" logged in to it, made once per
// program and removed at its end.
#pragma once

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

struct ComponentServer {
  std::string Directory;
  TCTLibDatabase* Db = nullptr;

  ComponentServer() {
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
    Run(FillScript("bench..big"), "filling the table");
  }
  ~ComponentServer() {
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

}  // namespace bench
