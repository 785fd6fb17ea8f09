// A connection component logged in to the embedded server, a stand-in for
// the SQL monitor's window that keeps every line it is sent and its sender,
// and functions that read a query's rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "CTLibDatabase.h"
#include "CTLibMonitor.h"
#include "CTLibQuery.h"
#include "ServerHarness.h"
#include "WindowMessages.h"

namespace cp {

// The monitor's window, in this process: class "tf_main", caption
// "Kestrune"; every feed line it receives is kept.
class MonitorStandIn {
 public:
  MonitorStandIn() : FWindow(AllocateWindowHandle()) {
    RegisterTopLevelWindow(FWindow, MonitorWindowClass, MonitorWindowCaption,
                           [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                             if (msg != WM_COPYDATA) return 0;
                             auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
                             const char* text = static_cast<const char*>(data->lpData);
                             std::lock_guard lock(FLock);
                             FLines.emplace_back(text, data->cbData ? data->cbData - 1 : 0);
                             FSenders.push_back(reinterpret_cast<HWND>(wParam));
                             return 1;
                           });
  }
  ~MonitorStandIn() { UnregisterTopLevelWindow(FWindow); }
  std::vector<String> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  // The sender window of each line.
  std::vector<HWND> Senders() {
    std::lock_guard lock(FLock);
    return FSenders;
  }
  void Clear() {
    std::lock_guard lock(FLock);
    FLines.clear();
    FSenders.clear();
  }

 private:
  HWND FWindow;
  std::mutex FLock;
  std::vector<String> FLines;
  std::vector<HWND> FSenders;
};

// A connection named "qdb" on the embedded server, logged in as sa without
// the login dialog and without the "use" step.
class ConnectedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerHarness::Instance();
    db = std::make_unique<TCTLibDatabase>(nullptr);
    db->SetName("qdb");
    db->SetServerName(kServer);
    db->SetUserName("sa");
    db->SetPassword(kSaPassword);
    db->SetLoginPrompt(false);
    db->SetConProps(TConProps{cpConnect_Only});
    db->Connect();
    ASSERT_TRUE(db->Connected());
  }
  void TearDown() override { db.reset(); }

  // A query on qdb, owned by `owner`.
  std::unique_ptr<TCTLibQuery> NewQuery(const String& sql, TComponent* owner = nullptr) {
    auto query = std::make_unique<TCTLibQuery>(owner);
    query->SetDbName("qdb");
    query->SetSql(sql);
    return query;
  }
  // Runs a batch whose results do not matter (set-up statements).
  void Run(const String& sql) {
    auto query = NewQuery(sql);
    ASSERT_EQ(query->Execute(), CS_SUCCEED) << sql;
    while (query->FetchNext()) {
    }
  }
  // Every row still to come, each as its column texts.
  static std::vector<std::vector<String>> Rows(TCTLibQuery& query) {
    std::vector<std::vector<String>> rows;
    while (query.FetchNext()) {
      std::vector<String> row;
      for (int i = 1; i <= query.ColCount(); ++i) row.push_back(query.GetValue(i));
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<TCTLibDatabase> db;
};

}  // namespace cp
