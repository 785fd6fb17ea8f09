// The test switch: armed calls fail once at their n-th next call, with no
// other effect, from any thread.
#include <atomic>
#include <thread>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// Arms a fault or skips the test when the libraries lack the switch.
#define ARM_OR_SKIP(routine, n)                                   \
  do {                                                            \
    if (!oc_fail_call(routine, n)) GTEST_SKIP() << "no fault hooks"; \
  } while (0)

// Arming ct_init only checks that the hooks exist; the reset right after disarms it, so the
// refusals below start with nothing armed. Names match exactly and case by case, so "CT_INIT" is
// refused. A null name and a count below 1 also return 0, while each listed routine is accepted
// with 1.
TEST(FaultHooks, RefusesUnknownRoutinesAndCounts) {
  ARM_OR_SKIP("ct_init", 1);
  oc_fail_reset();
  EXPECT_EQ(oc_fail_call("ct_nosuch", 1), 0);
  EXPECT_EQ(oc_fail_call("CT_INIT", 1), 0);
  EXPECT_EQ(oc_fail_call(nullptr, 1), 0);
  EXPECT_EQ(oc_fail_call("ct_init", 0), 0);
  EXPECT_EQ(oc_fail_call("ct_init", -1), 0);
  for (const char* r : {"cs_ctx_alloc", "cs_locale", "ct_config", "ct_results", "blk_rowxfer"})
    EXPECT_EQ(oc_fail_call(r, 1), 1) << r;
  oc_fail_reset();
}

// For n = 1, 2 and 3 the count is armed again before four allocations. With n = 2 the calls go
// succeed, fail, succeed, succeed. The fault hits only the n-th call, and later calls work without
// any reset.
TEST(FaultHooks, TheNthNextCallFailsThenCallsWorkAgain) {
  for (int n = 1; n <= 3; ++n) {
    CS_CONTEXT* ctx[4] = {};
    ARM_OR_SKIP("cs_ctx_alloc", n);
    for (int i = 1; i <= 4; ++i) {
      const CS_RETCODE rc = cs_ctx_alloc(CS_VERSION_100, &ctx[i - 1]);
      EXPECT_EQ(rc, i == n ? CS_FAIL : CS_SUCCEED) << "n=" << n << " call " << i;
      if (i == n) {
        // A failed allocation leaves the out pointer null, which also lets the drop loop below
        // skip that slot.
        EXPECT_EQ(ctx[i - 1], nullptr);
      }
    }
    for (CS_CONTEXT* c : ctx) {
      if (c) {
        EXPECT_EQ(cs_ctx_drop(c), CS_SUCCEED);
      }
    }
  }
}

// The refused set sends no message to the recorder, and the timeout still reads as its default
// CS_NO_LIMIT. An injected failure neither reports nor applies anything.
TEST_F(ContextTest, AnInjectedFailureHasNoOtherEffect) {
  ARM_OR_SKIP("ct_config", 1);
  CS_INT timeout = 30;
  EXPECT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_FAIL);
  EXPECT_TRUE(CtMessages().empty());
  CS_INT read = 0;
  ASSERT_EQ(ct_config(ctx, CS_GET, CS_TIMEOUT, &read, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(read, CS_NO_LIMIT);
}

TEST_F(ContextTest, EachContextCallOfTheStartUpCanBeMadeToFail) {
  ARM_OR_SKIP("ct_init", 1);
  oc_fail_reset();
  CS_CHAR buffer[32];
  const char* routines[] = {"ct_init", "cs_loc_alloc", "cs_locale", "ct_callback",
                            "cs_config"};
  for (const char* routine : routines) {
    // Each routine is armed for exactly its next call just before that one call is made, so every
    // call in the list must fail. extra staying null shows that the failed cs_loc_alloc made no
    // locale.
    ASSERT_EQ(oc_fail_call(routine, 1), 1);
    CS_RETCODE rc = CS_SUCCEED;
    CS_LOCALE* extra = nullptr;
    const std::string r = routine;
    if (r == "ct_init") rc = ct_init(ctx, CS_VERSION_100);
    if (r == "cs_loc_alloc") rc = cs_loc_alloc(ctx, &extra);
    if (r == "cs_locale") rc = cs_locale(ctx, CS_GET, loc, CS_SYB_CHARSET, buffer, 32, nullptr);
    if (r == "ct_callback")
      rc = ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB, nullptr);
    if (r == "cs_config") rc = cs_config(ctx, CS_SET, CS_MESSAGE_CB, nullptr, CS_UNUSED, nullptr);
    EXPECT_EQ(rc, CS_FAIL) << routine;
    EXPECT_EQ(extra, nullptr);
  }
  // None of them changed anything: the recorder is still installed.
  CS_CSLIBMSG_FUNC handler = nullptr;
  // Reading the handler back shows that the failed cs_config SET did not replace the fixture's
  // recorder with the null handler it was given.
  ASSERT_EQ(cs_config(ctx, CS_GET, CS_MESSAGE_CB, &handler, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(handler, &octest::RecordCsMessage);
}

TEST(FaultHooks, ResetAndRearmReplaceTheCount) {
  CS_CONTEXT* ctx = nullptr;
  ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
  ARM_OR_SKIP("ct_init", 1);
  oc_fail_reset();
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);  // disarmed

  ASSERT_EQ(oc_fail_call("ct_exit", 1), 1);
  // Arming the same routine again replaces the count instead of adding a second fault. The first
  // ct_exit therefore succeeds, and the one after the re-init fails.
  ASSERT_EQ(oc_fail_call("ct_exit", 2), 1);  // replaces: the second call fails
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_FAIL);
  // The fault fired once and is spent, so retrying the same ct_exit succeeds.
  EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
}

// 8 threads times 50 allocations make 400 calls, more than the 150 armed. The count is shared by
// all threads, so only the 150th call overall fails, whichever thread makes it.
TEST(FaultHooks, ExactlyOneCallFailsAcrossThreads) {
  ARM_OR_SKIP("cs_ctx_alloc", 150);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 50; ++i) {
        CS_CONTEXT* ctx = nullptr;
        if (cs_ctx_alloc(CS_VERSION_100, &ctx) != CS_SUCCEED) {
          ++failures;
          continue;
        }
        cs_ctx_drop(ctx);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 1);
  oc_fail_reset();
}

}  // namespace
