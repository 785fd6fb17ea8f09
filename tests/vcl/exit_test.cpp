// A program that leaves its forms to the application object ends cleanly,
// and the windows of those forms are withdrawn from the window directory
// as the forms go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The probe's window directory under the temporary folder the environment
// names, removed with what it holds however the test ends.
struct ProbeWindows {
  std::string Path;
  ProbeWindows() {
    std::string pattern = (std::filesystem::temp_directory_path() / "exit-probe-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
  }
  ~ProbeWindows() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
};

TEST(ProgramEnd, FormsLeftToTheApplicationEndCleanly) {
  ProbeWindows probe;
  ASSERT_FALSE(probe.Path.empty());
  const std::string& windows = probe.Path;
  std::string command = "CTLIB_WINDOWS_DIR=" + windows + " QT_QPA_PLATFORM=offscreen " + EXIT_PROBE_PATH +
                        " 2>/dev/null";
  int status = std::system(command.c_str());
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status)) << "the program ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string left;
  for (const auto& entry : std::filesystem::directory_iterator(windows)) left += entry.path().filename().string() + " ";
  EXPECT_EQ(left, "") << "no window is left published after the program ends";
}
