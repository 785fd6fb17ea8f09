// The client-library benchmarks' server, connection and batch runner.
#include "ClientBench.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace bench {

// Turns a client-library return code into an exception, so a failed step of the fixture's setup
// stops it with the name of the call that failed.
void Check(CS_RETCODE rc, const char* what) {
  if (rc != CS_SUCCEED) throw std::runtime_error(std::string(what) + " failed");
}

// Reads results until ct_results stops returning CS_SUCCEED. The batch counts as failed when any
// statement reported CS_CMD_FAIL, or when the results ended with anything other than
// CS_END_RESULTS.
bool RunBatch(CS_COMMAND* cmd, const std::string& text) {
  Check(ct_command(cmd, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED), "ct_command");
  Check(ct_send(cmd), "ct_send");
  bool ok = true;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) ok = false;
    // A row result's rows must be read out before ct_results moves on. No column is bound, so
    // every row is dropped.
    if (type == CS_ROW_RESULT)
      while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      }
  }
  return ok && rc == CS_END_RESULTS;
}

// The server is opened only inside the inner block, so that object is gone before the client
// connects through the interfaces file. The client then logs in as sa with the password given at
// creation.
ClientFixture::ClientFixture() {
  const std::string data = Directory + "/server";
  const char* password = "Bench-only-pw-42";
  server::storage::Server::Create(data, password);
  {
    auto server = server::storage::Server::Open(data);
    DatabaseFile = data + "/" + server->CreateDatabase("bench").File;
  }
  const std::string ifile = Directory + "/sql.ini";
  // Maps the name BENCH, which ct_connect looks up below, to the storage library's line for the
  // data folder.
  std::ofstream(ifile) << "[BENCH]\n" << server::storage::EmbeddedQueryLine(data) << "\n";

  Check(cs_ctx_alloc(CS_VERSION_100, &Context), "cs_ctx_alloc");
  Check(ct_init(Context, CS_VERSION_100), "ct_init");
  // Must be set before ct_connect, so that BENCH is looked up in the file just written.
  Check(ct_config(Context, CS_SET, CS_IFILE, const_cast<char*>(ifile.c_str()), CS_NULLTERM, nullptr),
        "ct_config");
  Check(ct_con_alloc(Context, &Connection), "ct_con_alloc");
  Check(ct_diag(Connection, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), "ct_diag");
  Check(ct_con_props(Connection, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr),
        "ct_con_props");
  Check(ct_con_props(Connection, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM, nullptr),
        "ct_con_props");
  CS_BOOL on = CS_TRUE;
  Check(ct_con_props(Connection, CS_SET, CS_BULK_LOGIN, &on, CS_UNUSED, nullptr), "ct_con_props");
  Check(ct_connect(Connection, "BENCH", CS_NULLTERM), "ct_connect");
  Check(ct_cmd_alloc(Connection, &Command), "ct_cmd_alloc");
  // The fill runs in bench, so `use` comes first. The checkpoint then moves the write-ahead log
  // into the file that the SQLite peers read.
  if (!RunBatch(Command, "use bench\n" + FillScript())) throw std::runtime_error("filling the table failed");
  CheckpointFile(DatabaseFile);
}

// Frees in the reverse order of allocation. The folder member, and with it the server's files,
// goes after this body.
ClientFixture::~ClientFixture() {
  ct_cmd_drop(Command);
  ct_close(Connection, CS_FORCE_CLOSE);
  ct_con_drop(Connection);
  ct_exit(Context, CS_FORCE_EXIT);
  cs_ctx_drop(Context);
}

ClientFixture& SharedClient() {
  // Built on the first call only, and destroyed at the process's exit.
  static ClientFixture fixture;
  return fixture;
}

}  // namespace bench
