// Connections against an embedded server: login and its messages, every
// kind of login failure through ct_diag and through handlers, the login
// properties, the context's connection limit, close and drop, inline
// diagnostics and the options a connection keeps.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CtConnectionInt.h"
#include "ServerFixture.h"
#include "storage/Storage.h"

namespace {

using octest::kJoePassword;
using octest::kSaPassword;
using octest::ServerRecorder;
using octest::ServerTest;

// Builds the string from text and textlen rather than from a terminator, so comparisons see
// exactly the bytes the message reports.
std::string Text(const CS_SERVERMSG& m) { return std::string(m.text, m.textlen); }
std::string Text(const CS_CLIENTMSG& m) { return std::string(m.msgstring, m.msgstringlen); }

// A good sa login queues only the database-change server message (number 5701, severity 10) and no
// client message. The streamed note below ties Alloc()'s default to inline mode, which keeps these
// messages on the connection instead of the context's record.
TEST_F(ServerTest, LoginQueuesOnlyTheDatabaseChange) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto messages = ServerMessages(c);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msgnumber, 5701);
  EXPECT_EQ(messages[0].severity, 10);
  EXPECT_EQ(Text(messages[0]), "Changed database context to 'master'.");
  EXPECT_STREQ(messages[0].svrname, "PUBS");
  EXPECT_EQ(messages[0].svrnlen, 4);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 0);
  EXPECT_TRUE(CtMessages().empty()) << "inline mode keeps messages from the context";
  CS_INT status = CS_FALSE;
  // status starts as CS_FALSE, so a CS_GET that wrote nothing would fail the check that follows.
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &status, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(status, CS_TRUE);
}

// The server is named in lower case here, yet the message still carries "PUBS". The lookup
// therefore ignores case, and the reported name is the configured one.
TEST_F(ServerTest, ServerNameIsMatchedWithoutRegardToCase) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "joe", kJoePassword, "pubs"), CS_SUCCEED);
  EXPECT_STREQ(ServerMessages(c).at(0).svrname, "PUBS");
}

// One row per parametrised failure. name becomes the test-name suffix. server_message says whether
// the single "Login failed." server message at severity 14 is expected. client_words is a
// substring that the one client message must contain.
struct LoginFailure {
  const char* name;
  const char* user;
  const char* password;
  const char* server;
  bool server_message;       // 4002 queued
  const char* client_words;  // in the client message's text
};

class LoginFailures : public ServerTest,
                      public ::testing::WithParamInterface<LoginFailure> {};

// Every row must fail the login, queue either one 4002 server message or none, and queue exactly
// one client message with its words. The sa password must not appear in that text, and the login
// status must read false afterwards.
TEST_P(LoginFailures, FailWithTheirMessage) {
  const LoginFailure& f = GetParam();
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, f.user, f.password, f.server), CS_FAIL);
  auto server = ServerMessages(c);
  if (f.server_message) {
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].msgnumber, 4002);
    EXPECT_EQ(server[0].severity, 14);
    EXPECT_EQ(Text(server[0]), "Login failed.");
    EXPECT_STREQ(server[0].svrname, "PUBS");
  } else {
    EXPECT_TRUE(server.empty());
  }
  auto client = ClientMessages(c);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_NE(Text(client[0]).find(f.client_words), std::string::npos) << Text(client[0]);
  // Several rows log in with kSaPassword, so this check shows that the password supplied at login
  // is never echoed into the client message.
  EXPECT_EQ(Text(client[0]).find(kSaPassword), std::string::npos);
  // Starts at CS_TRUE so that only a real CS_FALSE written by the call passes.
  CS_INT status = CS_TRUE;
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &status, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(status, CS_FALSE);
}

// The first three rows reach the server and are turned away there, which is why they expect the
// server message. The last three fail before any server answers, so only a client message is
// queued. The name generator makes tests read like
// Cases/LoginFailures.FailWithTheirMessage/WrongPassword.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFailures,
    ::testing::Values(
        LoginFailure{"WrongPassword", "sa", "not-the-password", "PUBS", true, "connect"},
        LoginFailure{"UnknownLogin", "nobody", kSaPassword, "PUBS", true, "connect"},
        LoginFailure{"OtherLoginsPassword", "joe", kSaPassword, "PUBS", true, "connect"},
        LoginFailure{"UnknownServer", "sa", kSaPassword, "NOSUCH", false, "not found"},
        LoginFailure{"NetworkServer", "sa", kSaPassword, "NETSRV", false, "network server"},
        LoginFailure{"NoQueryLine", "sa", kSaPassword, "NOQUERY", false, "query line"}),
    [](const auto& info) { return std::string(info.param.name); });

// A data directory another user could change fails the login with the
// reason; put right, the same login succeeds.
TEST_F(ServerTest, AnUntrustedDataDirectoryFailsTheLogin) {
  // Making the fixture's data directory writable by everyone (0777) is enough to fail the login.
  // Restoring 0700 further down lets a new login succeed, so the check runs again at that later
  // login.
  ASSERT_EQ(::chmod(data_dir.c_str(), 0777), 0);
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_FAIL);
  auto client = ClientMessages(c);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_NE(Text(client[0]).find("can be written by other users"), std::string::npos) << Text(client[0]);
  ASSERT_EQ(::chmod(data_dir.c_str(), 0700), 0);
  // The retry uses a second connection, so its outcome is judged apart from the first connection's
  // queued refusal.
  CS_CONNECTION* again = Alloc();
  EXPECT_EQ(Login(again, "sa", kSaPassword), CS_SUCCEED);
}

