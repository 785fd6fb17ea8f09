// A program that leaves its forms to the application object ends cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

TEST(ProgramEnd, FormsLeftToTheApplicationEndCleanly) {
  std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + EXIT_PROBE_PATH + " 2>/dev/null";
  int status = std::system(command.c_str());
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status)) << "the program ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
