// The windowing system of the visual tests: one Qt application for the test
// process, on the offscreen platform, made before the first test, with the
// process's windows published in a directory of its own so that parallel
// test processes never find each other's windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Forms.h"

namespace {

class TQtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctlib_windows_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    setenv("CTLIB_WINDOWS_DIR", FDir.c_str(), 1);
    Application->Initialize();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

 private:
  std::string FDir;
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment);

}  // namespace