TEST_F(ServerTest, MissingInterfacesFileFailsTheLogin) {
  // The path lies under a directory that does not exist, so the interfaces file cannot be opened
  // at connect time. ct_config itself still accepts the setting.
  const std::string missing = Directory() + "/none/sql.ini";
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, const_cast<char*>(missing.c_str()), CS_NULLTERM,
                      nullptr),
            CS_SUCCEED);
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_FAIL);
  auto client = ClientMessages(c);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_NE(Text(client[0]).find("could not be opened"), std::string::npos);
  // CS_SEVERITY takes the severity part of the client message number; a missing interfaces file is
  // reported as a configuration failure.
  EXPECT_EQ(CS_SEVERITY(client[0].msgnumber), CS_SV_CONFIG_FAIL);
}

// A context that has no CS_IFILE set looks for SYBASE + "\INI\SQL.INI". Copying the fixture's
// interfaces file there and pointing SYBASE at the test directory lets the default lookup find
// PUBS.
TEST_F(ServerTest, DefaultInterfacesFileFollowsSybase) {
  octest::EnvGuard env;
  // SYBASE + "\INI\SQL.INI", the backslashes read as separators.
  std::filesystem::create_directories(Directory() + "/INI");
  std::filesystem::copy_file(ifile, Directory() + "/INI/SQL.INI");
  env.Set("SYBASE", Directory().c_str());
  // A separate context is allocated and initialised so that the default lookup runs apart from the
  // fixture's ctx. It is torn down in reverse: close, drop the connection, exit, drop the context.
  // Each step is expected to succeed.
  CS_CONTEXT* fresh = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &fresh), CS_SUCCEED);
  ASSERT_EQ(ct_init(fresh, CS_VERSION_100), CS_SUCCEED);
  CS_CONNECTION* c = nullptr;
  ASSERT_EQ(ct_con_alloc(fresh, &c), CS_SUCCEED);
  ASSERT_EQ(SetText(c, CS_USERNAME, "sa"), CS_SUCCEED);
  ASSERT_EQ(SetText(c, CS_PASSWORD, kSaPassword), CS_SUCCEED);
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_SUCCEED);
  EXPECT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(ct_con_drop(c), CS_SUCCEED);
  EXPECT_EQ(ct_exit(fresh, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(fresh), CS_SUCCEED);
}

// A null server name takes its value from DSQUERY. Once DSQUERY is removed, an empty name falls
// back to "SYBASE", and the client message shows that this name is not found.
TEST_F(ServerTest, WithoutANameDsqueryNamesTheServer) {
  octest::EnvGuard env;
  env.Set("DSQUERY", "PUBS");
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, "sa", kSaPassword, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  env.Set("DSQUERY", nullptr);
  // The connection was closed just above, so this attempt can fail only on the server name, not
  // because it is already open.
  EXPECT_EQ(ct_connect(c, "", CS_NULLTERM), CS_FAIL);
  auto client = ClientMessages(c);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_NE(Text(client[0]).find("'SYBASE' not found"), std::string::npos) << Text(client[0]);
}

// Here a context server-message handler is installed and the connection comes from Alloc(false).
// The 4002 then goes to ServerRecorder, and the client message reaches the context's client
// handler, recorded in CtMessages together with its connection pointer.
TEST_F(ServerTest, WithoutInlineModeMessagesReachTheHandlers) {
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ServerRecorder::Handler)),
            CS_SUCCEED);
  CS_CONNECTION* c = Alloc(false);
  EXPECT_EQ(Login(c, "sa", "wrong"), CS_FAIL);
  ASSERT_EQ(ServerRecorder::Messages().size(), 1u);
  EXPECT_EQ(ServerRecorder::Messages()[0].msgnumber, 4002);
  ASSERT_EQ(CtMessages().size(), 1u);
  EXPECT_EQ(CtMessages()[0].connection, c);
  // ct_diag without CS_INIT is out of order, reported to the handler.
  CS_INT n = 0;
  // The out-of-order refusal is itself a client message, so CtMessages grows from one to two.
  EXPECT_EQ(ct_diag(c, CS_STATUS, CS_SERVERMSG_TYPE, CS_UNUSED, &n), CS_FAIL);
  EXPECT_EQ(CtMessages().size(), 2u);
  // Clearing the recorder leaves only the second login's messages to count, which is the single
  // 5701.
  ServerRecorder::Messages().clear();
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(ServerRecorder::Messages().size(), 1u);
  EXPECT_EQ(ServerRecorder::Messages()[0].msgnumber, 5701);
}

// A function-local static, because the handler is a plain function with no place for user data.
// Tests clear it before use, since it lives across tests.
std::vector<int>& ConnectionHandlerCalls() {
  static std::vector<int> calls;
  return calls;
}
// Records only the message number and returns CS_SUCCEED to the library.
CS_RETCODE ConnectionServerHandler(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* m) {
  ConnectionHandlerCalls().push_back(m->msgnumber);
  return CS_SUCCEED;
}

