// The client messages the libraries send about their own use: the parts of
// the message number, the text, and delivery to the right handler.
#include <cstring>
#include <string>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// Each case packs four byte-sized parts into one number, and the expected values put the layer in
// the highest byte and the code in the lowest: 0x04030201 gives layer 4, origin 3, severity 2,
// code 1.
TEST(MessageNumber, PartsAreTheFourBytes) {
  struct Case {
    CS_UINT number;
    CS_INT layer, origin, severity, code;
  };
  const Case cases[] = {
      {0x04030201u, 4, 3, 2, 1},
      {0x010103FFu, 1, 1, 3, 255},
      {0xFF000000u, 255, 0, 0, 0},  // negative as a CS_MSGNUM
      {0x00000000u, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The third case sets the top bit, so it is negative as a signed CS_MSGNUM, yet its expected
    // layer is 255: the parts must still come out as unsigned bytes.
    const CS_MSGNUM n = static_cast<CS_MSGNUM>(c.number);
    EXPECT_EQ(CS_LAYER(n), c.layer) << std::hex << c.number;
    EXPECT_EQ(CS_ORIGIN(n), c.origin) << std::hex << c.number;
    EXPECT_EQ(CS_SEVERITY(n), c.severity) << std::hex << c.number;
    EXPECT_EQ(CS_NUMBER(n), c.code) << std::hex << c.number;
  }
}

TEST_F(ContextTest, ClientLibraryUsageErrorCarriesLayerOriginSeverityAndNumber) {
  CS_INT value = 0;
  // A timeout of 0 is refused, and the refusal must produce exactly one client message on this
  // context.
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &value, CS_UNUSED, nullptr), CS_FAIL);
  const auto all = CtMessages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].context, ctx);
  // The refused call works on the context alone, so no connection is attached to the message.
  EXPECT_EQ(all[0].connection, nullptr);
  const CS_CLIENTMSG& msg = all[0].message;
  EXPECT_EQ(CS_LAYER(msg.msgnumber), 1);
  EXPECT_EQ(CS_ORIGIN(msg.msgnumber), 1);
  EXPECT_EQ(CS_SEVERITY(msg.msgnumber), CS_SV_API_FAIL);
  EXPECT_EQ(CS_NUMBER(msg.msgnumber), 1);
  EXPECT_EQ(msg.severity, CS_SV_API_FAIL);
  EXPECT_STREQ(msg.msgstring,
               "ct_config(): user api layer: external error: An illegal value of 0 "
               "was given for parameter CS_TIMEOUT.");
  // The stored length must equal the text's length as strlen counts it, so the terminator is not
  // included.
  EXPECT_EQ(msg.msgstringlen, static_cast<CS_INT>(std::strlen(msg.msgstring)));
  EXPECT_EQ(msg.osstringlen, 0);
  EXPECT_STREQ(msg.osstring, "");
  EXPECT_TRUE(CsMessages().empty());  // Client-Library errors go to its own handler
}

TEST_F(ContextTest, CsLibraryUsageErrorGoesToTheMessageHandler) {
  CS_CHAR buffer[4];
  CS_INT outlen = 0;
  // Reading the language into a 4-byte buffer fails, and the expected layer 2 and code 3 mark it
  // as a CS-Library message, not a Client-Library one.
  ASSERT_EQ(cs_locale(ctx, CS_GET, loc, CS_SYB_LANG, buffer, 4, &outlen), CS_FAIL);
  EXPECT_TRUE(CtMessages().empty());
  const auto all = CsMessages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].context, ctx);
  const CS_CLIENTMSG& msg = all[0].message;
  EXPECT_EQ(CS_LAYER(msg.msgnumber), 2);
  EXPECT_EQ(CS_ORIGIN(msg.msgnumber), 1);
  EXPECT_EQ(CS_SEVERITY(msg.msgnumber), CS_SV_API_FAIL);
  EXPECT_EQ(CS_NUMBER(msg.msgnumber), 3);
  // rfind from position 0 matches only at the start, so this checks the prefix and lets the rest
  // of the text vary.
  EXPECT_EQ(std::string(msg.msgstring)
                .rfind("cs_locale(): cslib user api layer: external error: ", 0),
            0u)
      << msg.msgstring;
}

TEST_F(ContextTest, WithoutHandlersRefusalsAreQuiet) {
  // With both callbacks cleared, the two refused calls below must still return CS_FAIL and must
  // not reach either recorder.
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB, nullptr), CS_SUCCEED);
  ASSERT_EQ(cs_config(ctx, CS_SET, CS_MESSAGE_CB, nullptr, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_INT value = -1;
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &value, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(cs_locale(ctx, CS_GET, loc, 999, nullptr, 0, nullptr), CS_FAIL);
  EXPECT_TRUE(CtMessages().empty());
  EXPECT_TRUE(CsMessages().empty());
}

// A handler that calls back into the library while it is being told.
CS_CONTEXT* g_reentrant_ctx = nullptr;
CS_INT g_timeout_seen = 0;
// Records the context it was given and reads the timeout back through ct_config while the library
// is still inside the failing call.
CS_RETCODE ReentrantHandler(CS_CONTEXT* ctx, CS_CONNECTION*, CS_CLIENTMSG*) {
  g_reentrant_ctx = ctx;
  ct_config(ctx, CS_GET, CS_TIMEOUT, &g_timeout_seen, CS_UNUSED, nullptr);
  return CS_SUCCEED;
}

TEST_F(ContextTest, AHandlerMayCallTheLibrary) {
  CS_INT timeout = 33;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ReentrantHandler)),
            CS_SUCCEED);
  CS_INT bad = 0;
  // A maximum of 0 connections is refused, which calls the handler, and the handler's nested
  // CS_GET must see the 33 set above.
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_MAX_CONNECT, &bad, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(g_reentrant_ctx, ctx);
  EXPECT_EQ(g_timeout_seen, 33);
}

}  // namespace
