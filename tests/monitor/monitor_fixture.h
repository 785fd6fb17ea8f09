// The monitor tests' environment: one Qt application on the offscreen
// platform for the process, windows published in a directory of the test's
// own, and a fixture that shows a fresh Tf_main and feeds it through the
// real window feed from another thread.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <vector>

#include "WindowMessages.h"
#include "u_main.h"

// Sends one record to a window from a thread of its own while this thread
// runs the event loop; returns the handler's answer.
LRESULT SendFromThread(HWND window, COPYDATASTRUCT record);

// A full disk for the files this process writes, while it lives: no file
// grows past `bytes` (the process's file-size limit).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FSaved{};
};

class MonitorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends each text as the component set's sender does; returns the answers.
  std::vector<LRESULT> Feed(const std::vector<String>& texts);
  LRESULT FeedOne(const String& text) { return Feed(std::vector<String>{text}).at(0); }
  // Runs the event loop until `done` gives true, for at most a few seconds;
  // whether it did.
  static bool RunEventsUntil(const std::function<bool()>& done);
  // The user selects these entries and clicks the last of them.
  void UserSelects(const std::vector<int>& rows);
  std::vector<String> Entries() const { return Form->lb_sqlstatement->ItemsStrings(); }
  // The text field of each entry.
  std::vector<String> Texts() const;
  // A path in the test's own directory.
  String PathOf(const String& name) const { return FDir + "/" + name; }
  static String ReadFile(const String& path);

  Tf_main* Form = nullptr;
  HWND Window = nullptr;
  String FDir;
};