// With a context handler and a connection handler both installed, the 4002 from the failed login
// reaches only the connection's handler, and the context recorder stays empty: the connection's
// handler takes precedence.
TEST_F(ServerTest, ConnectionHandlerComesBeforeTheContexts) {
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ServerRecorder::Handler)),
            CS_SUCCEED);
  ConnectionHandlerCalls().clear();
  CS_CONNECTION* c = Alloc(false);
  ASSERT_EQ(ct_callback(nullptr, c, CS_SET, CS_SERVERMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ConnectionServerHandler)),
            CS_SUCCEED);
  CS_SERVERMSG_FUNC read = nullptr;
  // CS_GET writes back the installed function pointer, which must equal the one just set.
  ASSERT_EQ(ct_callback(nullptr, c, CS_GET, CS_SERVERMSG_CB, &read), CS_SUCCEED);
  EXPECT_EQ(read, &ConnectionServerHandler);
  EXPECT_EQ(Login(c, "sa", "wrong"), CS_FAIL);
  EXPECT_EQ(ConnectionHandlerCalls(), std::vector<int>{4002});
  EXPECT_TRUE(ServerRecorder::Messages().empty());
  // Once inline, handlers cannot be installed on the connection.
  ASSERT_EQ(ct_diag(c, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  // The refusal is queued inline, and Count shows one client message. The earlier login failure
  // came before CS_INIT and is not in the inline queue.
  EXPECT_EQ(ct_callback(nullptr, c, CS_SET, CS_CLIENTMSG_CB,
                        reinterpret_cast<CS_VOID*>(&octest::RecordCtMessage)),
            CS_FAIL);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 1);
}

// With the limit at 2, the third login is refused with a client message naming CS_MAX_CONNECT.
TEST_F(ServerTest, MaxConnectLimitsOpenConnections) {
  CS_INT limit = 2;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_CONNECTION* a = Alloc();
  CS_CONNECTION* b = Alloc();
  CS_CONNECTION* third = Alloc();
  ASSERT_EQ(Login(a, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(Login(b, "joe", kJoePassword), CS_SUCCEED);
  EXPECT_EQ(Login(third, "sa", kSaPassword), CS_FAIL);
  auto client = ClientMessages(third);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_NE(Text(client[0]).find("CS_MAX_CONNECT"), std::string::npos);
  // A limit below the open count is refused; a close frees a place.
  limit = 1;
  // Two connections are open, so a limit of 1 would sit below the open count and ct_config refuses
  // it.
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(ct_close(a, CS_UNUSED), CS_SUCCEED);
  // third keeps the user name and password set by its earlier Login, so a bare ct_connect is
  // enough once a's close frees a place.
  EXPECT_EQ(ct_connect(third, "PUBS", CS_NULLTERM), CS_SUCCEED);
  // Failed logins do not hold a place.
  EXPECT_EQ(ct_close(b, CS_UNUSED), CS_SUCCEED);
  // After b closes, only third is open. The three failed logins on a leave the count at 1, so a's
  // good login brings it to 2, exactly the limit. Had failed logins been counted, this login would
  // be refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Login(a, "sa", "wrong"), CS_FAIL);
  EXPECT_EQ(Login(a, "sa", kSaPassword), CS_SUCCEED);
}

TEST_F(ServerTest, CloseAndDropFollowTheirOrder) {
  CS_CONNECTION* c = nullptr;
  // Allocated directly rather than through Alloc, and then put into inline mode, so every refusal
  // below is queued on c.
  ASSERT_EQ(ct_con_alloc(ctx, &c), CS_SUCCEED);
  ASSERT_EQ(ct_diag(c, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_close(c, CS_UNUSED), CS_FAIL) << "not open";
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_FAIL) << "already open";
  EXPECT_EQ(ct_con_drop(c), CS_FAIL) << "still open";
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_FAIL) << "a connection is open";
  // 12345 is not a close option the library accepts, so even an open connection is not closed by
  // it.
  EXPECT_EQ(ct_close(c, 12345), CS_FAIL);
  // A forced close succeeds where the plain drop and exit above were refused, and it leaves the
  // login status false.
  EXPECT_EQ(ct_close(c, CS_FORCE_CLOSE), CS_SUCCEED);
  CS_INT status = CS_TRUE;
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &status, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(status, CS_FALSE);
  // A closed connection logs in again.
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_SUCCEED);
  EXPECT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  // A command allocated on the closed connection goes with it. Dropping the connection succeeds
  // once; a second drop, dropping the command and reading a property through the dropped handle
  // all fail.
  CS_COMMAND* cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(c, &cmd), CS_SUCCEED);
  EXPECT_EQ(ct_con_drop(c), CS_SUCCEED);
  EXPECT_EQ(ct_con_drop(c), CS_FAIL) << "dropped twice";
  EXPECT_EQ(ct_cmd_drop(cmd), CS_FAIL) << "the command went with its connection";
  EXPECT_EQ(ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &status, CS_UNUSED, nullptr), CS_FAIL);
}

// CS_FORCE_EXIT closes the open connection, leaving its status false, and further connects fail
// until ct_init runs again.
TEST_F(ServerTest, ForcedExitClosesOpenConnections) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(ct_exit(ctx, CS_FORCE_EXIT), CS_SUCCEED);
  CS_INT status = CS_TRUE;
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_LOGIN_STATUS, &status, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(status, CS_FALSE);
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_FAIL) << "Client-Library has exited";
  // Re-initialising is needed because the fixture ends with its own ct_exit, which needs an
  // initialised library.
  ASSERT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);  // for the fixture's own exit
}

