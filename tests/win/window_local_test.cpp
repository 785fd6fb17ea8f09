// Windows of the sending process itself: a send from the user-interface
// thread runs the handler at once, a send from a worker through Synchronize,
// and the listener, driven through the socket from inside the process,
// hands messages to the user-interface thread and copes with a handler that
// withdraws its own window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ReceiverProcess.h"
#include "Thread.h"
#include "WindowMessages.h"
#include "WindowMessagesInt.h"

namespace {

using namespace win_internal;

class LocalWindowTest : public ::testing::Test {
 protected:
  // Marks the test's own thread as the user-interface thread. IsMainThread in the handlers depends
  // on it, and so does the choice between calling a handler at once and queueing it through
  // Synchronize.
  void SetUp() override { SetMainThread(); }
  void TearDown() override {
    // This also unregisters handles that a test has already withdrawn, such as the one at 145. The
    // test at 172 shows that unregistering a handle no longer known leaves the others alone.
    for (HWND w : Windows) UnregisterTopLevelWindow(w);
  }
  // expectPublished is false only where the directory refuses publication. Each handle is kept in
  // Windows so that TearDown withdraws it.
  HWND Register(const String& caption, TWindowMessageHandler handler, bool expectPublished = true) {
    HWND window = AllocateWindowHandle();
    EXPECT_EQ(RegisterTopLevelWindow(window, "Tf_main", caption, std::move(handler)), expectPublished);
    Windows.push_back(window);
    return window;
  }
  // Runs `work` on a worker while this (user-interface) thread serves the
  // Synchronize queue, as an event loop would.
  void OnWorker(const std::function<void()>& work) {
    // The worker sets done before ReleaseSynchronizeWaiters. A waiter woken by the release then
    // finds the predicate true and stops serving.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
      ReleaseSynchronizeWaiters();
    });
    ServeSynchronizeUntil([&] { return done.load(); });
    // The join comes after serving ends, because work and the flag live on this frame and are
    // captured by reference.
    worker.join();
  }

  ScopedWindowsDir Dir;
  std::vector<HWND> Windows;
};

LRESULT Send(HWND window, COPYDATASTRUCT& record) {
  // The fixed wParam of 42 lets tests check that it reaches the handler unchanged.
  return SendMessage(window, WM_COPYDATA, 42, reinterpret_cast<LPARAM>(&record));
}

TEST_F(LocalWindowTest, HandlesAreDistinctAndCarryTheProcess) {
  HWND a = AllocateWindowHandle(), b = AllocateWindowHandle();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // The process id sits above bit 24 of the handle. For pid 1234, each handle lies between
  // 1234<<24 and 1235<<24, less one.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) >> 24, static_cast<std::uintptr_t>(::getpid()));
}

TEST_F(LocalWindowTest, ASendFromTheUserInterfaceThreadRunsTheHandlerAtOnce) {
  std::thread::id ranOn;
  LPARAM seen = 0;
  WPARAM seenW = 0;
  HWND window = Register("Kestrune", [&](UINT, WPARAM w, LPARAM l) {
    ranOn = std::this_thread::get_id();
    seen = l;
    seenW = w;
    return LRESULT(3);
  });
  // A cbData of 2 covers "a" and its terminating zero byte.
  COPYDATASTRUCT record{99, 2, const_cast<char*>("a")};
  // The window was registered with class "Tf_main" and is looked up as "tf_main", so the class
  // lookup ignores case.
  EXPECT_EQ(Send(FindWindow("tf_main", "Kestrune"), record), 3);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seen, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(seenW, 42u);
  (void)window;
}

