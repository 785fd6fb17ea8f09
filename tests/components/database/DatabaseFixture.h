// A fixture for the connection component: for each test the shared test
// server in a fresh temporary directory (logins sa and joe, databases master
// and pubs2) and, under SYBASE, the interfaces file INI/SQL.INI that names it
// PUBS and ANYWHERE beside a network server and a section in another case.
// The functions below run statements on a connection's handle through the client library
// directly, and read the client library's debug trace of a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "CTLibContext.h"
#include "CTLibDatabase.h"
#include "DialogSeam.h"
#include "EmbeddedServer.h"
#include "MessageBoxSeam.h"
#include "OpenClientTesting.h"
#include "libct.h"

namespace dbtest {

inline constexpr const char* kSaPassword = "sa-Secret-417";
inline constexpr const char* kJoePassword = "joe-Pa55-word";

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

inline std::vector<String> Lines(const std::string& text) {
  std::vector<String> lines;
  std::istringstream in(text);
  for (String line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows of a batch run on `connection`, each value as text, and the last
// row count the batch reported. The queues are emptied afterwards.
struct BatchResult {
  std::vector<std::vector<String>> Rows;
  CS_INT RowCount = -1;
  bool Failed = false;
};

inline BatchResult RunBatch(CS_CONNECTION* connection, const String& sql) {
  BatchResult out;
  CS_COMMAND* cmd = nullptr;
  if (ct_cmd_alloc(connection, &cmd) != CS_SUCCEED) {
    out.Failed = true;
    return out;
  }
  ct_command(cmd, CS_LANG_CMD, sql.c_str(), CS_NULLTERM, CS_UNUSED);
  if (ct_send(cmd) != CS_SUCCEED) out.Failed = true;
  CS_INT type = 0;
  CS_RETCODE rc;
  while (!out.Failed && (rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) out.Failed = true;
    if (type == CS_CMD_DONE) ct_res_info(cmd, CS_ROW_COUNT, &out.RowCount, CS_UNUSED, nullptr);
    if (type != CS_ROW_RESULT) continue;
    CS_INT columns = 0;
    ct_res_info(cmd, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(2048));
    std::vector<CS_INT> lengths(columns);
    std::vector<CS_SMALLINT> indicators(columns);
    for (CS_INT i = 0; i < columns; ++i) {
      CS_DATAFMT fmt{};
      fmt.datatype = CS_CHAR_TYPE;
      fmt.format = CS_FMT_NULLTERM;
      fmt.maxlength = 2048;
      fmt.count = 1;
      ct_bind(cmd, i + 1, &fmt, buffers[i].data(), &lengths[i], &indicators[i]);
    }
    CS_INT read = 0;
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &read) == CS_SUCCEED) {
      std::vector<String> row;
      for (auto& b : buffers) row.emplace_back(b.data());
      out.Rows.push_back(row);
    }
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  ct_diag(connection, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr);
  return out;
}

// The client library's trace of every call on the connections of a context,
// written to a file of the test's directory while the object lives.
class LibraryTrace {
 public:
  LibraryTrace(CS_CONTEXT* context, std::string path) : FContext(context), FPath(std::move(path)) {
    ct_debug(FContext, nullptr, CS_SET_DBG_FILE, CS_UNUSED, FPath.c_str(), CS_NULLTERM);
    ct_debug(FContext, nullptr, CS_SET_FLAG, CS_DBG_API_LOGCALL, nullptr, CS_UNUSED);
    Clear();  // the trace starts after its own set-up
  }
  ~LibraryTrace() {
    ct_debug(FContext, nullptr, CS_CLEAR_FLAG, CS_DBG_API_LOGCALL, nullptr, CS_UNUSED);
    ct_debug(FContext, nullptr, CS_SET_DBG_FILE, CS_UNUSED, nullptr, CS_UNUSED);
  }
  const std::string& Path() const { return FPath; }
  std::string Text() const { return ReadWholeFile(FPath); }
  // Forgets what was traced so far.
  void Clear() const { WriteWholeFile(FPath, ""); }

  // The arguments of each traced call of `routine`, in order, without the
  // handles that open them: "ct_options(0x1, CS_SET, CS_OPT_NOCOUNT,
  // CS_TRUE, CS_UNUSED): CS_SUCCEED" gives "CS_SET, CS_OPT_NOCOUNT,
  // CS_TRUE, CS_UNUSED".
  std::vector<String> Calls(const String& routine) const {
    return Calls(std::vector<String>{routine}, false);
  }
  // The same for several routines, in the order of the trace, each call as
  // "routine: arguments" when `named`.
  std::vector<String> Calls(const std::vector<String>& routines, bool named = true) const {
    std::vector<String> calls;
    for (const String& line : Lines(Text())) {
      const auto open = line.find('(');
      const auto close = line.rfind("): ");
      if (open == String::npos || close == String::npos || close < open) continue;
      const String routine = line.substr(0, open);
      if (std::find(routines.begin(), routines.end(), routine) == routines.end()) continue;
      String arguments = line.substr(open + 1, close - open - 1);
      // Handles come first, as addresses or NULL.
      while (arguments.rfind("0x", 0) == 0 || arguments.rfind("NULL, ", 0) == 0) {
        const auto comma = arguments.find(", ");
        arguments = comma == String::npos ? String() : arguments.substr(comma + 2);
      }
      calls.push_back(named ? routine + ": " + arguments : arguments);
    }
    return calls;
  }

 private:
  CS_CONTEXT* FContext;
  std::string FPath;
};

// The connection's events in order. Held by the fixture, so that it outlives
// the connections whose handlers write to it.
struct EventLog {
  std::vector<String> Events;
  void Attach(TCTLibDatabase& db) {
    db.BeforeConnect = [this, &db](TObject* s) { Add("BeforeConnect", s, db); };
    db.AfterConnect = [this, &db](TObject* s) { Add("AfterConnect", s, db); };
    db.BeforeDisConnect = [this, &db](TObject* s) { Add("BeforeDisConnect", s, db); };
    db.AfterDisConnect = [this, &db](TObject* s) { Add("AfterDisConnect", s, db); };
  }
  void Add(const char* name, TObject* sender, TCTLibDatabase& db) {
    Events.push_back(sender == &db ? name : String(name) + " (other sender)");
  }
};

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EmbeddedServerOptions options;
    options.SaPassword = kSaPassword;
    options.Logins = {{"joe", kJoePassword}};
    options.Databases = {"pubs2"};
    // An empty section is the embedded server's own query line.
    options.Sections = {{"PUBS", ""},
                        {"NETSRV", "query=NLWNSCK,dbhost,5000"},
                        {"pubs", "query=NLWNSCK,h,1"},
                        {"ANYWHERE", ""}};
    options.InterfacesName = "INI/SQL.INI";
    options.SetSybase = true;
    options.DirectoryPrefix = "ctlib-database";
    FServer.emplace(std::move(options));
    DataDir = FServer->DataDirectory();
  }

