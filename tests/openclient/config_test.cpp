// Client-Library's context settings through ct_config: time-out, connection
// limit, interfaces file and version text, with their refusals.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// Starts the value at -12345 so that a GET which reports success without writing shows up as that
// number. Also checks that the reported length is exactly one CS_INT. It returns the value even
// when a check fails.
CS_INT GetInt(CS_CONTEXT* ctx, CS_INT property) {
  CS_INT value = -12345;
  CS_INT outlen = 0;
  EXPECT_EQ(ct_config(ctx, CS_GET, property, &value, CS_UNUSED, &outlen), CS_SUCCEED);
  EXPECT_EQ(outlen, static_cast<CS_INT>(sizeof(CS_INT)));
  return value;
}

// Returns the marker "<failed>" when the GET is refused. Otherwise it checks that the reported
// length equals strlen, so the count must leave out the terminator.
std::string GetText(CS_CONTEXT* ctx, CS_INT property) {
  CS_CHAR buffer[1025];
  CS_INT outlen = -1;
  if (ct_config(ctx, CS_GET, property, buffer, sizeof buffer, &outlen) != CS_SUCCEED)
    return "<failed>";
  EXPECT_EQ(outlen, static_cast<CS_INT>(std::strlen(buffer)));
  return buffer;
}

TEST_F(ContextTest, IntegerSettingsStartAtTheLibraryDefaults) {
  // A fresh context reports no time-out limit and 25 connections.
  EXPECT_EQ(GetInt(ctx, CS_TIMEOUT), CS_NO_LIMIT);
  EXPECT_EQ(GetInt(ctx, CS_MAX_CONNECT), 25);
}

TEST_F(ContextTest, IntegerSettingsTakeValuesAboveZeroOnly) {
  struct Case {
    CS_INT property, value;
    bool accepted;
  };
  // CS_NO_LIMIT is refused on SET even though a fresh context reports it on GET.
  const Case cases[] = {
      {CS_TIMEOUT, 60, true},       {CS_TIMEOUT, 1, true},
      {CS_TIMEOUT, 0, false},       {CS_TIMEOUT, -1, false},
      {CS_TIMEOUT, CS_NO_LIMIT, false},
      {CS_MAX_CONNECT, 10, true},   {CS_MAX_CONNECT, 1, true},
      {CS_MAX_CONNECT, 0, false},   {CS_MAX_CONNECT, -3, false},
  };
  for (const auto& c : cases) {
    // Clearing the recorder before each case means the message checks see only this case's
    // messages.
    octest::Recorder::Instance().Clear();
    // Accepted cases run in order and build on each other. By the time the {CS_TIMEOUT, 0} case
    // runs, before is 1 from the previous case, and the refusal must leave it at 1.
    const CS_INT before = GetInt(ctx, c.property);
    CS_INT value = c.value;
    const CS_RETCODE rc = ct_config(ctx, CS_SET, c.property, &value, CS_UNUSED, nullptr);
    if (c.accepted) {
      EXPECT_EQ(rc, CS_SUCCEED) << c.value;
      EXPECT_EQ(GetInt(ctx, c.property), c.value);
      EXPECT_TRUE(CtMessages().empty());
    } else {
      EXPECT_EQ(rc, CS_FAIL) << c.value;
      EXPECT_EQ(GetInt(ctx, c.property), before) << c.value;
      // A refusal should raise one client message, number 1, whose text names the property being
      // set.
      const CS_CLIENTMSG msg = OnlyCtMessage();
      EXPECT_EQ(CS_NUMBER(msg.msgnumber), 1);
      const std::string name = c.property == CS_TIMEOUT ? "CS_TIMEOUT" : "CS_MAX_CONNECT";
      EXPECT_NE(std::string(msg.msgstring).find(name), std::string::npos) << msg.msgstring;
    }
  }
}

