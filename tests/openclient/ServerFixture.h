// A context fixture with an embedded server behind it: a fresh temporary
// directory holding a server (login `sa` and a second login `joe`), and an
// interfaces file that names it as PUBS, names a network server NETSRV and
// a section NOQUERY without a query line. The context's CS_IFILE points to
// that file. Helpers read the inline queues of a connection.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OpenClientTestSupport.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace octest {

inline constexpr const char* kSaPassword = "sa-Secret-417";
inline constexpr const char* kJoePassword = "joe-Pa55-word";

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "openclient-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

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
    ASSERT_FALSE(dir.Path().empty());
    data_dir = dir.Path() + "/pubs";
    server::storage::Server::Create(data_dir, kSaPassword);
    server::storage::Server::Open(data_dir)->AddLogin("joe", kJoePassword);
    ifile = dir.Path() + "/sql.ini";
    WriteWholeFile(ifile, "[PUBS]\n" + server::storage::EmbeddedQueryLine(data_dir) +
                              "\n\n[NETSRV]\nquery=NLWNSCK,dbhost,5000\n\n"
                              "[NOQUERY]\nmaster=NLWNSCK,dbhost,5000\n");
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

  TempDirectory dir;
  std::string data_dir;
  std::string ifile;
  std::vector<CS_CONNECTION*> connections;
};

}  // namespace octest