  void TearDown() override {
    oc_fail_reset();
    FForm.reset();
    FServer.reset();  // SYBASE as it was, the directory removed
  }

  // A connection owned by the test's form, named `name`, set to log in as
  // sa to PUBS without the dialog.
  TCTLibDatabase* NewDb(const String& name = "db") {
    auto* db = new TCTLibDatabase(Form());
    if (!name.empty()) db->SetName(name);
    db->SetLoginPrompt(false);
    db->SetServerName("PUBS");
    db->SetUserName("sa");
    db->SetPassword(kSaPassword);
    return db;
  }

  TComponent* Form() {
    if (!FForm) FForm = std::make_unique<TComponent>(nullptr);
    return FForm.get();
  }
  void FreeForm() { FForm.reset(); }

  static CS_CONTEXT* DefaultContext() { return FindContextHandle("default"); }

  std::string TracePath() const { return Dir() + "/ct.trace"; }
  const std::string& Dir() const { return FServer->Directory(); }

  static bool LoginOpen(CS_CONNECTION* connection) {
    CS_INT open = CS_FALSE;
    return ct_con_props(connection, CS_GET, CS_LOGIN_STATUS, &open, CS_UNUSED, nullptr) ==
               CS_SUCCEED &&
           open == CS_TRUE;
  }

  std::string DataDir;
  EventLog Log;
  TMessageBoxRecorder Boxes;
  TDialogRecorder Dialogs;

 private:
  std::optional<testsupport::EmbeddedServer> FServer;
  std::unique_ptr<TComponent> FForm;
};

}  // namespace dbtest
