// A server whose database db1 holds an object of every kind the catalogue
// reads: the tables t1 (three indexes, ix_cb's keys in another order than
// the table's columns), t2 (a primary key and an identity column) and t3
// (no index), the view v1, the procedures p1 and p2 (p2's text spans two
// catalogue rows), the trigger tr1, the default d1, the rule r1, the user
// types utype1 (100) and utype2 (101), the group grp1 and the user joe in
// it. The server is made once per test process; each test gets a
// connection "cdb" logged in as sa with db1 as its database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CTLibContext.h"
#include "CTLibDatabase.h"
#include "CTLibQuery.h"
#include "EmbeddedServer.h"

namespace cattest {

inline constexpr const char* kSaPassword = "sa-Cat-5510";
inline constexpr const char* kServer = "CATS";

// The text of p2: longer than one catalogue row of 255 bytes.
inline String LongProcedureText() {
  return "create procedure p2 as select '" + String(200, 'a') + "', '" + String(150, 'b') + "' as y";
}

class CatalogueServer {
 public:
  static CatalogueServer& Instance() {
    static CatalogueServer server;
    return server;
  }
  const std::string& Directory() const { return FServer.Directory(); }

 private:
  CatalogueServer() : FServer(Options()) {
    TCTLibContext* context = FindContext("default");
    if (!context) {
      context = new TCTLibContext(nullptr);  // lives to the end of the process
      context->SetName("default");
    }
    context->SetIniFile(FServer.InterfacesFile());
  }
  static testsupport::EmbeddedServerOptions Options() {
    testsupport::EmbeddedServerOptions options;
    options.SaPassword = kSaPassword;
    options.Logins = {{"joe", "joe-Cat-8812"}};
    options.Databases = {"db1"};
    options.Sections = {{kServer, ""}};
    options.DirectoryPrefix = "ctlib-catalogue";
    return options;
  }
  testsupport::EmbeddedServer FServer;
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CatalogueServer::Instance();
    db = std::make_unique<TCTLibDatabase>(nullptr);
    db->SetName("cdb");
    db->SetServerName(kServer);
    db->SetUserName("sa");
    db->SetPassword(kSaPassword);
    db->SetLoginPrompt(false);
    db->SetDBName("db1");
    db->Connect();
    ASSERT_TRUE(db->Connected());
    static bool made = false;
    if (!made) {
      made = true;
      MakeObjects();
    }
  }
  void TearDown() override { db.reset(); }

  // Runs a batch whose results do not matter (set-up statements).
  void Run(const String& sql) {
    TCTLibQuery query(nullptr);
    query.SetDbName("cdb");
    query.SetSql(sql);
    ASSERT_EQ(query.Execute(), CS_SUCCEED) << sql;
    while (query.FetchNext()) {
    }
  }
  // Column 1 of every row of a batch, through a language command.
  std::vector<String> Column1(const String& sql) {
    TCTLibQuery query(nullptr);
    query.SetDbName("cdb");
    query.SetSql(sql);
    query.SetTrimResults(true);
    query.Execute();
    std::vector<String> values;
    while (query.FetchNext()) values.push_back(query.GetValue(1));
    return values;
  }

  std::unique_ptr<TCTLibDatabase> db;

 private:
  void MakeObjects() {
    Run("create table t1 (a int, b varchar(10) null, c char(4))\n"
        "create index ix_b on t1 (b)\n"
        "create unique index ix_a on t1 (a, c)\n"
        "create index ix_cb on t1 (c, b)\n"
        "create table t2 (id int identity, k int primary key, v varchar(20) null)\n"
        "create table t3 (x int)");
    Run("create view v1 as select a, b from t1 where a > 1");
    Run("create procedure p1 @a int as select a from t1 where a = @a");
    Run(LongProcedureText());
    Run("create trigger tr1 on t3 for insert as select 1");
    Run("create default d1 as 0");
    Run("create rule r1 as @x > 0");
    Run("exec sp_addtype utype1, 'varchar(20)'\n"
        "exec sp_addtype utype2, 'numeric(10,2)', 'null'\n"
        "exec sp_addgroup grp1\n"
        "exec sp_adduser joe, joe, grp1\n"
        "insert t1 values (1, 'one', 'x')\n"
        "insert t1 values (2, 'two', 'y')\n"
        "insert t1 values (3, null, 'z')");
  }
};

}  // namespace cattest