TEST_F(LocalWindowTest, ASendFromAWorkerRunsTheHandlerOnTheUserInterfaceThreadInOrder) {
  std::vector<String> lines;
  bool onMain = true;
  HWND window = Register("Kestrune", [&](UINT, WPARAM, LPARAM l) {
    onMain = onMain && IsMainThread();
    auto* record = reinterpret_cast<COPYDATASTRUCT*>(l);
    lines.emplace_back(static_cast<const char*>(record->lpData), record->cbData);
    return LRESULT(1);
  });
  std::vector<LRESULT> results;
  // Each Send blocks until the handler has run on this thread. This keeps the 50 lines in order,
  // and text outlives the call that reads it.
  OnWorker([&] {
    for (int i = 0; i < 50; ++i) {
      String text = "line " + std::to_string(i);
      COPYDATASTRUCT record{99, static_cast<DWORD>(text.size()), text.data()};
      results.push_back(Send(FindWindow("tf_main", "Kestrune"), record));
    }
  });
  EXPECT_TRUE(onMain);
  ASSERT_EQ(lines.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i));
  EXPECT_EQ(results, std::vector<LRESULT>(50, 1));
  (void)window;
}

TEST_F(LocalWindowTest, AHandlerThatRaisesAnswersZero) {
  // All three paths tested here answer 0 when the handler throws: the direct call, Synchronize and
  // the socket listener.
  HWND window = Register("Kestrune", [](UINT, WPARAM, LPARAM) -> LRESULT { throw Exception("no"); });
  COPYDATASTRUCT record{99, 0, nullptr};
  EXPECT_EQ(Send(window, record), 0);
  LRESULT fromWorker = -1;
  OnWorker([&] { fromWorker = Send(window, record); });
  EXPECT_EQ(fromWorker, 0);
  LRESULT throughSocket = -1;
  // The socket send happens on a worker. The listener hands the message to the user-interface
  // thread, which must be serving Synchronize.
  OnWorker([&] { throughSocket = SendMessageThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)); });
  EXPECT_EQ(throughSocket, 0);
}

TEST_F(LocalWindowTest, TheListenerHandsMessagesToTheUserInterfaceThreadWithACopyOfTheData) {
  String got;
  const void* gotPointer = nullptr;
  bool onMain = false;
  HWND window = Register("Kestrune", [&](UINT, WPARAM w, LPARAM l) {
    auto* record = reinterpret_cast<COPYDATASTRUCT*>(l);
    onMain = IsMainThread();
    gotPointer = record->lpData;
    got.assign(static_cast<const char*>(record->lpData), record->cbData);
    return LRESULT(record->dwData + w);
  });
  // The data holds a zero byte and is 9 bytes long, so the copy must follow cbData rather than
  // stop at the zero. The result of 15 is dwData 10 plus wParam 5.
  String text("with\0zero", 9);
  COPYDATASTRUCT record{10, 9, text.data()};
  LRESULT result = 0;
  OnWorker([&] { result = SendMessageThroughSocket(window, WM_COPYDATA, 5, reinterpret_cast<LPARAM>(&record)); });
  EXPECT_EQ(result, 15);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(got, text);
  EXPECT_NE(gotPointer, text.data());
}

TEST_F(LocalWindowTest, AHandlerMayWithdrawItsOwnWindow) {
  // window is declared before Register so that the lambda, which captures it by reference, sees
  // the handle assigned at 143.
  HWND window = nullptr;
  int calls = 0;
  window = Register("Kestrune", [&](UINT, WPARAM, LPARAM) {
    ++calls;
    UnregisterTopLevelWindow(window);
    return LRESULT(5);
  });
  COPYDATASTRUCT record{99, 0, nullptr};
  LRESULT first = 0, second = -1;
  // The first send runs the handler, which withdraws the window and answers 5. The second send
  // finds no window and answers 0 without calling the handler, so calls stays at 1.
  OnWorker([&] {
    first = SendMessageThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    second = SendMessageThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
  });
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  // Withdrawing the window removed both its info entry and its socket entry from the directory.
  EXPECT_TRUE(Dir.Entries().empty());
  EXPECT_EQ(Send(window, record), 0);
}

