// A TCTTable on the embedded server as an application uses it: a
// connection whose current database is master, a data source, a second
// connection that changes rows behind the dataset's back, and readers of
// what the server holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CTTable.h"
#include "FailureText.h"
#include "QueryFixture.h"

namespace cp {

inline const char* const SqlServer = "Sybase SQL Server";
inline const char* const SqlAnywhere = "SQLAnywhere";

class TableTest : public ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    db->SetDBName("master");
    owner = std::make_unique<TComponent>(nullptr);
    table = new TCTTable(owner.get());
    table->SetName("tbl");
    table->SetDbName("qdb");
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(table);
  }
  void TearDown() override {
    source.reset();
    owner.reset();
    ConnectedTest::TearDown();
  }
  void UseDialect(const char* rdbms) { db->SetRdbms(rdbms); }
  // Drops a table an earlier test of this process left, then runs the batch.
  void Remake(const String& name, const String& batch) {
    RawConnection().Run("if object_id('" + name + "') is not null drop table [" + name + "]");
    Run(batch);
  }
  // The rows the server holds for the query, each as its column texts, as
  // another connection sees them.
  std::vector<std::vector<String>> ServerRows(const String& sql) {
    auto query = NewQuery(sql);
    EXPECT_EQ(query->Execute(), CS_SUCCEED) << sql;
    return Rows(*query);
  }
  // A column of the dataset's rows, from the first to the last.
  std::vector<String> Column(const String& field) {
    std::vector<String> values;
    for (table->First(); !table->Eof(); table->Next()) values.push_back(table->FieldByName(field)->AsString());
    return values;
  }
  // Moves to the record whose field has the text.
  void Locate(const String& field, const String& text) {
    for (table->First(); !table->Eof(); table->Next())
      if (table->FieldByName(field)->AsString() == text) return;
    ADD_FAILURE() << "no record with " << field << " = " << text;
  }

  std::unique_ptr<TComponent> owner;
  TCTTable* table = nullptr;  // owned by owner
  std::unique_ptr<TDataSource> source;
};

}  // namespace cp