TEST_F(ContextTest, SettingsAreRefusedWithoutABuffer) {
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, nullptr, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(ct_config(ctx, CS_GET, CS_MAX_CONNECT, nullptr, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_IFILE, nullptr, CS_NULLTERM, nullptr), CS_FAIL);
  EXPECT_EQ(ct_config(ctx, CS_GET, CS_VER_STRING, nullptr, 100, nullptr), CS_FAIL);
  // All four calls have no buffer, and each must add a message numbered 2. The size check that
  // follows proves there were no extra messages.
  for (const auto& r : CtMessages()) EXPECT_EQ(CS_NUMBER(r.message.msgnumber), 2);
  EXPECT_EQ(CtMessages().size(), 4u);
}

TEST_F(ContextTest, UnknownPropertiesAndActionsAreRefused) {
  CS_INT value = 1;
  // Each pair is {action, property}. CS_MESSAGE_CB, 0 and CS_USERNAME are refused as properties
  // here, and CS_CLEAR and CS_SUPPORTED are refused as actions.
  const CS_INT cases[][2] = {{CS_SET, CS_MESSAGE_CB}, {CS_GET, 0}, {CS_GET, CS_USERNAME},
                             {CS_CLEAR, CS_TIMEOUT}, {CS_SUPPORTED, CS_TIMEOUT}};
  for (const auto& c : cases) {
    octest::Recorder::Instance().Clear();
    EXPECT_EQ(ct_config(ctx, c[0], c[1], &value, CS_UNUSED, nullptr), CS_FAIL);
    EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), 1);
  }
}

TEST_F(ContextTest, InterfacesFileDefaultsToSybaseIniPath) {
  struct Case {
    const char* sybase;
    const char* expected;
  };
  // The default is SYBASE followed by "\\INI\\SQL.INI", and no separator is added. An empty SYBASE
  // and an unset SYBASE both give the bare suffix.
  const Case cases[] = {
      {"/opt/sybase", "/opt/sybase\\INI\\SQL.INI"},
      {"", "\\INI\\SQL.INI"},
      {nullptr, "\\INI\\SQL.INI"},
  };
  for (const auto& c : cases) {
    octest::EnvGuard env;
    env.Set("SYBASE", c.sybase);
    EXPECT_EQ(GetText(ctx, CS_IFILE), c.expected) << (c.sybase ? c.sybase : "unset");
  }
}

TEST_F(ContextTest, InterfacesFileTakesTextWithLengthOrTerminator) {
  octest::EnvGuard env;
  env.Set("SYBASE", "/opt/sybase");
  CS_CHAR name[] = "/srv/db/interfaces.ini";
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, CS_NULLTERM, nullptr), CS_SUCCEED);
  EXPECT_EQ(GetText(ctx, CS_IFILE), "/srv/db/interfaces.ini");
  // A length of 7 takes the first seven characters of "/srv/db/interfaces.ini", which gives
  // "/srv/db".
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, 7, nullptr), CS_SUCCEED);
  EXPECT_EQ(GetText(ctx, CS_IFILE), "/srv/db");
  // A whole buffer's size with a shorter zero-terminated name in it.
  CS_CHAR in_buffer[1024] = "C:\\sybase\\INI\\SQL.INI";
  // The length covers the whole 1024-byte buffer, but the stored name stops at the terminator
  // inside it.
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, in_buffer, 1024, nullptr), CS_SUCCEED);
  EXPECT_EQ(GetText(ctx, CS_IFILE), "C:\\sybase\\INI\\SQL.INI");
  // Sets the name back to "/srv/db" so that the read after the refusals can show the name was left
  // as it was.
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, 7, nullptr), CS_SUCCEED);

  // Refused: empty text, a bad length; the last name stays.
  CS_CHAR empty[] = "";
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_IFILE, empty, CS_NULLTERM, nullptr), CS_FAIL);
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, 0, nullptr), CS_FAIL);
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, -2, nullptr), CS_FAIL);
  EXPECT_EQ(GetText(ctx, CS_IFILE), "/srv/db");
  // The recorder is never cleared in this test, so the count of 3 means each refused SET raised
  // one message and the successful SETs raised none.
  EXPECT_EQ(CtMessages().size(), 3u);
}

