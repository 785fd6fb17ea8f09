// The program Quorrin as a process of its own: at start it shows its main
// window, class Tf_main with no caption, as its only window, and writes
// nothing: neither beside its interfaces file nor in its working folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "EmbeddedServer.h"
#include "WindowMessages.h"

namespace {

namespace fs = std::filesystem;

// The files below `dir`, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) files.push_back(fs::relative(entry.path(), dir));
  std::sort(files.begin(), files.end());
  return files;
}

TEST(QuorrinProgram, StartsWithItsMainWindowAloneAndWritesNothing) {
  testsupport::TempDirectory windows("quorrin-windows");
  testsupport::TempDirectory sybase("quorrin-sybase");
  testsupport::TempDirectory work("quorrin-work");
  fs::create_directories(sybase.Path() + "/INI");
  testsupport::WriteWholeFile(sybase.Path() + "/INI/SQL.INI", "[DEMO]\nquery=EMBEDDED," + sybase.Path() + "/none\n");
  const std::vector<std::string> before = FilesBelow(sybase.Path());
  setenv("CTLIB_WINDOWS_DIR", windows.Path().c_str(), 1);

  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SYBASE", sybase.Path().c_str(), 1);
    if (chdir(work.Path().c_str()) != 0) _exit(126);
    execl(QUORRIN_PATH, QUORRIN_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  HWND window = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!window && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window = FindWindow("tf_main", "");
  }
  EXPECT_NE(window, nullptr) << "the main window did not come up";
  // Give any other window the program might make the time to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int published = 0;
  for (const auto& entry : fs::directory_iterator(windows.Path()))
    if (entry.path().extension() == ".info") ++published;
  EXPECT_EQ(published, 1) << "one top-level window";
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the program ended before it was told to";
  EXPECT_EQ(FilesBelow(sybase.Path()), before);
  EXPECT_TRUE(FilesBelow(work.Path()).empty());
  // The window's published entry of the killed process goes with the folder.
}

}  // namespace
