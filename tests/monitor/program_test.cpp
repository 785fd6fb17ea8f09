// The program VorbiskMain as a process of its own: its window is found by
// class and caption and logs what another process sends it, and an end
// signal ends it cleanly, its window withdrawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "WindowMessages.h"

namespace {

class VorbiskMain : public ::testing::TestWithParam<int> {};

TEST_P(VorbiskMain, ItsWindowTakesTheFeedOfAnotherProcessAndAnEndSignalEndsItCleanly) {
  std::string pattern = (std::filesystem::temp_directory_path() / "monitor_program_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  // Removed however the test ends.
  struct Remover {
    std::string Dir;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(Dir, ignored);
    }
  } remover{dir};
  setenv("CTLIB_WINDOWS_DIR", dir.c_str(), 1);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(VORBISK_PATH, VORBISK_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // A test that stops early does not leave the program running.
  struct Reaper {
    pid_t Pid;
    bool Reaped = false;
    ~Reaper() {
      if (Reaped) return;
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  } reaper{pid};
  HWND window = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!window && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window = FindWindow("tf_main", "Kestrune");
  }
  ASSERT_NE(window, nullptr) << "the program's window did not come up";
  EXPECT_EQ(FindWindow("tf_main", "Vorbisk"), nullptr);  // the title is the application's, not the window's
  String text = "select 1";
  COPYDATASTRUCT record{99, static_cast<DWORD>(text.size() + 1), text.data()};
  EXPECT_EQ(SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 1);
  COPYDATASTRUCT empty{99, 0, nullptr};
  EXPECT_EQ(SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
  kill(pid, GetParam());
  int status = 0;
  waitpid(pid, &status, 0);
  reaper.Reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended by the signal instead of by itself";
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the window was not withdrawn";
}

INSTANTIATE_TEST_SUITE_P(EndSignals, VorbiskMain, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