TEST_F(ServerTest, CommandsNeedALiveConnection) {
  CS_CONNECTION* c = Alloc();
  CS_COMMAND* cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(c, &cmd), CS_SUCCEED);
  EXPECT_NE(cmd, nullptr);
  // A null out-parameter is refused even on a good connection.
  EXPECT_EQ(ct_cmd_alloc(c, nullptr), CS_FAIL);
  EXPECT_EQ(ct_cmd_drop(cmd), CS_SUCCEED);
  EXPECT_EQ(ct_cmd_drop(cmd), CS_FAIL);
  // other starts as a non-null pointer so the next check shows that a failed allocation writes
  // nullptr into the out-parameter.
  CS_COMMAND* other = reinterpret_cast<CS_COMMAND*>(0x1);
  EXPECT_EQ(ct_cmd_alloc(nullptr, &other), CS_FAIL);
  EXPECT_EQ(other, nullptr);
}

// ---- Properties ----------------------------------------------------------

struct BoolProperty {
  CS_INT id;
  // When true, the property is refused once the connection is open and keeps its pre-login value.
  bool login;  // fixed once connected
};

class BooleanProperties : public ServerTest,
                          public ::testing::WithParamInterface<BoolProperty> {};

// Each boolean property reads CS_FALSE with an outlen of sizeof(CS_INT) before login, takes
// CS_TRUE and refuses other values such as 7, and reads back CS_TRUE. After login, login-fixed
// properties refuse change. The others can still be set, and CS_CLEAR returns them to CS_FALSE.
TEST_P(BooleanProperties, DefaultFalseSetAndReadBack) {
  const BoolProperty p = GetParam();
  CS_CONNECTION* c = Alloc();
  // value starts at 99 so a GET that wrote nothing is caught by the CS_FALSE check.
  CS_INT value = 99, outlen = 0;
  ASSERT_EQ(ct_con_props(c, CS_GET, p.id, &value, CS_UNUSED, &outlen), CS_SUCCEED);
  EXPECT_EQ(value, CS_FALSE);
  EXPECT_EQ(outlen, static_cast<CS_INT>(sizeof(CS_INT)));
  value = CS_TRUE;
  ASSERT_EQ(ct_con_props(c, CS_SET, p.id, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  value = 7;
  EXPECT_EQ(ct_con_props(c, CS_SET, p.id, &value, CS_UNUSED, nullptr), CS_FAIL);
  ASSERT_EQ(ct_con_props(c, CS_GET, p.id, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, CS_TRUE);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  value = CS_FALSE;
  EXPECT_EQ(ct_con_props(c, CS_SET, p.id, &value, CS_UNUSED, nullptr),
            p.login ? CS_FAIL : CS_SUCCEED);
  ASSERT_EQ(ct_con_props(c, CS_GET, p.id, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, p.login ? CS_TRUE : CS_FALSE);
  if (!p.login) {
    // Assigns CS_TRUE and passes its address in one expression, so the CLEAR that follows has a
    // set value to undo.
    ASSERT_EQ(ct_con_props(c, CS_SET, p.id, &(value = CS_TRUE), CS_UNUSED, nullptr), CS_SUCCEED);
    ASSERT_EQ(ct_con_props(c, CS_CLEAR, p.id, nullptr, CS_UNUSED, nullptr), CS_SUCCEED);
    ASSERT_EQ(ct_con_props(c, CS_GET, p.id, &value, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(value, CS_FALSE);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BooleanProperties,
                         ::testing::Values(BoolProperty{CS_ASYNC_NOTIFS, false},
                                           BoolProperty{CS_BULK_LOGIN, true},
                                           BoolProperty{CS_DIAG_TIMEOUT, false},
                                           BoolProperty{CS_EXTRA_INF, false},
                                           BoolProperty{CS_HIDDEN_KEYS, false},
                                           BoolProperty{CS_SEC_ENCRYPTION, true},
                                           BoolProperty{CS_SEC_NEGOTIATE, true}));

// One text property case. buflen is the length passed on set: CS_NULLTERM, a prefix length (3 of
// "joeblow" stores "joe") or the whole 1025-byte buffer, where the stored text ends at the first
// terminator. stored is what GET must return.
struct TextProperty {
  CS_INT id;
  const char* value;
  CS_INT buflen;      // of the set
  const char* stored; // as read back
};

class TextProperties : public ServerTest,
                       public ::testing::WithParamInterface<TextProperty> {};

TEST_P(TextProperties, SetWithLengthsAndReadBack) {
  const TextProperty p = GetParam();
  CS_CONNECTION* c = Alloc();
  // The buffer is zero-filled and 1025 bytes long, so the row with buflen 1025 reads inside it.
  // strncpy copies at most 1024 bytes, so the last byte stays zero.
  char buffer[1025] = {};
  std::strncpy(buffer, p.value, sizeof buffer - 1);
  ASSERT_EQ(ct_con_props(c, CS_SET, p.id, buffer, p.buflen, nullptr), CS_SUCCEED);
  char read[1025];
  CS_INT outlen = 0;
  ASSERT_EQ(ct_con_props(c, CS_GET, p.id, read, sizeof read, &outlen), CS_SUCCEED);
  EXPECT_STREQ(read, p.stored);
  // For "Quorrin" the length is 7, and GET reports outlen 7 without the terminator. A 7-byte
  // buffer is then one short, so the call fails, sets outlen to 8 and queues exactly one client
  // message.
  const CS_INT length = static_cast<CS_INT>(std::strlen(p.stored));
  EXPECT_EQ(outlen, length);
  // A buffer one byte short of the terminator fails and tells the size.
  EXPECT_EQ(ct_con_props(c, CS_GET, p.id, read, length, &outlen), CS_FAIL);
  EXPECT_EQ(outlen, length + 1);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextProperties,
    ::testing::Values(TextProperty{CS_USERNAME, "sa", CS_NULLTERM, "sa"},
                      TextProperty{CS_USERNAME, "joeblow", 3, "joe"},
                      TextProperty{CS_APPNAME, "Quorrin", CS_NULLTERM, "Quorrin"},
                      TextProperty{CS_APPNAME, "Quorrin", 1025, "Quorrin"},
                      TextProperty{CS_HOSTNAME, "workstation7", CS_NULLTERM, "workstation7"}));

// Before anything is set, the host name equals gethostname's answer. A value set before login
// survives the login, and once connected the property can no longer be changed.
TEST_F(ServerTest, HostNameDefaultsToThisHost) {
  CS_CONNECTION* c = Alloc();
  char host[256] = {};
  // Passing one less than the buffer size keeps the zeroed last byte as a terminator even if the
  // name is truncated.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  char read[1025];
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_HOSTNAME, read, sizeof read, nullptr), CS_SUCCEED);
  EXPECT_STREQ(read, host);
  ASSERT_EQ(SetText(c, CS_HOSTNAME, "client-pc"), CS_SUCCEED);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_HOSTNAME, read, sizeof read, nullptr), CS_SUCCEED);
  EXPECT_STREQ(read, "client-pc");
  EXPECT_EQ(SetText(c, CS_HOSTNAME, "other"), CS_FAIL) << "fixed while connected";
}

// The password can be set but not read back, and no queued client message quotes it.
TEST_F(ServerTest, PasswordIsWriteOnly) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(SetText(c, CS_PASSWORD, kSaPassword), CS_SUCCEED);
  // Zero-filled so that read is a valid string whether or not the refused GET wrote into it.
  char read[1025] = {};
  EXPECT_EQ(ct_con_props(c, CS_GET, CS_PASSWORD, read, sizeof read, nullptr), CS_FAIL);
  EXPECT_EQ(std::string(read).find(kSaPassword), std::string::npos);
  for (const auto& m : ClientMessages(c))
    EXPECT_EQ(Text(m).find(kSaPassword), std::string::npos);
}

// The default packet size is 512. Before login, 100 is accepted and 0 refused. After login the
// size reads 512 again, and 4096 is refused while connected.
TEST_F(ServerTest, PacketSizeIsSettledAtLogin) {
  CS_CONNECTION* c = Alloc();
  CS_INT size = 0;
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(size, 512);
  size = 100;
  ASSERT_EQ(ct_con_props(c, CS_SET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr), CS_SUCCEED);
  size = 0;
  EXPECT_EQ(ct_con_props(c, CS_SET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr), CS_FAIL);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(ct_con_props(c, CS_GET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(size, 512) << "raised to the smallest packet";
  size = 4096;
  EXPECT_EQ(ct_con_props(c, CS_SET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr), CS_FAIL);
}

// Each refused call is preceded by CS_CLEAR of every type, so exactly one client message per
// refusal can be counted.
TEST_F(ServerTest, PropertyRefusals) {
  CS_CONNECTION* c = Alloc();
  CS_INT value = CS_TRUE;
  struct Case {
    CS_INT action, property;
    void* buffer;
  } cases[] = {
      {CS_SET, CS_LOGIN_STATUS, &value},  // read only
      {CS_SET, 424242, &value},           // unknown property
      {999, CS_USERNAME, &value},         // unknown action
      {CS_SET, CS_BULK_LOGIN, nullptr},   // no buffer
      {CS_GET, CS_HOSTNAME, nullptr},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(ct_diag(c, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(ct_con_props(c, k.action, k.property, k.buffer, CS_UNUSED, nullptr), CS_FAIL)
        << k.property;
    EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 1) << k.property;
  }
  // A 300-character application name is refused. The connection then has no user name, so
  // connecting fails too.
  const std::string long_name(300, 'x');
  EXPECT_EQ(SetText(c, CS_APPNAME, long_name.c_str()), CS_FAIL);
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_FAIL) << "no user name";
}

// ---- Inline diagnostics --------------------------------------------------

TEST_F(ServerTest, DiagKeepsArrivalOrderPerTypeUntilCleared) {
  // The failed login queues 4002 and one client message, and the good login adds 5701: two server
  // messages and three messages in all, kept in arrival order.
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, "sa", "wrong-1"), CS_FAIL);
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto server = ServerMessages(c);
  ASSERT_EQ(server.size(), 2u);
  EXPECT_EQ(server[0].msgnumber, 4002);
  EXPECT_EQ(server[1].msgnumber, 5701);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 1);
  EXPECT_EQ(Count(c, CS_ALLMSG_TYPE), 3);
  CS_SERVERMSG m{};
  // Only two server messages exist, so index 3 gives CS_NOMSG. Index 0 is refused (indices start
  // at 1), CS_ALLMSG_TYPE cannot be fetched, and a null buffer is refused.
  EXPECT_EQ(ct_diag(c, CS_GET, CS_SERVERMSG_TYPE, 3, &m), CS_NOMSG);
  EXPECT_EQ(ct_diag(c, CS_GET, CS_SERVERMSG_TYPE, 0, &m), CS_FAIL);
  EXPECT_EQ(ct_diag(c, CS_GET, CS_ALLMSG_TYPE, 1, &m), CS_FAIL);
  EXPECT_EQ(ct_diag(c, CS_GET, CS_SERVERMSG_TYPE, 1, nullptr), CS_FAIL);
  // Each of the four refusals above queued one client message but CS_NOMSG.
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 4);
  // CS_CLEAR of one type removes only that type; the two server messages stay until cleared in
  // turn.
  ASSERT_EQ(ct_diag(c, CS_CLEAR, CS_CLIENTMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 0);
  EXPECT_EQ(Count(c, CS_SERVERMSG_TYPE), 2);
  ASSERT_EQ(ct_diag(c, CS_CLEAR, CS_SERVERMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(Count(c, CS_ALLMSG_TYPE), 0);
}

// With a server-message limit of 1, the 4002 from the failed login is kept and the later 5701 is
// dropped.
TEST_F(ServerTest, DiagLimitsDropLaterMessages) {
  CS_CONNECTION* c = Alloc();
  CS_INT limit = 1;
  ASSERT_EQ(ct_diag(c, CS_MSGLIMIT, CS_SERVERMSG_TYPE, CS_UNUSED, &limit), CS_SUCCEED);
  EXPECT_EQ(Login(c, "sa", "wrong"), CS_FAIL);
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto server = ServerMessages(c);
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0].msgnumber, 4002) << "the first one stays";
  limit = 1;
  // The limit is set for all types before clearing, so the queue starts empty with room for just
  // one message.
  ASSERT_EQ(ct_diag(c, CS_MSGLIMIT, CS_ALLMSG_TYPE, CS_UNUSED, &limit), CS_SUCCEED);
  ASSERT_EQ(ct_diag(c, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_INT bad = -5;
  // Both a negative limit and the unknown close option 777 are refused, and each would queue a
  // client message, but the limit of 1 keeps only the first.
  EXPECT_EQ(ct_diag(c, CS_MSGLIMIT, CS_CLIENTMSG_TYPE, CS_UNUSED, &bad), CS_FAIL);
  EXPECT_EQ(ct_close(c, 777), CS_FAIL);
  EXPECT_EQ(Count(c, CS_ALLMSG_TYPE), 1) << "two refusals, one kept";
  // Lifting the limit with CS_NO_LIMIT lets the next refusal in, taking the count from 1 to 2.
  limit = CS_NO_LIMIT;
  ASSERT_EQ(ct_diag(c, CS_MSGLIMIT, CS_ALLMSG_TYPE, CS_UNUSED, &limit), CS_SUCCEED);
  EXPECT_EQ(ct_close(c, 777), CS_FAIL);
  EXPECT_EQ(Count(c, CS_ALLMSG_TYPE), 2);
}

TEST_F(ServerTest, DiagRefusesUnknownOperationsAndTypes) {
  CS_CONNECTION* c = Alloc();
  CS_INT n = 0;
  // Each refusal here queues a client message: an unknown operation, an unknown type and a null
  // buffer for CS_STATUS give three.
  EXPECT_EQ(ct_diag(c, 4242, CS_SERVERMSG_TYPE, CS_UNUSED, &n), CS_FAIL);
  EXPECT_EQ(ct_diag(c, CS_STATUS, 4242, CS_UNUSED, &n), CS_FAIL);
  EXPECT_EQ(ct_diag(c, CS_STATUS, CS_SERVERMSG_TYPE, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 3);
  // A null connection is refused outright; there is no connection on which a message could be
  // queued.
  EXPECT_EQ(ct_diag(nullptr, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_FAIL);
}

// ---- Options -------------------------------------------------------------

TEST_F(ServerTest, OptionsAreKeptPerConnection) {
  // Options are kept on each connection separately and only while it is open. Setting one on a
  // before login is refused.
  CS_CONNECTION* a = Alloc();
  CS_CONNECTION* b = Alloc();
  CS_INT value = CS_TRUE;
  EXPECT_EQ(ct_options(a, CS_SET, CS_OPT_NOCOUNT, &value, CS_UNUSED, nullptr), CS_FAIL)
      << "needs an open connection";
  ASSERT_EQ(Login(a, "sa", kSaPassword), CS_SUCCEED);
  ASSERT_EQ(Login(b, "sa", kSaPassword), CS_SUCCEED);
  struct Case {
    CS_INT option, initial, set;
  } cases[] = {
      {CS_OPT_NOCOUNT, CS_FALSE, CS_TRUE},     {CS_OPT_ANSINULL, CS_FALSE, CS_TRUE},
      {CS_OPT_QUOTED_IDENT, CS_FALSE, CS_TRUE}, {CS_OPT_FORMATONLY, CS_FALSE, CS_TRUE},
      {CS_OPT_TEXTSIZE, 32768, 65536},          {CS_OPT_ROWCOUNT, 0, 25},
      {CS_OPT_ISOLATION, CS_OPT_LEVEL1, CS_OPT_LEVEL3}, {CS_OPT_DATEFIRST, 7, 1},
  };
  // For each option: read the default (outlen sizeof(CS_INT)), set it, read it back, check that b
  // still has the default, then CS_CLEAR and check that a has the default again.
  for (const Case& k : cases) {
    CS_INT read = -1, outlen = 0;
    ASSERT_EQ(ct_options(a, CS_GET, k.option, &read, CS_UNUSED, &outlen), CS_SUCCEED);
    EXPECT_EQ(read, k.initial) << k.option;
    EXPECT_EQ(outlen, static_cast<CS_INT>(sizeof(CS_INT)));
    value = k.set;
    ASSERT_EQ(ct_options(a, CS_SET, k.option, &value, CS_UNUSED, nullptr), CS_SUCCEED);
    ASSERT_EQ(ct_options(a, CS_GET, k.option, &read, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(read, k.set) << k.option;
    ASSERT_EQ(ct_options(b, CS_GET, k.option, &read, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(read, k.initial) << "the other connection keeps its own";
    ASSERT_EQ(ct_options(a, CS_CLEAR, k.option, nullptr, CS_UNUSED, nullptr), CS_SUCCEED);
    ASSERT_EQ(ct_options(a, CS_GET, k.option, &read, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(read, k.initial) << k.option;
  }
  // NOCOUNT takes only true or false, so 2 is refused. A negative row count is refused, and 4711
  // is not an option the library accepts.
  value = 2;
  EXPECT_EQ(ct_options(a, CS_SET, CS_OPT_NOCOUNT, &value, CS_UNUSED, nullptr), CS_FAIL);
  value = -1;
  EXPECT_EQ(ct_options(a, CS_SET, CS_OPT_ROWCOUNT, &value, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(ct_options(a, CS_SET, 4711, &value, CS_UNUSED, nullptr), CS_FAIL);
  char table[] = "titles";
  // IDENTITYON takes a table name as text with CS_NULLTERM and is read back into a 32-byte buffer.
  ASSERT_EQ(ct_options(a, CS_SET, CS_OPT_IDENTITYON, table, CS_NULLTERM, nullptr), CS_SUCCEED);
  char read[32];
  CS_INT outlen = 0;
  ASSERT_EQ(ct_options(a, CS_GET, CS_OPT_IDENTITYON, read, sizeof read, &outlen), CS_SUCCEED);
  EXPECT_STREQ(read, "titles");
  // A new login starts from the defaults.
  value = CS_TRUE;
  // NOCOUNT is set to true just before the close, so reading CS_FALSE after reconnecting shows
  // that a new login resets options.
  ASSERT_EQ(ct_options(a, CS_SET, CS_OPT_NOCOUNT, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_close(a, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_connect(a, "PUBS", CS_NULLTERM), CS_SUCCEED);
  ASSERT_EQ(ct_options(a, CS_GET, CS_OPT_NOCOUNT, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, CS_FALSE);
}

// oc_fail_call arms a fault on a routine and returns nonzero when the build supports it. The loop
// skips the test if any of the three cannot be armed.
TEST_F(ServerTest, FaultPointsFailConnectionCalls) {
  CS_CONNECTION* c = Alloc();
  for (const char* routine : {"ct_con_props", "ct_connect", "ct_diag"}) {
    if (!oc_fail_call(routine, 1)) GTEST_SKIP() << "built without the test switch";
  }
  oc_fail_reset();
  // After the reset, ct_connect is armed for one call. The login fails without queuing any
  // message, and the next ct_connect succeeds, so the fault covers just that one call.
  ASSERT_EQ(oc_fail_call("ct_connect", 1), 1);
  EXPECT_EQ(Login(c, "sa", kSaPassword), CS_FAIL);
  EXPECT_EQ(Count(c, CS_ALLMSG_TYPE), 0) << "a fault has no message";
  EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_SUCCEED);
}

}  // namespace

// ---- What the command layer finds ----------------------------------------

namespace internals {

using octest::kSaPassword;
using octest::ServerTest;

// Reads exactly textlen bytes of the server message text, as the test below compares.
std::string Text(const CS_SERVERMSG& m) { return std::string(m.text, m.textlen); }

// CS_TIMEOUT on the context becomes the session's busy timeout: 7 seconds at login. A later change
// to 2 reaches the already open session. After close, the connection object stays readable and its
// session is null.
TEST_F(ServerTest, ContextTimeoutIsTheSessionsBusyTimeout) {
  CS_INT seconds = 7;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto connection = oc::AcquireConnection(c);
  ASSERT_TRUE(connection && connection->session);
  EXPECT_EQ(connection->session->BusyTimeout(), std::chrono::seconds(7));
  EXPECT_EQ(connection->session->CurrentDatabase(), "master");
  EXPECT_STREQ(connection->server_name.c_str(), "PUBS");
  // A change reaches the open connection at once.
  seconds = 2;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(connection->session->BusyTimeout(), std::chrono::seconds(2));
  ASSERT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(connection->session, nullptr);
}

TEST_F(ServerTest, NoTimeoutMeansNoLimit) {
  // With CS_TIMEOUT never set, the session carries Session::NoTimeLimit.
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto connection = oc::AcquireConnection(c);
  ASSERT_TRUE(connection && connection->session);
  EXPECT_EQ(connection->session->BusyTimeout(), server::storage::Session::NoTimeLimit);
}

TEST_F(ServerTest, QueuedServerMessagesKeepEveryField) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  // Cleared first so the queued message is the only server message read back.
  ASSERT_EQ(ct_diag(c, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
  auto connection = oc::AcquireConnection(c);
  // The fields go in this order: number, severity, state, line, text, procedure. The assertions
  // below read each one back, with proclen 7 for "sp_demo".
  oc::QueueServerMessage(connection, {208, 16, 1, 3, "titlez not found.", "sp_demo"});
  auto messages = ServerMessages(c);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msgnumber, 208);
  EXPECT_EQ(messages[0].severity, 16);
  EXPECT_EQ(messages[0].state, 1);
  EXPECT_EQ(messages[0].line, 3);
  EXPECT_EQ(Text(messages[0]), "titlez not found.");
  EXPECT_STREQ(messages[0].proc, "sp_demo");
  EXPECT_EQ(messages[0].proclen, 7);
  EXPECT_STREQ(messages[0].svrname, "PUBS");
  // A text longer than the record is cut, and still terminated.
  oc::QueueServerMessage(connection, {102, 15, 1, 1, std::string(5000, 'x'), ""});
  CS_SERVERMSG m{};
  ASSERT_EQ(ct_diag(c, CS_GET, CS_SERVERMSG_TYPE, 2, &m), CS_SUCCEED);
  EXPECT_EQ(m.textlen, CS_MAX_MSG - 1);
  EXPECT_EQ(m.text[CS_MAX_MSG - 1], '\0');
}

TEST_F(ServerTest, OptionValuesAreReadByTheCommandLayer) {
  CS_CONNECTION* c = Alloc();
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  auto connection = oc::AcquireConnection(c);
  // OptionValue gives the command layer the value that ct_options holds: the 32768 text size
  // default, then the row count of 10 just set.
  EXPECT_EQ(oc::OptionValue(connection, CS_OPT_TEXTSIZE).number, 32768);
  CS_INT rows = 10;
  ASSERT_EQ(ct_options(c, CS_SET, CS_OPT_ROWCOUNT, &rows, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(oc::OptionValue(connection, CS_OPT_ROWCOUNT).number, 10);
}

// One unresolvable server name together with the severity its client message must carry.
struct DirectoryFailure {
  const char* server;
  CS_INT severity;
};

// Using Alloc(false) sends messages to the context's client handler. Each of the three
// unresolvable names must produce exactly one message carrying both c and ctx,
// configuration-failure severity and layer 4.
TEST_F(ServerTest, DirectoryFailuresReachTheContextHandlerWithTheConnection) {
  const DirectoryFailure cases[] = {{"NOSUCH", CS_SV_CONFIG_FAIL},
                                    {"NETSRV", CS_SV_CONFIG_FAIL},
                                    {"NOQUERY", CS_SV_CONFIG_FAIL}};
  CS_CONNECTION* c = Alloc(false);
  for (const DirectoryFailure& f : cases) {
    // The same connection is reused across cases, so the recorder is emptied each round to count
    // only that round's message.
    octest::Recorder::Instance().Clear();
    EXPECT_EQ(Login(c, "sa", kSaPassword, f.server), CS_FAIL);
    ASSERT_EQ(CtMessages().size(), 1u) << f.server;
    EXPECT_EQ(CtMessages()[0].connection, c);
    EXPECT_EQ(CtMessages()[0].context, ctx);
    EXPECT_EQ(CtMessages()[0].message.severity, f.severity);
    EXPECT_EQ(CS_LAYER(CtMessages()[0].message.msgnumber), 4) << "directory service layer";
  }
}

}  // namespace internals

namespace threads {

using octest::kJoePassword;
using octest::kSaPassword;
using octest::ServerTest;

// Connections of one context log in and out on several threads at once;
// the open count stays exact, so the limit still holds afterwards.
TEST_F(ServerTest, ConnectionsOnManyThreads) {
  // Four threads of three rounds each give twelve alloc, login, close and drop cycles.
  // Even-numbered threads log in as sa and odd ones as joe.
  constexpr int kThreads = 4, kRounds = 3;
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // this is captured for ctx and SetText. failures is shared and written only under the mutex.
    workers.emplace_back([this, t, &mutex, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        CS_CONNECTION* c = nullptr;
        const char* user = t % 2 ? "joe" : "sa";
        const char* password = t % 2 ? kJoePassword : kSaPassword;
        CS_INT count = 0;
        std::string failed;
        // The else-if chain stops at the first failing step and records its name. A good login
        // must queue exactly one server message, as in the single-thread tests.
        if (ct_con_alloc(ctx, &c) != CS_SUCCEED) failed = "alloc";
        else if (ct_diag(c, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr) != CS_SUCCEED) failed = "init";
        else if (SetText(c, CS_USERNAME, user) != CS_SUCCEED ||
                 SetText(c, CS_PASSWORD, password) != CS_SUCCEED) failed = "props";
        else if (ct_connect(c, "PUBS", CS_NULLTERM) != CS_SUCCEED) failed = "connect";
        else if (ct_diag(c, CS_STATUS, CS_SERVERMSG_TYPE, CS_UNUSED, &count) != CS_SUCCEED ||
                 count != 1) failed = "messages";
        else if (ct_close(c, CS_UNUSED) != CS_SUCCEED) failed = "close";
        // After a failure the queued client texts are appended, and the connection is force-closed
        // so the drop that follows can succeed.
        if (!failed.empty() && c) {
          for (const auto& m : ClientMessages(c)) failed += ": " + std::string(m.msgstring);
          ct_close(c, CS_FORCE_CLOSE);
        }
        if (c && ct_con_drop(c) != CS_SUCCEED) failed += " drop";
        if (!failed.empty()) {
          std::lock_guard lock(mutex);
          failures.push_back(failed);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  // gtest evaluates the streamed message only when the expectation fails, so front() is reached
  // only when failures holds an entry.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // A limit below the open count is refused, so accepting 1 shows that no more than one connection
  // is still counted as open after all twelve closes.
  CS_INT limit = 1;
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr), CS_SUCCEED)
      << "no connection is left counted as open";
}

}  // namespace threads
