// The debug trace of ct_debug: which calls reach the file while a flag is
// set, the state and message lines of their flags, the two ways of naming
// the file, refusals, and that a password never reaches the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ServerFixture.h"

namespace {

using octest::kSaPassword;
using octest::ReadWholeFile;
using octest::ServerTest;

class DebugTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    trace = Directory() + "/trace.log";
  }
  // Names the file as a connection component does: a zero-terminated text
  // in a buffer of 1025 bytes, with the context and the connection.
  void NameFile(CS_CONNECTION* c) {
    char buffer[1025] = {};
    std::strncpy(buffer, trace.c_str(), sizeof buffer - 1);
    ASSERT_EQ(ct_debug(ctx, c, CS_SET_DBG_FILE, CS_UNUSED, buffer, 1025), CS_SUCCEED);
  }
  std::string Trace() { return ReadWholeFile(trace); }
  std::string trace;
};

TEST_F(DebugTest, FlaggedCallsAreTracedAndThePasswordIsMasked) {
  CS_CONNECTION* c = Alloc();
  NameFile(c);
  ASSERT_EQ(ct_debug(ctx, c, CS_SET_FLAG, CS_DBG_API_STATES, nullptr, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  CS_INT on = CS_TRUE;
  ASSERT_EQ(ct_options(c, CS_SET, CS_OPT_NOCOUNT, &on, CS_UNUSED, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  const std::string text = Trace();
  EXPECT_NE(text.find("ct_con_props("), std::string::npos) << text;
  EXPECT_NE(text.find("CS_USERNAME, \"sa\", CS_NULLTERM): CS_SUCCEED"), std::string::npos) << text;
  EXPECT_NE(text.find("CS_PASSWORD, \"********\""), std::string::npos) << text;
  EXPECT_NE(text.find("ct_connect("), std::string::npos);
  EXPECT_NE(text.find("\"PUBS\""), std::string::npos);
  EXPECT_NE(text.find("ct_options("), std::string::npos);
  EXPECT_NE(text.find("CS_OPT_NOCOUNT, CS_TRUE"), std::string::npos) << text;
  EXPECT_NE(text.find("closed -> open"), std::string::npos) << "state lines of API_STATES";
  EXPECT_NE(text.find("open -> closed"), std::string::npos);
  EXPECT_EQ(text.find(kSaPassword), std::string::npos) << "the password never reaches the file";
  struct stat info {};
  ASSERT_EQ(stat(trace.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "only its owner reads a trace";
}

// The trace goes only into a private regular file of this user: a link in
// its place is not followed, a wider mode is narrowed, a FIFO is not
// waited on.
TEST_F(DebugTest, TheFileIsPrivateAndNoLinkIsFollowed) {
  const std::string elsewhere = Directory() + "/elsewhere.log";
  octest::WriteWholeFile(elsewhere, "kept\n");
  ASSERT_EQ(::symlink(elsewhere.c_str(), trace.c_str()), 0);
  CS_CONNECTION* c = Alloc();
  NameFile(c);
  ASSERT_EQ(ct_debug(ctx, c, CS_SET_FLAG, CS_DBG_API_STATES, nullptr, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  EXPECT_EQ(ReadWholeFile(elsewhere), "kept\n") << "the link's target is not written";

  // A file of the name that others may read becomes private.
  ASSERT_EQ(::unlink(trace.c_str()), 0);
  octest::WriteWholeFile(trace, "");
  ASSERT_EQ(::chmod(trace.c_str(), 0666), 0);
  ASSERT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  struct stat info {};
  ASSERT_EQ(::stat(trace.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(Trace().find("open -> closed"), std::string::npos) << "the trace goes on in the narrowed file";

  // A FIFO in its place is neither waited on nor written.
  ASSERT_EQ(::unlink(trace.c_str()), 0);
  ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
  CS_CONNECTION* again = Alloc();
  NameFile(again);
  ASSERT_EQ(ct_debug(ctx, again, CS_SET_FLAG, CS_DBG_API_STATES, nullptr, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(Login(again, "sa", kSaPassword), CS_SUCCEED);
}

TEST_F(DebugTest, NothingIsWrittenWithoutAFlag) {
  CS_CONNECTION* c = Alloc();
  NameFile(c);
  ASSERT_EQ(Login(c, "sa", kSaPassword), CS_SUCCEED);
  EXPECT_EQ(Trace(), "");
  ASSERT_EQ(ct_debug(ctx, c, CS_SET_FLAG, CS_DBG_MEM, nullptr, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_debug(ctx, c, CS_CLEAR_FLAG, CS_DBG_MEM, nullptr, CS_UNUSED), CS_SUCCEED);
  const std::string after_clear = Trace();
  EXPECT_NE(after_clear.find("CS_SET_FLAG"), std::string::npos);
  // Once cleared, later calls leave no line.
  ASSERT_EQ(ct_close(c, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(Trace(), after_clear);
}

TEST_F(DebugTest, ContextFlagsTraceEveryConnectionOfTheContext) {
  ASSERT_EQ(ct_debug(ctx, nullptr, CS_SET_DBG_FILE, CS_UNUSED, trace.c_str(), CS_NULLTERM),
            CS_SUCCEED);
  ASSERT_EQ(ct_debug(ctx, nullptr, CS_SET_FLAG, CS_DBG_ALL, nullptr, CS_UNUSED), CS_SUCCEED);
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(Login(c, "sa", "wrong-secret"), CS_FAIL);
  const std::string text = Trace();
  EXPECT_NE(text.find("ct_con_alloc("), std::string::npos) << text;
  EXPECT_NE(text.find("ct_connect("), std::string::npos);
  EXPECT_NE(text.find("): CS_FAIL"), std::string::npos);
  EXPECT_NE(text.find("server message 4002, severity 14: Login failed."), std::string::npos)
      << "message lines of CS_DBG_ALL";
  EXPECT_EQ(text.find("wrong-secret"), std::string::npos);
}

TEST_F(DebugTest, RefusesUnknownOperationsAndFlags) {
  CS_CONNECTION* c = Alloc();
  EXPECT_EQ(ct_debug(ctx, nullptr, CS_SET_FLAG, 0, nullptr, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(ct_debug(ctx, nullptr, CS_SET_FLAG, 0x40000, nullptr, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(ct_debug(ctx, nullptr, CS_SET_FLAG, CS_DBG_DIAG, nullptr, CS_UNUSED), CS_FAIL)
      << "a connection-level flag needs a connection";
  EXPECT_EQ(ct_debug(ctx, nullptr, 4242, CS_DBG_ALL, nullptr, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(CtMessages().size(), 4u);
  EXPECT_EQ(ct_debug(ctx, c, CS_SET_FLAG, CS_DBG_DIAG, nullptr, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(ct_debug(ctx, c, CS_SET_PROTOCOL_FILE, CS_UNUSED, "p.log", CS_NULLTERM), CS_FAIL);
  EXPECT_EQ(Count(c, CS_CLIENTMSG_TYPE), 1);
  EXPECT_EQ(ct_debug(nullptr, nullptr, CS_SET_FLAG, CS_DBG_ALL, nullptr, CS_UNUSED), CS_FAIL);
}

}  // namespace
