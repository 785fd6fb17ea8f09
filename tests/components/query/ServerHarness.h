// The embedded server of the component tests: the shared test server (login
// sa) with an interfaces file naming it PUBS, and the default TCTLibContext
// pointed at that file, made once per test process. Its functions run batches on a
// raw Client-Library connection so that a test can leave real server
// messages in its queue.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CTLibContext.h"
#include "EmbeddedServer.h"
#include "libct.h"

namespace cp {

inline constexpr const char* kSaPassword = "sa-Query-2291";
inline constexpr const char* kServer = "PUBS";

// The server, its interfaces file and the default context, for the life of
// the test process.
class ServerHarness {
 public:
  static ServerHarness& Instance() {
    static ServerHarness harness;
    return harness;
  }
  TCTLibContext& Context() { return *FContext; }
  const std::string& Directory() const { return FServer.Directory(); }

 private:
  ServerHarness() : FServer(Options()) {
    FContext = FindContext("default");
    if (!FContext) {
      FContext = new TCTLibContext(nullptr);  // lives to the end of the process
      FContext->SetName("default");
    }
    FContext->SetIniFile(FServer.InterfacesFile());
  }
  static testsupport::EmbeddedServerOptions Options() {
    testsupport::EmbeddedServerOptions options;
    options.SaPassword = kSaPassword;
    options.Sections = {{kServer, ""}};
    options.DirectoryPrefix = "ctlib-query";
    return options;
  }
  testsupport::EmbeddedServer FServer;
  TCTLibContext* FContext = nullptr;
};

// A raw connection with inline diagnostics, logged in as sa, its login
// messages cleared.
class RawConnection {
 public:
  RawConnection() {
    CS_CONTEXT* ctx = ServerHarness::Instance().Context().Handle();
    EXPECT_EQ(ct_con_alloc(ctx, &FConnection), CS_SUCCEED);
    EXPECT_EQ(ct_diag(FConnection, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    ct_con_props(FConnection, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr);
    ct_con_props(FConnection, CS_SET, CS_PASSWORD, const_cast<char*>(kSaPassword), CS_NULLTERM, nullptr);
    EXPECT_EQ(ct_connect(FConnection, kServer, CS_NULLTERM), CS_SUCCEED);
    Clear();
  }
  ~RawConnection() {
    ct_close(FConnection, CS_FORCE_CLOSE);
    ct_con_drop(FConnection);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  CS_CONNECTION* Handle() const { return FConnection; }

  // Runs the batch to its end, reading and dropping its rows; the server's
  // messages stay queued.
  void Run(const std::string& sql) {
    CS_COMMAND* cmd = nullptr;
    ASSERT_EQ(ct_cmd_alloc(FConnection, &cmd), CS_SUCCEED);
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, sql.c_str(), CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
      if (type == CS_ROW_RESULT)
        while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
        }
    }
    ct_cmd_drop(cmd);
  }
  CS_INT Count(CS_INT type) const {
    CS_INT n = -1;
    ct_diag(FConnection, CS_STATUS, type, CS_UNUSED, &n);
    return n;
  }
  void Clear() {
    ct_diag(FConnection, CS_CLEAR, CS_SERVERMSG_TYPE, CS_UNUSED, nullptr);
    ct_diag(FConnection, CS_CLEAR, CS_CLIENTMSG_TYPE, CS_UNUSED, nullptr);
  }

 private:
  CS_CONNECTION* FConnection = nullptr;
};

}  // namespace cp
