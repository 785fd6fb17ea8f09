// Contexts of CS-Library and their Client-Library initialisation:
// allocation, ct_init, ct_exit, release, the context-level callbacks and
// the CS-Library message handler.
#include <atomic>
#include <thread>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// These handlers do nothing and return CS_SUCCEED; the tests use them only as distinct function
// addresses to store in a callback slot and compare on read-back.
CS_RETCODE ServerHandler(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG*) { return CS_SUCCEED; }
CS_RETCODE ClientHandler(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG*) { return CS_SUCCEED; }
CS_RETCODE CompletionHandler(CS_CONNECTION*, CS_COMMAND*, CS_INT, CS_RETCODE) {
  return CS_SUCCEED;
}
CS_RETCODE CsHandler(CS_CONTEXT*, CS_CLIENTMSG*) { return CS_SUCCEED; }

// Two allocations must give two different non-null handles, and each must be droppable on its own.
TEST(CsCtxAlloc, GivesDistinctLiveContexts) {
  CS_CONTEXT* a = nullptr;
  CS_CONTEXT* b = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &a), CS_SUCCEED);
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &b), CS_SUCCEED);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(cs_ctx_drop(a), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(b), CS_SUCCEED);
}

TEST(CsCtxAlloc, RefusesUnknownVersionsAndClearsTheHandle) {
  // Each value is a version other than CS_VERSION_100, including the values just below and just
  // above it; CS_UNUSED is included as well.
  for (CS_INT version : {0, CS_VERSION_100 - 1, CS_VERSION_100 + 1, CS_UNUSED}) {
    // The handle starts as a non-null value, so the test can show that a refused allocation writes
    // null into it rather than leaving it unchanged.
    CS_CONTEXT* ctx = reinterpret_cast<CS_CONTEXT*>(0x1);
    EXPECT_EQ(cs_ctx_alloc(version, &ctx), CS_FAIL) << version;
    EXPECT_EQ(ctx, nullptr) << version;
  }
  // A null address for the handle is refused outright, with no crash.
  EXPECT_EQ(cs_ctx_alloc(CS_VERSION_100, nullptr), CS_FAIL);
}

TEST(CsCtxDrop, DroppedOrForeignHandlesAreRefusedEverywhere) {
  CS_CONTEXT* ctx = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
  ASSERT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
  // The handle is gone: no call may use it, and none crashes.
  EXPECT_EQ(cs_ctx_drop(ctx), CS_FAIL);
  // After the drop, Client-Library and CS-Library calls that take the dropped handle return
  // CS_FAIL.
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_FAIL);
  CS_LOCALE* loc = nullptr;
  EXPECT_EQ(cs_loc_alloc(ctx, &loc), CS_FAIL);
  EXPECT_EQ(loc, nullptr);
  // The address of a plain int is never a handle that cs_ctx_alloc returned, so ct_init must
  // refuse it.
  int not_a_context = 0;
  EXPECT_EQ(ct_init(reinterpret_cast<CS_CONTEXT*>(&not_a_context), CS_VERSION_100),
            CS_FAIL);
  EXPECT_EQ(ct_init(nullptr, CS_VERSION_100), CS_FAIL);
  EXPECT_EQ(cs_ctx_drop(nullptr), CS_FAIL);
}

TEST_F(ContextTest, DropIsRefusedWhileClientLibraryOrLocalesRemain) {
  // The fixture's context has ct_init in force and a locale allocated, and each of these blocks
  // the drop until it is released.
  EXPECT_EQ(cs_ctx_drop(ctx), CS_FAIL);  // ct_init is in force
  // The refused drop reports exactly one CS-Library message: number 7, whose text names ct_exit as
  // the step still needed.
  CS_CLIENTMSG msg = OnlyCsMessage();
  EXPECT_EQ(CS_NUMBER(msg.msgnumber), 7);
  EXPECT_NE(std::string(msg.msgstring).find("ct_exit"), std::string::npos);

  ASSERT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
  // ct_exit alone is not enough; the drop is still refused while the locale exists.
  EXPECT_EQ(cs_ctx_drop(ctx), CS_FAIL);  // the locale is still allocated
  ASSERT_EQ(cs_loc_drop(ctx, loc), CS_SUCCEED);
  // ctx and loc are set to null once they have been released, so the fixture that holds them does
  // not use the dropped handles again.
  loc = nullptr;
  EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
  ctx = nullptr;
}

