// Two connection components logged in to the embedded server for bulk copy
// ("bdb" and "bdb2", both with cpBulk_Login), a temporary directory for data
// files, a recorder that answers every message box, and helpers that run
// SQL, read a table's rows as text and make a bulk-copy component.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CTLibBulk.h"
#include "CTLibDatabase.h"
#include "CTLibExceptions.h"
#include "CTLibQuery.h"
#include "Libcs.h"
#include "EmbeddedServer.h"
#include "FailureText.h"
#include "MessageBoxSeam.h"
#include "ServerHarness.h"

namespace bulktest {

using Rows = std::vector<std::vector<String>>;

class BulkTest : public ::testing::Test {
 public:
  // A connection component logged in as sa, without the "use" step.
  static std::unique_ptr<TCTLibDatabase> Connect(const String& name,
                                                 TConProps props = {cpConnect_Only, cpBulk_Login}) {
    auto connection = std::make_unique<TCTLibDatabase>(nullptr);
    connection->SetName(name);
    connection->SetServerName(cp::kServer);
    connection->SetUserName("sa");
    connection->SetPassword(cp::kSaPassword);
    connection->SetLoginPrompt(false);
    connection->SetConProps(props);
    connection->Connect();
    EXPECT_TRUE(connection->Connected());
    return connection;
  }

 protected:
  void SetUp() override {
    cp::ServerHarness::Instance();
    db = Connect("bdb");
    db2 = Connect("bdb2");
  }
  void TearDown() override {
    for (const String& table : FTables) Run("DROP TABLE " + table, db.get());
    db2.reset();
    db.reset();
  }

  // Creates a table that TearDown drops: `name` and its column list.
  void Table(const String& name, const String& columns) {
    Run("CREATE TABLE " + name + " (" + columns + ")");
    FTables.push_back(name);
  }
  void Run(const String& sql, TCTLibDatabase* on = nullptr) {
    TCTLibQuery query(nullptr);
    query.SetDbName((on ? on : db.get())->Name());
    query.SetSql(sql);
    query.Execute();
    while (query.FetchNext()) {
    }
  }
  Rows Select(const String& sql) {
    TCTLibQuery query(nullptr);
    query.SetDbName("bdb");
    query.SetSql(sql);
    query.Execute();
    Rows rows;
    while (query.FetchNext()) {
      std::vector<String> row;
      for (int i = 1; i <= query.ColCount(); ++i) row.push_back(query.GetValue(i));
      rows.push_back(row);
    }
    return rows;
  }
  // A component on bdb that copies in the foreground.
  std::unique_ptr<TCTLibBulk> NewBulk(const String& table, TBulkDirection direction, TComponent* owner = nullptr) {
    auto bulk = std::make_unique<TCTLibBulk>(owner);
    bulk->SetDbName("bdb");
    bulk->SetTableName(table);
    bulk->SetDirection(direction);
    bulk->SetBackground(false);
    return bulk;
  }
  String FilePath(const String& name) const { return FDir.Path() + "/" + name; }
  String WriteFile(const String& name, const String& text) {
    testsupport::WriteWholeFile(FilePath(name), text);
    return FilePath(name);
  }
  String ReadFile(const String& name) const { return testsupport::ReadWholeFile(FilePath(name)); }

  std::unique_ptr<TCTLibDatabase> db, db2;
  TMessageBoxRecorder boxes;

 private:
  testsupport::TempDirectory FDir{"ctlib-bulk"};
  std::vector<String> FTables;
};

}  // namespace bulktest
