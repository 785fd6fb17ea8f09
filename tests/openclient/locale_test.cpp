// Locales: the defaults taken from the process, reading and changing the
// character set, language and sort order, and the refusals.
#include <cstring>
#include <string>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// Reads one property into a 32-byte buffer, or returns "<failed>" when cs_locale refuses. It also
// checks that the reported length leaves out the terminator, so "binary" gives 6.
std::string Get(CS_CONTEXT* ctx, CS_LOCALE* loc, CS_INT type) {
  CS_CHAR buffer[32];
  CS_INT outlen = -1;
  if (cs_locale(ctx, CS_GET, loc, type, buffer, sizeof buffer, &outlen) != CS_SUCCEED)
    return "<failed>";
  EXPECT_EQ(outlen, static_cast<CS_INT>(std::strlen(buffer)));
  return buffer;
}

// The name is copied so cs_locale gets a writable buffer. CS_NULLTERM makes the length come from
// the terminator.
CS_RETCODE Set(CS_CONTEXT* ctx, CS_LOCALE* loc, CS_INT type, const char* name) {
  std::string copy = name;
  return cs_locale(ctx, CS_SET, loc, type, copy.data(), CS_NULLTERM, nullptr);
}

// The cases show that the first non-empty one of LC_ALL, LC_CTYPE and LANG decides the charset.
// For example, LC_CTYPE de_DE.iso885915@euro beats LANG en_US.UTF-8 and gives iso_15. Falling back
// to utf8 happens when nothing is set, when the winner has no code set (as with "C"), or when its
// code set has no name here. Language and sort order stay us_english and binary whatever the
// environment.
TEST(LocaleDefaults, CharsetFollowsTheProcessLocale) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang, *charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "utf8"},
      {nullptr, nullptr, "en_US.UTF-8", "utf8"},
      {nullptr, nullptr, "de_DE.ISO-8859-1", "iso_1"},
      {nullptr, "de_DE.iso885915@euro", "en_US.UTF-8", "iso_15"},
      {"fr_FR.ISO-8859-1", "en_US.UTF-8", "en_US.UTF-8", "iso_1"},
      {"C", nullptr, "de_DE.ISO-8859-1", "utf8"},   // LC_ALL wins, no code set
      {"", nullptr, "en_GB.CP1252", "cp1252"},      // an empty variable is skipped
      {nullptr, nullptr, "ja_JP.eucJP", "utf8"},    // a code set without a name here
  };
  for (const auto& c : cases) {
    octest::EnvGuard env;
    env.Set("LC_ALL", c.lc_all);
    env.Set("LC_CTYPE", c.lc_ctype);
    env.Set("LANG", c.lang);
    // The context and locale are made only after the variables are set, since the defaults come
    // from them.
    CS_CONTEXT* ctx = nullptr;
    CS_LOCALE* loc = nullptr;
    ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
    ASSERT_EQ(cs_loc_alloc(ctx, &loc), CS_SUCCEED);
    EXPECT_EQ(Get(ctx, loc, CS_SYB_CHARSET), c.charset) << (c.lang ? c.lang : "-");
    EXPECT_EQ(Get(ctx, loc, CS_SYB_LANG), "us_english");
    EXPECT_EQ(Get(ctx, loc, CS_SYB_SORTORDER), "binary");
    EXPECT_EQ(cs_loc_drop(ctx, loc), CS_SUCCEED);
    EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
  }
}