TEST_F(LocalWindowTest, RegistrationRulesAndCaptions) {
  HWND window = Register("Kestrune", [](UINT, WPARAM, LPARAM) { return LRESULT(1); });
  // A registered handle is refused a second time, even under another class and caption. The
  // refused class stays unfindable.
  EXPECT_FALSE(RegisterTopLevelWindow(window, "Other", "Other", nullptr)) << "a handle is registered once";
  EXPECT_FALSE(RegisterTopLevelWindow(nullptr, "Tf_main", "Kestrune", nullptr));
  EXPECT_EQ(FindWindow("other", "Other"), nullptr);
  // A published window has exactly two entries: its info file and its socket.
  EXPECT_EQ(Dir.Entries(), (std::vector<String>{WindowInfoName(window), WindowSocketName(window)}));
  EXPECT_TRUE(SetWindowCaption(window, "Renamed"));
  EXPECT_EQ(FindWindow("tf_main", "Renamed"), window);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  // A fresh handle that was never registered has no caption to change.
  EXPECT_FALSE(SetWindowCaption(AllocateWindowHandle(), "x"));
  UnregisterTopLevelWindow(AllocateWindowHandle());  // unknown: nothing happens
  EXPECT_EQ(FindWindow("tf_main", "Renamed"), window);
}

TEST_F(LocalWindowTest, AnotherProcessSeesTheCaptionChange) {
  HWND window = Register("Kestrune", [](UINT, WPARAM, LPARAM) { return LRESULT(1); });
  ASSERT_TRUE(SetWindowCaption(window, "Renamed"));
  WindowInfo info;
  // The test reads the published info file raw and decodes it, as another process would.
  std::ifstream in(Dir.Path() + "/" + WindowInfoName(window), std::ios::binary);
  String bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(DecodeWindowInfo(bytes, info));
  EXPECT_EQ(info.Caption, "Renamed");
  EXPECT_EQ(info.ClassName, "Tf_main");
  EXPECT_EQ(info.Process, ::getpid());
}

TEST_F(LocalWindowTest, WithARefusedDirectoryAWindowIsFoundInItsOwnProcessOnly) {
  // With mode 0755 other users can read the directory. Registration is then expected to return
  // false, and nothing is published.
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  int calls = 0;
  HWND window = Register("Kestrune", [&](UINT, WPARAM, LPARAM) { return LRESULT(++calls); }, false);
  EXPECT_TRUE(Dir.Entries().empty());
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), window);
  COPYDATASTRUCT record{99, 0, nullptr};
  EXPECT_EQ(Send(window, record), 1);
  // The window is still found and served directly in-process, but with no socket published, a send
  // through the socket answers 0.
  EXPECT_EQ(SendMessageThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0);
}

}  // namespace

namespace {

int OpenDescriptors() {
  int count = 0;
  // This counts the entries of /proc/self/fd, which is Linux-only.
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Connections kept for windows that have gone are let go, however many
// windows come and go.
TEST_F(LocalWindowTest, ConnectionsToWithdrawnWindowsDoNotPileUp) {
  // A round registers 40 windows and sends one message to each through the socket, then withdraws
  // them all. Windows is cleared so that TearDown skips them.
  auto round = [&] {
    std::vector<HWND> windows;
    for (int i = 0; i < 40; ++i) windows.push_back(Register("w" + std::to_string(i), [](UINT, WPARAM, LPARAM) { return LRESULT(1); }));
    COPYDATASTRUCT record{1, 0, nullptr};
    int answered = 0;
    OnWorker([&] {
      // Each handler answers 1, so the sum counts the replies. A total of 40 means every send
      // arrived.
      for (HWND w : windows) answered += static_cast<int>(SendMessageThroughSocket(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)));
    });
    EXPECT_EQ(answered, 40);
    for (HWND w : windows) UnregisterTopLevelWindow(w);
    Windows.clear();
  };
  round();  // the listener and the pool are set up
  const int before = OpenDescriptors();
  // If each round leaked 40 connections, 12 rounds would add 480 descriptors, well past the margin
  // of 200.
  for (int i = 0; i < 12; ++i) round();
  // The listener drops its ends when it wakes up, a round or two late at
  // worst, and the pool then lets go of ours; kept for good, they would add
  // 40 a round.
  EXPECT_LE(OpenDescriptors(), before + 200);
}

}  // namespace
