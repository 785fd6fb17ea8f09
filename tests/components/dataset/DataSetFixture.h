// A TCTDataSet on the embedded server as an application uses it: a small
// descendant that sets the statement text (the table dataset builds its own
// SELECT), a connection, a data source and a link that asks for a number of
// record buffers, and the monitor's stand-in that counts the library calls
// traced.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "CTClasses.h"
#include "CTDataSet.h"
#include "QueryFixture.h"

namespace cp {

// The dataset with its statement text and parameters reachable by tests.
class TSqlDataSet : public TCTDataSet {
 public:
  using TCTDataSet::TCTDataSet;
  ~TSqlDataSet() override { CloseForDestruction(); }
  void SetSql(const String& sql) { FSQL.SetText(sql); }
  void SetStatement(const String& text) { FStatementText = text; }
  TParams& NewParams() {
    FParams = std::make_unique<TParams>();
    return *FParams;
  }
  void DropParams() { FParams.reset(); }
  int Known() const { return FKnownCount; }
  // The record count as the open left it, before the framework's first read.
  int CountAtOpen = -1;
  // When set, the row cursor opens on this text instead of the one the
  // columns were described from (to make the row cursor's open fail).
  String RowCursorSql;
  int CurrentIndex() const { return FCurrentIndex; }
  using TCTDataSet::ExecuteCommand;

 protected:
  void InternalOpen() override {
    TCTDataSet::InternalOpen();
    CountAtOpen = FKnownCount;
  }
  void OpenResultCursor(const String& SortWord) override {
    if (!RowCursorSql.empty()) FSQL.SetText(RowCursorSql);
    TCTDataSet::OpenResultCursor(SortWord);
  }

 public:
  using TCTDataSet::FieldDataSize;
  using TCTDataSet::FieldOffset;
  using TCTDataSet::GetOldFieldText;
  using TCTDataSet::GetOldFieldValue;
};

// A link that asks the dataset for a number of buffers.
class TBufferLink : public TDataLink {};

class DataSetTest : public ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    owner = std::make_unique<TComponent>(nullptr);
    ds = new TSqlDataSet(owner.get());
    ds->SetName("ds");
    ds->SetDbName("qdb");
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(ds);
    link.SetDataSource(source.get());
  }
  void TearDown() override {
    link.SetDataSource(nullptr);
    source.reset();
    owner.reset();
    ConnectedTest::TearDown();
  }
  // A table t of n rows: k 1..n, name "name<k>".
  void MakeTable(const String& table, int n) {
    RawConnection().Run("drop table " + table);  // left by an earlier test of this process
    Run("create table " + table + " (k int not null, name varchar(20) null)");
    String batch;
    for (int i = 1; i <= n; ++i) batch += "insert " + table + " values (" + IntToStr(i) + ", 'name" + IntToStr(i) + "') ";
    if (n > 0) Run(batch);
  }
  std::vector<int> Keys() {
    std::vector<int> keys;
    for (ds->First(); !ds->Eof(); ds->Next()) keys.push_back(ds->FieldByName("k")->AsInteger());
    return keys;
  }
  int Count(const std::vector<String>& lines, const String& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }

  std::unique_ptr<TComponent> owner;
  TSqlDataSet* ds = nullptr;  // owned by owner
  std::unique_ptr<TDataSource> source;
  TBufferLink link;
};

}  // namespace cp