// Names must match exactly, so "UTF8" and "us_english " with a trailing space are refused. A name
// valid for one type, such as utf8, is refused for another.
TEST_F(ContextTest, KnownNamesAreTakenUnknownOnesRefusedAndTheOldValueKept) {
  struct Case {
    CS_INT type;
    const char* name;
    bool known;
  };
  const Case cases[] = {
      {CS_SYB_CHARSET, "iso_1", true},     {CS_SYB_CHARSET, "cp850", true},
      {CS_SYB_CHARSET, "cp437", true},     {CS_SYB_CHARSET, "roman8", true},
      {CS_SYB_CHARSET, "utf8", true},      {CS_SYB_CHARSET, "UTF8", false},
      {CS_SYB_CHARSET, "latin9", false},   {CS_SYB_CHARSET, "", false},
      {CS_SYB_CHARSET, "us_english", false},
      {CS_SYB_LANG, "us_english", true},   {CS_SYB_LANG, "klingon", false},
      {CS_SYB_LANG, "utf8", false},        {CS_SYB_LANG, "us_english ", false},
      {CS_SYB_SORTORDER, "binary", true},  {CS_SYB_SORTORDER, "nocase", true},
      {CS_SYB_SORTORDER, "dictionary", true}, {CS_SYB_SORTORDER, "caseless", false},
  };
  for (const auto& c : cases) {
    // Clearing per case means an accepted name must raise no message and a refused one exactly
    // one, number 6. The value read before the set is what a refusal must leave in place.
    octest::Recorder::Instance().Clear();
    const std::string before = Get(ctx, loc, c.type);
    const CS_RETCODE rc = Set(ctx, loc, c.type, c.name);
    if (c.known) {
      EXPECT_EQ(rc, CS_SUCCEED) << c.name;
      EXPECT_EQ(Get(ctx, loc, c.type), c.name);
      EXPECT_TRUE(CsMessages().empty()) << c.name;
    } else {
      EXPECT_EQ(rc, CS_FAIL) << c.name;
      EXPECT_EQ(Get(ctx, loc, c.type), before) << c.name;
      EXPECT_EQ(CS_NUMBER(OnlyCsMessage().msgnumber), 6) << c.name;
    }
  }
}

TEST_F(ContextTest, SetTakesTheGivenLengthAndRefusesBadLengths) {
  CS_CHAR text[] = "cp850garbage";
  // A length of 5 takes only "cp850" from the longer text and ignores the bytes after it.
  ASSERT_EQ(cs_locale(ctx, CS_SET, loc, CS_SYB_CHARSET, text, 5, nullptr), CS_SUCCEED);
  EXPECT_EQ(Get(ctx, loc, CS_SYB_CHARSET), "cp850");

  // A whole buffer's size with a shorter text in it: the zero byte ends it.
  CS_CHAR in_buffer[32] = "roman8";
  ASSERT_EQ(cs_locale(ctx, CS_SET, loc, CS_SYB_CHARSET, in_buffer, 32, nullptr), CS_SUCCEED);
  EXPECT_EQ(Get(ctx, loc, CS_SYB_CHARSET), "roman8");

  // A negative length, a null buffer and a zero length are all refused and leave roman8 in place.
  // They report messages 1, 2 and 6 in that order, because a zero length counts as an empty name.
  EXPECT_EQ(cs_locale(ctx, CS_SET, loc, CS_SYB_CHARSET, text, -5, nullptr), CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_SET, loc, CS_SYB_CHARSET, nullptr, CS_NULLTERM, nullptr),
            CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_SET, loc, CS_SYB_CHARSET, text, 0, nullptr), CS_FAIL);
  EXPECT_EQ(Get(ctx, loc, CS_SYB_CHARSET), "roman8");
  const auto messages = CsMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(CS_NUMBER(messages[0].message.msgnumber), 1);
  EXPECT_EQ(CS_NUMBER(messages[1].message.msgnumber), 2);
  EXPECT_EQ(CS_NUMBER(messages[2].message.msgnumber), 6);  // the empty name
}

