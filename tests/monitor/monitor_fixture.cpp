// The offscreen environment and the monitor window fixture.
#include "monitor_fixture.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Forms.h"

// SendMessage blocks until the window's handler answers, and that handler runs on this thread's
// event loop, so the send is made from another thread while this thread keeps the loop running;
// sending from here would never get an answer.
LRESULT SendFromThread(HWND window, COPYDATASTRUCT record) {
  std::atomic<bool> done{false};
  LRESULT result = -1;
  std::thread sender([&] {
    result = SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    done = true;
    // Wakes the loop so that RunUntil checks `done` again.
    WidgetSet().WakeUp();
  });
  WidgetSet().RunUntil([&] { return done.load(); });
  // The sender captures `record` and `result` by reference, so it must be joined before they go
  // out of scope.
  sender.join();
  return result;
}

void MonitorWindowTest::SetUp() {
  String pattern = (std::filesystem::temp_directory_path() / "monitor_test_XXXXXX").string();
  // mkdtemp writes the directory's real name over the XXXXXX in `pattern`.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  FDir = pattern;
  Form = new Tf_main(Application);
  Form->SetWindowState(wsNormal);
  Form->Show();
  // Finds the window by class and caption, as another process would, and checks that it is this
  // form's own handle.
  Window = FindWindow("tf_main", "Kestrune");
  ASSERT_NE(Window, nullptr);
  ASSERT_EQ(Window, Form->Handle());
}

void MonitorWindowTest::TearDown() {
  delete Form;
  std::error_code ignored;
  // The error_code form keeps TearDown from throwing when removal fails.
  std::filesystem::remove_all(FDir, ignored);
}

std::vector<LRESULT> MonitorWindowTest::Feed(const std::vector<String>& texts) {
  std::vector<LRESULT> answers;
  for (const String& text : texts) {
    // The terminating NUL is sent and counted: "select 1" goes out as 9 bytes.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    answers.push_back(SendFromThread(Window, {99, static_cast<DWORD>(buffer.size()), buffer.data()}));
  }
  return answers;
}

bool MonitorWindowTest::RunEventsUntil(const std::function<bool()>& done) {
  // A waker bounds the wait should `done` never come true.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::atomic<bool> stop{false};
  // Waking the loop every 5 ms lets RunUntil see the deadline even when no event comes.
  std::thread waker([&] {
    while (!stop && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      WidgetSet().WakeUp();
    }
  });
  WidgetSet().RunUntil([&] { return done() || std::chrono::steady_clock::now() >= deadline; });
  stop = true;
  waker.join();
  // Asks `done` once more, so false means the deadline passed first.
  return done();
}

void MonitorWindowTest::UserSelects(const std::vector<int>& rows) {
  Form->lb_sqlstatement->WSSelectionChanged(rows, rows.empty() ? -1 : rows.back());
}

std::vector<String> MonitorWindowTest::Texts() const {
  std::vector<String> texts;
  for (const String& entry : Entries()) texts.push_back(SplitLogEntry(entry).Text);
  return texts;
}

String MonitorWindowTest::ReadFile(const String& path) {
  std::ifstream in(path, std::ios::binary);
  return String(std::istreambuf_iterator<char>(in), {});
}

TFileSizeLimit::TFileSizeLimit(rlim_t bytes) {
  // Changes only the soft limit and keeps the hard one; the destructor puts the saved limits back.
  getrlimit(RLIMIT_FSIZE, &FSaved);
  rlimit limit = FSaved;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FSaved); }
