// Messages from other processes read by the event loop of the user-interface
// thread: each reaches the window's handler on that thread, in order, with
// its answer back to the sender; a malformed or cut message ends only its own
// connection; a withdrawn window answers 0. The senders here go through the
// window's socket, as another process does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "Forms.h"
#include "WindowMessages.h"
#include "WindowMessagesInt.h"

namespace {

class Tf_loop_receiver : public TForm {
 public:
  using TForm::TForm;
  void WndProc(TMessage& Message) override {
    if (Message.Msg != WM_COPYDATA) return TForm::WndProc(Message);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    Texts.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
    OnUserInterfaceThread = OnUserInterfaceThread && std::this_thread::get_id() == FThread;
    Message.Result = 7;
  }
  std::vector<String> Texts;
  bool OnUserInterfaceThread = true;

 private:
  std::thread::id FThread = std::this_thread::get_id();
};

// Runs `work` on a thread of its own while this thread runs the event loop.
void WhileTheLoopRuns(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    WidgetSet().WakeUp();
  });
  WidgetSet().RunUntil([&] { return done.load(); });
  worker.join();
}

LRESULT SendText(HWND window, const String& text) {
  String copy = text;
  COPYDATASTRUCT record{99, static_cast<DWORD>(copy.size()), copy.data()};
  return win_internal::SendMessageThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

// A raw connection to the window's socket; -1 when it cannot be made.
int Connect(HWND window) {
  String path = win_internal::WindowDirectory() + "/" + win_internal::WindowSocketName(window);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the receiver closes the connection within a few seconds.
bool ClosedByTheReceiver(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 5000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
}

class LoopFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetCaption("Loop feed");
    Form.Show();
    Window = FindWindowA("tf_loop_receiver", "Loop feed");
    ASSERT_EQ(Window, Form.Handle());
  }
  void TearDown() override { Form.Hide(); }
  Tf_loop_receiver Form{nullptr};
  HWND Window = nullptr;
};

TEST_F(LoopFeed, EveryMessageReachesTheHandlerOnTheUserInterfaceThreadInOrder) {
  std::vector<LRESULT> answers;
  WhileTheLoopRuns([&] {
    for (int i = 0; i < 200; ++i) answers.push_back(SendText(Window, "line " + std::to_string(i)));
  });
  ASSERT_EQ(Form.Texts.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(answers[i], 7) << i;
    EXPECT_EQ(Form.Texts[i], "line " + std::to_string(i));
  }
  EXPECT_TRUE(Form.OnUserInterfaceThread);
}

TEST_F(LoopFeed, AMalformedMessageEndsOnlyItsOwnConnection) {
  int fd = Connect(Window);
  ASSERT_GE(fd, 0);
  char garbage[sizeof(win_internal::MessageHeader)];
  std::memset(garbage, 0x5A, sizeof garbage);
  bool closed = false;
  WhileTheLoopRuns([&] {
    closed = ::send(fd, garbage, sizeof garbage, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof garbage) &&
             ClosedByTheReceiver(fd);
  });
  ::close(fd);
  EXPECT_TRUE(closed);
  LRESULT answer = 0;
  WhileTheLoopRuns([&] { answer = SendText(Window, "after"); });
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(Form.Texts, std::vector<String>{"after"});
}

TEST_F(LoopFeed, AMessageCutShortIsNeverHandled) {
  int fd = Connect(Window);
  ASSERT_GE(fd, 0);
  win_internal::MessageHeader header{win_internal::MessageMagic, win_internal::WireVersion, 0, WM_COPYDATA, 100, 0, 99};
  char packet[sizeof header + 10] = {};
  std::memcpy(packet, &header, sizeof header);
  WhileTheLoopRuns([&] {
    (void)::send(fd, packet, sizeof packet, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ClosedByTheReceiver(fd);
  });
  ::close(fd);
  LRESULT answer = 0;
  WhileTheLoopRuns([&] { answer = SendText(Window, "whole"); });
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(Form.Texts, std::vector<String>{"whole"});
}

TEST(LoopFeedWithdrawal, AWindowWithdrawnWhileItsConnectionIsOpenAnswersZero) {
  HWND window = nullptr;
  auto* form = new Tf_loop_receiver(nullptr);
  form->SetCaption("Loop feed gone");
  form->Show();
  window = form->Handle();
  LRESULT first = 0;
  WhileTheLoopRuns([&] { first = SendText(window, "before"); });  // leaves a connection open
  ASSERT_EQ(first, 7);
  delete form;
  LRESULT second = -1;
  WhileTheLoopRuns([&] { second = SendText(window, "after"); });
  EXPECT_EQ(second, 0);
}

}  // namespace
