// The shell's "open": the address reaches the opener as one argument of its
// own, whatever it holds, both as the seam sees the command and as a real
// opener program receives it; other operations and unusable addresses start
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ReceiverProcess.h"
#include "ShellApi.h"

namespace {

int Code(HINSTANCE result) { return static_cast<int>(reinterpret_cast<std::intptr_t>(result)); }

const char* const kAddresses[] = {
    "https://example.org/",
    "https://example.org/a page with blanks",
    "https://example.org/?q=\"quoted\"&r='single'",
    "https://example.org/; rm -rf ~; echo done",
    "https://example.org/$(touch injected)`touch injected`|cat&",
    "file name with\ttab\nand line",
    "mailto:someone@example.org",
};

class ShellSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetShellSeam([this](const TShellCommand& command) {
      Commands.push_back(command);
      return Accept;
    });
  }
  void TearDown() override { SetShellSeam(nullptr); }
  std::vector<TShellCommand> Commands;
  bool Accept = true;
};

TEST_F(ShellSeamTest, TheAddressIsOneArgumentOfTheOpener) {
  for (const char* address : kAddresses) {
    SCOPED_TRACE(address);
    Commands.clear();
    EXPECT_GT(Code(ShellExecute(nullptr, "open", address, "", "", SW_HIDE)), 32);
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(Commands[0].Arguments, (std::vector<String>{"xdg-open", address}));
    EXPECT_EQ(Commands[0].Directory, "");
  }
}

TEST_F(ShellSeamTest, ANullOperationOpensAndADirectoryIsKept) {
  EXPECT_GT(Code(ShellExecute(nullptr, nullptr, "https://example.org/", nullptr, "/", SW_SHOWNORMAL)), 32);
  ASSERT_EQ(Commands.size(), 1u);
  EXPECT_EQ(Commands[0].Directory, "/");
  EXPECT_EQ(Commands[0].Arguments.size(), 2u) << "parameters are not passed on";
}

TEST_F(ShellSeamTest, OtherOperationsAndUnusableAddressesStartNothing) {
  struct Case {
    const char* Operation;
    const char* Address;
    int Result;
  } cases[] = {
      {"print", "https://example.org/", SE_ERR_NOASSOC},
      {"OPEN", "https://example.org/", SE_ERR_NOASSOC},
      {"open", "", SE_ERR_FNF},
      {"open", nullptr, SE_ERR_FNF},
      {"open", "--help", SE_ERR_FNF},
      {"open", "-x", SE_ERR_FNF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.Operation) + " " + (c.Address ? c.Address : "(null)"));
    EXPECT_EQ(Code(ShellExecute(nullptr, c.Operation, c.Address, nullptr, nullptr, SW_HIDE)), c.Result);
  }
  EXPECT_TRUE(Commands.empty());
}

TEST_F(ShellSeamTest, AStartThatFailsIsReportedAsSuch) {
  Accept = false;
  EXPECT_LE(Code(ShellExecute(nullptr, "open", "https://example.org/", nullptr, nullptr, SW_HIDE)), 32);
}

// A stand-in opener on the PATH writes the arguments it got, one a line
// after their count, so that the real start is checked end to end.
TEST(ShellExecuteTest, ARealOpenerGetsTheAddressWhole) {
  ScopedWindowsDir scratch;
  String bin = scratch.Path() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
  String out = scratch.Path() + "/args";
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\n"
              "{ echo \"$#\"; for a in \"$@\"; do printf '%s|' \"$a\"; done; } > \"$OPENER_OUT.part\"\n"
              "mv \"$OPENER_OUT.part\" \"$OPENER_OUT\"\n";
  }
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
  String oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  ::setenv("OPENER_OUT", out.c_str(), 1);

  const String address = "https://example.org/a b;touch injected \"q\" 'r' $(touch injected)";
  EXPECT_GT(Code(ShellExecute(nullptr, "open", address.c_str(), "", scratch.Path().c_str(), SW_HIDE)), 32);
  // The opener runs on its own; wait for what it wrote, however long it takes to start.
  for (int i = 0; i < 6000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", oldPath.c_str(), 1);
  ::unsetenv("OPENER_OUT");
  std::ifstream in(out);
  String count, args;
  std::getline(in, count);
  std::getline(in, args);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(args, address + "|");
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/injected"));
}

}  // namespace