// A second ct_init with the same version succeeds and leaves the configured timeout of 42 in
// place.
TEST_F(ContextTest, InitAgainWithTheSameVersionKeepsTheSettings) {
  CS_INT timeout = 42;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
  CS_INT read = 0;
  ASSERT_EQ(ct_config(ctx, CS_GET, CS_TIMEOUT, &read, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(read, 42);
  // Version 0 is refused with Client-Library message 1, and the context stays initialised with its
  // earlier settings.
  EXPECT_EQ(ct_init(ctx, 0), CS_FAIL);
  EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), 1);
  // Still initialised with its settings.
  ASSERT_EQ(ct_config(ctx, CS_GET, CS_TIMEOUT, &read, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(read, 42);
}

TEST(CtInit, RefusesAnUnknownVersion) {
  CS_CONTEXT* ctx = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
  // A ct_init that fails leaves the context uninitialised. After it, ct_config, ct_callback and
  // ct_exit all fail, while cs_ctx_drop still succeeds.
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100 + 1), CS_FAIL);
  // Still uninitialised: context-level Client-Library calls are refused.
  CS_INT value = 0;
  EXPECT_EQ(ct_config(ctx, CS_GET, CS_TIMEOUT, &value, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ClientHandler)),
            CS_FAIL);
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
}

// Non-default values are set first, so that after ct_exit and a new ct_init the reads can show the
// defaults coming back.
TEST_F(ContextTest, ExitForgetsCallbacksAndSettings) {
  CS_INT timeout = 5, limit = 3;
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
  ASSERT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);

  // The handler starts as a real function, so a null read-back shows that the GET actually
  // overwrote it.
  CS_CLIENTMSG_FUNC handler = &ClientHandler;
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_GET, CS_CLIENTMSG_CB, &handler), CS_SUCCEED);
  EXPECT_EQ(handler, nullptr);
  ASSERT_EQ(ct_config(ctx, CS_GET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  // After re-initialisation the defaults are CS_NO_LIMIT for the timeout and 25 for the connection
  // limit.
  EXPECT_EQ(timeout, CS_NO_LIMIT);
  ASSERT_EQ(ct_config(ctx, CS_GET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(limit, 25);
}

TEST_F(ContextTest, ExitRefusesAnUnknownOption) {
  // An unknown ct_exit option fails with message 1 and leaves Client-Library initialised;
  // CS_FORCE_EXIT is then accepted.
  EXPECT_EQ(ct_exit(ctx, 12345), CS_FAIL);
  EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), 1);
  EXPECT_EQ(ct_exit(ctx, CS_FORCE_EXIT), CS_SUCCEED);
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);  // for TearDown's ct_exit
}

// The three callback types are stored in separate slots: each one reads back as its own handler,
// and clearing one leaves the others in place.
TEST_F(ContextTest, CallbacksAreStoredReadBackAndRemovedPerType) {
  struct Case {
    CS_INT type;
    CS_VOID* handler;
  };
  const Case cases[] = {
      {CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(&ServerHandler)},
      {CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(&ClientHandler)},
      {CS_COMPLETION_CB, reinterpret_cast<CS_VOID*>(&CompletionHandler)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, c.type, c.handler), CS_SUCCEED) << c.type;
  }
  for (const auto& c : cases) {
    CS_VOID* read = nullptr;  // the same size as every handler pointer here
    ASSERT_EQ(ct_callback(ctx, nullptr, CS_GET, c.type, &read), CS_SUCCEED);
    EXPECT_EQ(read, c.handler) << c.type;
  }
  // Setting a null handler removes the server-message callback, and a GET then writes null over
  // the preset value.
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB, nullptr), CS_SUCCEED);
  CS_SERVERMSG_FUNC server = &ServerHandler;
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_GET, CS_SERVERMSG_CB, &server), CS_SUCCEED);
  EXPECT_EQ(server, nullptr);
  CS_COMPLETION_FUNC completion = nullptr;
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_GET, CS_COMPLETION_CB, &completion), CS_SUCCEED);
  EXPECT_EQ(completion, &CompletionHandler);  // untouched by the other types
}

