// Runs the checks of the C client in c_published.c, each on a connection
// logged in to a fresh embedded server. A check gives the number of the
// first step that did not do what it should; 0 is a pass.
#include "ServerFixture.h"

extern "C" {
int oc_c_describe_and_bind(CS_CONNECTION* con);
int oc_c_table_varchar(CS_CONNECTION* con);
int oc_c_cursor_status(CS_CONNECTION* con);
int oc_c_two_cursors(CS_CONNECTION* con);
int oc_c_signal_cancel(CS_CONNECTION* con, int runs, int* canceled_runs);
}

namespace {

struct CCheck {
  const char* name;
  int (*check)(CS_CONNECTION*);
};

class CPublishedTest : public octest::ServerTest,
                       public ::testing::WithParamInterface<CCheck> {};

TEST_P(CPublishedTest, RunsFromC) {
  CS_CONNECTION* con = Alloc(false);
  ASSERT_EQ(Login(con, "sa", octest::kSaPassword), CS_SUCCEED);
  EXPECT_EQ(GetParam().check(con), 0) << "the step number that failed";
  EXPECT_TRUE(CtMessages().empty()) << CtMessages().front().message.msgstring;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CPublishedTest,
    ::testing::Values(CCheck{"DescribeAndBind", oc_c_describe_and_bind},
                      CCheck{"TableVarchar", oc_c_table_varchar},
                      CCheck{"CursorStatus", oc_c_cursor_status},
                      CCheck{"TwoCursors", oc_c_two_cursors}),
    [](const ::testing::TestParamInfo<CCheck>& info) { return std::string(info.param.name); });

// A timer signal every 2 ms whose handler cancels the command being
// fetched, a hundred runs over: none hangs, each ends as published, and
// the timer's cancels do reach the fetches.
class CCancelTest : public octest::ServerTest {};

TEST_F(CCancelTest, CancelFromASignalHandlerEndsTheFetch) {
  CS_CONNECTION* con = Alloc(false);
  ASSERT_EQ(Login(con, "sa", octest::kSaPassword), CS_SUCCEED);
  int canceled = 0;
  EXPECT_EQ(oc_c_signal_cancel(con, 100, &canceled), 0) << "the step number that failed";
  EXPECT_GT(canceled, 0);
  EXPECT_TRUE(CtMessages().empty()) << CtMessages().front().message.msgstring;
}

}  // namespace