TEST_F(ContextTest, GetNeedsRoomForTheTerminator) {
  ASSERT_EQ(Set(ctx, loc, CS_SYB_LANG, "us_english"), CS_SUCCEED);  // 10 bytes
  CS_CHAR buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  CS_INT outlen = 0;
  // "us_english" needs 11 bytes with its terminator, so a length of 10 fails. outlen then reports
  // 11, nothing is written, and message 3 is raised.
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, buffer, 10, &outlen), CS_FAIL);
  EXPECT_EQ(outlen, 11);
  EXPECT_EQ(buffer[0], '#');  // nothing written
  EXPECT_EQ(CS_NUMBER(OnlyCsMessage().msgnumber), 3);

  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, buffer, 11, &outlen), CS_SUCCEED);
  // On success outlen gives 10, the text without its terminator.
  EXPECT_EQ(outlen, 10);
  EXPECT_STREQ(buffer, "us_english");
  // The length out is optional.
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, buffer, 11, nullptr), CS_SUCCEED);
  // A null buffer or a negative length is refused even when an outlen is given.
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, nullptr, 11, &outlen), CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, buffer, -1, &outlen), CS_FAIL);
}

TEST_F(ContextTest, LocaleCallsRefuseBadTypesActionsAndHandles) {
  CS_CHAR buffer[32];
  // An unknown type 999 and the CS_CLEAR action both give message 1, and a null locale gives
  // message 2.
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, 999, buffer, 32, nullptr), CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_CLEAR, loc, CS_SYB_LANG, buffer, 32, nullptr), CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_GET, nullptr, CS_SYB_LANG, buffer, 32, nullptr), CS_FAIL);
  const auto messages = CsMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(CS_NUMBER(messages[0].message.msgnumber), 1);
  EXPECT_EQ(CS_NUMBER(messages[1].message.msgnumber), 1);
  EXPECT_EQ(CS_NUMBER(messages[2].message.msgnumber), 2);

  EXPECT_EQ(cs_loc_alloc(ctx, nullptr), CS_FAIL);
  EXPECT_EQ(cs_locale(nullptr, CS_GET, loc, CS_SYB_LANG, buffer, 32, nullptr), CS_FAIL);
}

TEST_F(ContextTest, ALocaleServesOnlyItsOwnContext) {
  CS_CONTEXT* other = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &other), CS_SUCCEED);
  CS_CHAR buffer[32];
  // A locale serves only the context it was allocated in. Another context can neither read it nor
  // drop it, and the refused drop leaves it working.
  EXPECT_EQ(cs_locale(other, CS_GET, loc, CS_SYB_LANG, buffer, 32, nullptr), CS_FAIL);
  EXPECT_EQ(cs_loc_drop(other, loc), CS_FAIL);
  EXPECT_EQ(cs_ctx_drop(other), CS_SUCCEED);
  // Still usable on its own context.
  EXPECT_EQ(Get(ctx, loc, CS_SYB_LANG), "us_english");
}

TEST_F(ContextTest, ADroppedLocaleIsRefused) {
  CS_LOCALE* second = nullptr;
  ASSERT_EQ(cs_loc_alloc(ctx, &second), CS_SUCCEED);
  ASSERT_EQ(cs_loc_drop(ctx, second), CS_SUCCEED);
  CS_CHAR buffer[32];
  // Once dropped, the handle is refused by cs_locale and by a second drop, and the last message is
  // number 8.
  EXPECT_EQ(cs_locale(ctx, CS_GET, second, CS_SYB_LANG, buffer, 32, nullptr), CS_FAIL);
  EXPECT_EQ(cs_loc_drop(ctx, second), CS_FAIL);
  EXPECT_EQ(CS_NUMBER(CsMessages().back().message.msgnumber), 8);
}

TEST_F(ContextTest, LocalesAreIndependent) {
  CS_LOCALE* second = nullptr;
  ASSERT_EQ(cs_loc_alloc(ctx, &second), CS_SUCCEED);
  // Changing the sort order on the second locale leaves the fixture's locale at its default,
  // binary.
  ASSERT_EQ(Set(ctx, second, CS_SYB_SORTORDER, "nocase"), CS_SUCCEED);
  EXPECT_EQ(Get(ctx, second, CS_SYB_SORTORDER), "nocase");
  EXPECT_EQ(Get(ctx, loc, CS_SYB_SORTORDER), "binary");
  EXPECT_EQ(cs_loc_drop(ctx, second), CS_SUCCEED);
}

}  // namespace
