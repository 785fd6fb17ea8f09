// The headers used from C: the C client in c_sequence.c compiles as C,
// links against every declared call (its table of their addresses) and runs
// the context start-up.
#include <string>

#include "OpenClientTestSupport.h"

extern "C" int oc_c_sequence(char* charset);

namespace {

TEST(CInterface, StartUpSequenceRunsFromC) {
  char charset[32] = {};
  EXPECT_EQ(oc_c_sequence(charset), 0) << "the step number that failed";
  EXPECT_FALSE(std::string(charset).empty());
}

TEST(CInterface, CallsNotBuiltYetFailAndClearTheirOutputs) {
  CS_CONNECTION* con = reinterpret_cast<CS_CONNECTION*>(0x1);
  CS_COMMAND* cmd = reinterpret_cast<CS_COMMAND*>(0x1);
  CS_BLKDESC* blk = reinterpret_cast<CS_BLKDESC*>(0x1);
  CS_INT rows = 9;
  EXPECT_EQ(ct_con_alloc(nullptr, &con), CS_FAIL);
  EXPECT_EQ(ct_cmd_alloc(nullptr, &cmd), CS_FAIL);
  EXPECT_EQ(blk_alloc(nullptr, BLK_VERSION_100, &blk), CS_FAIL);
  EXPECT_EQ(ct_fetch(nullptr, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_FAIL);
  EXPECT_EQ(con, nullptr);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(blk, nullptr);
  EXPECT_EQ(rows, 0);
}

}  // namespace