TEST_F(ContextTest, TextReadsFailOnASmallBufferWithTheSizeNeeded) {
  CS_CHAR name[] = "abcdef";
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_IFILE, name, CS_NULLTERM, nullptr), CS_SUCCEED);
  const std::string version = GetText(ctx, CS_VER_STRING);
  struct Case {
    CS_INT property;
    size_t length;
  };
  const Case cases[] = {{CS_IFILE, 6}, {CS_VER_STRING, version.size()}};
  for (const auto& c : cases) {
    octest::Recorder::Instance().Clear();
    CS_CHAR buffer[1025];
    CS_INT outlen = 0;
    // The exact size includes the terminator. For "abcdef" it is 7: a 6-byte buffer fails, reports
    // 7 as the size needed and raises message 3, while a 7-byte buffer succeeds and reports 6.
    const CS_INT exact = static_cast<CS_INT>(c.length + 1);
    EXPECT_EQ(ct_config(ctx, CS_GET, c.property, buffer, exact - 1, &outlen), CS_FAIL);
    EXPECT_EQ(outlen, exact);
    EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), 3);
    EXPECT_EQ(ct_config(ctx, CS_GET, c.property, buffer, exact, &outlen), CS_SUCCEED);
    EXPECT_EQ(outlen, exact - 1);
  }
}

TEST_F(ContextTest, VersionTextNamesTheLibraryAndIsReadOnly) {
  const std::string version = GetText(ctx, CS_VER_STRING);
  // rfind with a start position of 0 can only match at 0, so this checks the prefix.
  EXPECT_EQ(version.rfind("Client-Library/", 0), 0u) << version;
  CS_CHAR text[] = "forged";
  // Writing the version text is refused with message 5, and the GET that follows shows the text is
  // unchanged.
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_VER_STRING, text, CS_NULLTERM, nullptr), CS_FAIL);
  EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), 5);
  EXPECT_EQ(GetText(ctx, CS_VER_STRING), version);
}

TEST_F(ContextTest, SettingsBelongToTheirContext) {
  CS_CONTEXT* other = nullptr;
  // A second context, allocated and initialised separately, must still report no limit after ctx
  // is set to 7. It is then released with ct_exit followed by cs_ctx_drop.
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &other), CS_SUCCEED);
  ASSERT_EQ(ct_init(other, CS_VERSION_100), CS_SUCCEED);
  CS_INT timeout = 7;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(GetInt(other, CS_TIMEOUT), CS_NO_LIMIT);
  EXPECT_EQ(ct_exit(other, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(other), CS_SUCCEED);
}

TEST_F(ContextTest, SettingsFromManyThreadsStayWhole) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  // Eight threads each run 500 SET/GET rounds on the same ctx. Every value set lies between 1000
  // and 8499, so a value read below 1000 means it was not written whole. Every name "/srv/file1"
  // to "/srv/file8" is 10 characters, so any other length or prefix means the text was mixed
  // between threads.
  for (int t = 1; t <= 8; ++t) {
    threads.emplace_back([this, t, &bad] {
      std::string name = "/srv/file" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        CS_INT value = t * 1000 + i;
        CS_CHAR buffer[64];
        CS_INT outlen = 0;
        if (ct_config(ctx, CS_SET, CS_TIMEOUT, &value, CS_UNUSED, nullptr) != CS_SUCCEED ||
            ct_config(ctx, CS_GET, CS_TIMEOUT, &value, CS_UNUSED, nullptr) != CS_SUCCEED ||
            value < 1000 ||
            ct_config(ctx, CS_SET, CS_IFILE, name.data(), CS_NULLTERM, nullptr) != CS_SUCCEED ||
            ct_config(ctx, CS_GET, CS_IFILE, buffer, sizeof buffer, &outlen) != CS_SUCCEED ||
            std::strncmp(buffer, "/srv/file", 9) != 0 || outlen != 10)
          ++bad;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
