// A context fixture with an embedded server behind it: a fresh temporary
// directory holding a server (login `sa` and a second login `joe`), and an
// interfaces file that names it as PUBS, names a network server NETSRV and
// a section NOQUERY without a query line. The context's CS_IFILE points to
// that file. Helpers read the inline queues of a connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EmbeddedServer.h"
#include "OpenClientTestSupport.h"

namespace octest {

inline constexpr const char* kSaPassword = "sa-Secret-417";
inline constexpr const char* kJoePassword = "joe-Pa55-word";

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Server messages received by a context-level handler.
struct ServerRecorder {
  static std::vector<CS_SERVERMSG>& Messages() {
    static std::vector<CS_SERVERMSG> messages;
    return messages;
  }
  static CS_RETCODE Handler(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* msg) {
    Messages().push_back(*msg);
    return CS_SUCCEED;
  }
};

class ServerTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    ServerRecorder::Messages().clear();
    testsupport::EmbeddedServerOptions options;
    options.SaPassword = kSaPassword;
    options.Logins = {{"joe", kJoePassword}};
    options.Sections = {{"PUBS", ""},
                        {"NETSRV", "query=NLWNSCK,dbhost,5000"},
                        {"NOQUERY", "master=NLWNSCK,dbhost,5000"}};
    options.DirectoryPrefix = "openclient-test";
    embedded = std::make_unique<testsupport::EmbeddedServer>(std::move(options));
    data_dir = embedded->DataDirectory();
    ifile = embedded->InterfacesFile();
    ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, const_cast<char*>(ifile.c_str()),
                        CS_NULLTERM, nullptr),
              CS_SUCCEED);
  }
  void TearDown() override {
    for (CS_CONNECTION* c : connections) {
      CS_INT open = CS_FALSE;
      if (ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &open, CS_UNUSED, nullptr) == CS_SUCCEED &&
          open == CS_TRUE) {
        EXPECT_EQ(ct_close(c, CS_FORCE_CLOSE), CS_SUCCEED);
      }
      ct_con_drop(c);
    }
    ContextTest::TearDown();
  }

  // A new connection, dropped at the end of the test.
  CS_CONNECTION* Alloc(bool inline_diag = true) {
    CS_CONNECTION* c = nullptr;
    EXPECT_EQ(ct_con_alloc(ctx, &c), CS_SUCCEED);
    if (c) connections.push_back(c);
    if (c && inline_diag) {
      EXPECT_EQ(ct_diag(c, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    }
    return c;
  }

  static CS_RETCODE SetText(CS_CONNECTION* c, CS_INT property, const char* text) {
    return ct_con_props(c, CS_SET, property, const_cast<char*>(text), CS_NULLTERM, nullptr);
  }

  // Sets the login and connects to `server`.
  CS_RETCODE Login(CS_CONNECTION* c, const char* user, const char* password,
                   const char* server = "PUBS") {
    EXPECT_EQ(SetText(c, CS_USERNAME, user), CS_SUCCEED);
    EXPECT_EQ(SetText(c, CS_PASSWORD, password), CS_SUCCEED);
    return ct_connect(c, server, CS_NULLTERM);
  }

  static CS_INT Count(CS_CONNECTION* c, CS_INT type) {
    CS_INT n = -1;
    EXPECT_EQ(ct_diag(c, CS_STATUS, type, CS_UNUSED, &n), CS_SUCCEED);
    return n;
  }
  static std::vector<CS_SERVERMSG> ServerMessages(CS_CONNECTION* c) {
    std::vector<CS_SERVERMSG> out;
    const CS_INT n = Count(c, CS_SERVERMSG_TYPE);
    for (CS_INT i = 1; i <= n; ++i) {
      CS_SERVERMSG m{};
      EXPECT_EQ(ct_diag(c, CS_GET, CS_SERVERMSG_TYPE, i, &m), CS_SUCCEED);
      out.push_back(m);
    }
    return out;
  }
  static std::vector<CS_CLIENTMSG> ClientMessages(CS_CONNECTION* c) {
    std::vector<CS_CLIENTMSG> out;
    const CS_INT n = Count(c, CS_CLIENTMSG_TYPE);
    for (CS_INT i = 1; i <= n; ++i) {
      CS_CLIENTMSG m{};
      EXPECT_EQ(ct_diag(c, CS_GET, CS_CLIENTMSG_TYPE, i, &m), CS_SUCCEED);
      out.push_back(m);
    }
    return out;
  }

  // The temporary directory that holds the server and its file.
  const std::string& Directory() const { return embedded->Directory(); }

  std::unique_ptr<testsupport::EmbeddedServer> embedded;
  std::string data_dir;
  std::string ifile;
  std::vector<CS_CONNECTION*> connections;
};

}  // namespace octest