// Each misuse fails and reports exactly one Client-Library message: 1 for an illegal type or
// action, 2 for a null buffer on GET.
TEST_F(ContextTest, CallbackMisuseIsRefusedWithAMessage) {
  struct Case {
    CS_INT action, type;
    bool null_func;
    CS_INT number;  // CS_NUMBER of the message
  };
  const Case cases[] = {
      {CS_SET, CS_MESSAGE_CB, false, 1},    // a cs_config property, not a callback
      {CS_SET, 0, false, 1},
      {CS_CLEAR, CS_CLIENTMSG_CB, false, 1},
      {CS_GET, CS_SERVERMSG_CB, true, 2},
  };
  for (const auto& c : cases) {
    // The recorder is emptied on every pass, so OnlyCtMessage sees only the message from this
    // case.
    octest::Recorder::Instance().Clear();
    CS_VOID* slot = nullptr;
    // The function argument is null when the case asks for one. A GET receives a slot to write
    // into; SET and CLEAR receive a handler.
    CS_VOID* func = c.null_func ? nullptr
                    : c.action == CS_GET ? static_cast<CS_VOID*>(&slot)
                                         : reinterpret_cast<CS_VOID*>(&ServerHandler);
    EXPECT_EQ(ct_callback(ctx, nullptr, c.action, c.type, func), CS_FAIL) << c.type;
    EXPECT_EQ(CS_NUMBER(OnlyCtMessage().msgnumber), c.number) << c.type;
  }
  // The recording handler is still the one installed.
  CS_CLIENTMSG_FUNC handler = nullptr;
  ASSERT_EQ(ct_callback(ctx, nullptr, CS_GET, CS_CLIENTMSG_CB, &handler), CS_SUCCEED);
  EXPECT_EQ(handler, &octest::RecordCtMessage);
}

TEST_F(ContextTest, CsMessageHandlerIsStoredAndReadBack) {
  // The fixture installs RecordCsMessage as the CS-Library message callback before the test runs.
  CS_CSLIBMSG_FUNC read = nullptr;
  ASSERT_EQ(cs_config(ctx, CS_GET, CS_MESSAGE_CB, &read, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(read, &octest::RecordCsMessage);
  ASSERT_EQ(cs_config(ctx, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(&CsHandler),
                      CS_UNUSED, nullptr),
            CS_SUCCEED);
  ASSERT_EQ(cs_config(ctx, CS_GET, CS_MESSAGE_CB, &read, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(read, &CsHandler);
  // CsHandler records nothing: a refused call is now reported to it alone.
  EXPECT_EQ(cs_config(ctx, CS_SET, CS_TIMEOUT, nullptr, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_TRUE(CsMessages().empty());
}

TEST_F(ContextTest, CsConfigRefusesOtherPropertiesAndActions) {
  // Each pair is an action and property that cs_config refuses with message 1: a Client-Library
  // property, property 0, and CS_CLEAR.
  const CS_INT cases[][2] = {{CS_SET, CS_TIMEOUT}, {CS_GET, 0}, {CS_CLEAR, CS_MESSAGE_CB}};
  for (const auto& c : cases) {
    octest::Recorder::Instance().Clear();
    CS_VOID* slot = nullptr;
    EXPECT_EQ(cs_config(ctx, c[0], c[1], &slot, CS_UNUSED, nullptr), CS_FAIL);
    EXPECT_EQ(CS_NUMBER(OnlyCsMessage().msgnumber), 1);
  }
  // A GET of the real property into a null buffer fails with message 2, the null-parameter number.
  EXPECT_EQ(cs_config(ctx, CS_GET, CS_MESSAGE_CB, nullptr, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_EQ(CS_NUMBER(CsMessages().back().message.msgnumber), 2);
}

TEST(CtCallback, UnknownConnectionIsRefused) {
  CS_CONTEXT* ctx = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
  ASSERT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
  CS_CONNECTION* con = nullptr;
  ASSERT_EQ(ct_con_alloc(ctx, &con), CS_SUCCEED);
  // With a null context and a live connection, the callback is set at connection level, and the
  // call succeeds.
  EXPECT_EQ(ct_callback(nullptr, con, CS_SET, CS_CLIENTMSG_CB,
                        reinterpret_cast<CS_VOID*>(&ClientHandler)),
            CS_SUCCEED);
  // A connection handle that was never allocated is refused, even though the context argument is
  // null.
  int not_a_connection = 0;
  EXPECT_EQ(ct_callback(nullptr, reinterpret_cast<CS_CONNECTION*>(&not_a_connection),
                        CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(&ClientHandler)),
            CS_FAIL);
  EXPECT_EQ(ct_con_drop(con), CS_SUCCEED);
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
}

// 8 threads each run 200 full lifecycles, 1600 in all, and share nothing but the library itself.
TEST(Contexts, AllocAndDropFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 200; ++i) {
        CS_CONTEXT* ctx = nullptr;
        CS_LOCALE* loc = nullptr;
        // The || chain short-circuits, so the first failing step counts one failure and the steps
        // after it are skipped for that iteration.
        if (cs_ctx_alloc(CS_VERSION_100, &ctx) != CS_SUCCEED ||
            ct_init(ctx, CS_VERSION_100) != CS_SUCCEED ||
            cs_loc_alloc(ctx, &loc) != CS_SUCCEED ||
            cs_loc_drop(ctx, loc) != CS_SUCCEED ||
            ct_exit(ctx, CS_UNUSED) != CS_SUCCEED || cs_ctx_drop(ctx) != CS_SUCCEED)
          ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
