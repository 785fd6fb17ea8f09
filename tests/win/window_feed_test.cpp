// Window lookup and WM_COPYDATA between processes: a receiver process
// publishes a window, the test finds it and sends to it, and reads back what
// the receiver got. Also what a dead, withdrawn or busy receiver does to the
// sender, and messages sent raw to a receiver's socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ReceiverProcess.h"
#include "WindowMessages.h"
#include "WindowMessagesInt.h"

namespace {

using namespace win_internal;

LRESULT SendCopyData(HWND window, ULONG_PTR tag, const String& data, WPARAM wParam = 0) {
  COPYDATASTRUCT record{tag, static_cast<DWORD>(data.size()),
                        data.empty() ? nullptr : const_cast<char*>(data.data())};
  return SendMessage(window, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&record));
}

struct LookupCase {
  const char* ClassName;
  const char* Caption;
  bool Found;
};

// Class names compare without regard to case, captions exactly; a null
// argument matches anything.
const LookupCase kLookups[] = {
    {"tf_main", "Kestrune", true},   {"Tf_main", "Kestrune", true},  {"TF_MAIN", "Kestrune", true},
    {nullptr, "Kestrune", true},     {"tf_main", nullptr, true},     {"tf_main", "kestrune", false},
    {"tf_main", "KESTRUNE", false},  {"tf_main", "Kestrune ", false}, {"tf_main", "Kestrun", false},
    {"tf_mai", "Kestrune", false},   {"tf_main ", "Kestrune", false}, {"tf_main", "", false},
    {"", "Kestrune", false},
};

// Every case runs against a receiver whose listener hands the messages to its
// main thread and against one whose own event loop reads them.
class WindowFeedTest : public ::testing::TestWithParam<ReceiverServing> {
 protected:
  ScopedWindowsDir Dir;
};

INSTANTIATE_TEST_SUITE_P(Serving, WindowFeedTest,
                         ::testing::Values(ReceiverServing::Listener, ReceiverServing::EventLoop),
                         [](const auto& info) {
                           return info.param == ReceiverServing::Listener ? String("Listener") : String("EventLoop");
                         });

TEST_P(WindowFeedTest, FindWindowInAnotherProcessByClassWithoutCaseAndExactCaption) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  for (const auto& c : kLookups) {
    SCOPED_TRACE(String(c.ClassName ? c.ClassName : "(null)") + " / " + (c.Caption ? c.Caption : "(null)"));
    EXPECT_EQ(FindWindow(c.ClassName, c.Caption), c.Found ? receiver.Window() : nullptr);
  }
}

TEST_P(WindowFeedTest, FindWindowInThisProcessFollowsTheSameRules) {
  HWND window = AllocateWindowHandle();
  ASSERT_TRUE(RegisterTopLevelWindow(window, "Tf_main", "Kestrune", [](UINT, WPARAM, LPARAM) { return 1; }));
  for (const auto& c : kLookups) {
    SCOPED_TRACE(String(c.ClassName ? c.ClassName : "(null)") + " / " + (c.Caption ? c.Caption : "(null)"));
    EXPECT_EQ(FindWindow(c.ClassName, c.Caption), c.Found ? window : nullptr);
  }
  UnregisterTopLevelWindow(window);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
}

TEST_P(WindowFeedTest, TheWindowWithTheRightCaptionIsChosenAmongSeveral) {
  ReceiverProcess other("Tf_main", "Kestrune - old", 1, false, GetParam());
  ReceiverProcess right("Tf_main", "Kestrune", 1, false, GetParam());
  ReceiverProcess otherClass("Tf_other", "Kestrune", 1, false, GetParam());
  ASSERT_NE(other.Window(), nullptr);
  ASSERT_NE(right.Window(), nullptr);
  ASSERT_NE(otherClass.Window(), nullptr);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), right.Window());
  EXPECT_EQ(FindWindow("tf_main", "Kestrune - old"), other.Window());
  EXPECT_EQ(FindWindow("TF_OTHER", "Kestrune"), otherClass.Window());
}

TEST_P(WindowFeedTest, ACaptionChangeIsFoundByTheNewCaptionOnly) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  ASSERT_TRUE(receiver.Command("caption Kestrune (paused)"));
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune (paused)"), receiver.Window());
}

TEST_P(WindowFeedTest, MessagesArriveInOrderWithExactlyTheirBytes) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  for (int i = 0; i < 200; ++i) {
    String data;
    for (int j = 0; j < i % 37; ++j) data.push_back(static_cast<char>((i * 7 + j * 13) & 0xFF));  // zero bytes too
    ASSERT_EQ(SendCopyData(receiver.Window(), 1000 + i, data, static_cast<WPARAM>(i)), 1);
    ReceivedMessage got;
    ASSERT_TRUE(receiver.NextMessage(got)) << "message " << i;
    EXPECT_EQ(got.Msg, WM_COPYDATA);
    EXPECT_EQ(got.WParam, static_cast<WPARAM>(i));
    EXPECT_EQ(got.DwData, static_cast<ULONG_PTR>(1000 + i));
    ASSERT_EQ(got.CbData, data.size());
    EXPECT_EQ(got.NullData, data.empty());
    EXPECT_EQ(got.Data, data);
  }
}

TEST_P(WindowFeedTest, ALargeRecordArrivesWholeAndOneOverTheLimitIsNotSent) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  String big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  // The receiver's report is larger than a pipe holds: read it while the send waits.
  LRESULT result = 0;
  std::thread sender([&] { result = SendCopyData(receiver.Window(), 5, big); });
  ReceivedMessage got;
  bool reported = receiver.NextMessage(got);
  sender.join();
  ASSERT_TRUE(reported);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(got.Data, big);

  // Only the count matters for the refusal, so the record may point at a
  // small buffer: nothing must be read from it.
  char small[1] = {'x'};
  COPYDATASTRUCT tooBig{6, MaxCopyDataSize + 1, small};
  EXPECT_EQ(SendMessage(receiver.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&tooBig)), 0);
  ASSERT_EQ(SendCopyData(receiver.Window(), 7, "after"), 1);
  ASSERT_TRUE(receiver.NextMessage(got));
  EXPECT_EQ(got.DwData, 7u);
}

TEST_P(WindowFeedTest, TheHandlersAnswerIsTheSendersResult) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 0, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  EXPECT_EQ(SendCopyData(receiver.Window(), 99, "paused"), 0);
  ReceivedMessage got;
  ASSERT_TRUE(receiver.NextMessage(got));  // delivered all the same
  EXPECT_EQ(got.Data, "paused");
  ASSERT_TRUE(receiver.Command("answer 7"));
  EXPECT_EQ(SendCopyData(receiver.Window(), 99, "x"), 7);
  ASSERT_TRUE(receiver.NextMessage(got));
}

TEST_P(WindowFeedTest, OtherMessagesAndRecordlessSendsReachNoHandler) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  COPYDATASTRUCT record{1, 0, nullptr};
  EXPECT_EQ(SendMessage(receiver.Window(), WM_COPYDATA + 1, 0, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_EQ(SendMessage(receiver.Window(), WM_COPYDATA, 0, 0), 0);
  COPYDATASTRUCT noData{1, 5, nullptr};
  EXPECT_EQ(SendMessage(receiver.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&noData)), 0);
  EXPECT_EQ(SendMessage(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0);
  ASSERT_EQ(SendCopyData(receiver.Window(), 2, "only this"), 1);
  ReceivedMessage got;
  ASSERT_TRUE(receiver.NextMessage(got));
  EXPECT_EQ(got.DwData, 2u);
}

TEST_P(WindowFeedTest, AKilledReceiverIsSkippedAndItsEntriesCleanedUpOnceItIsGone) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  HWND window = receiver.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(FindWindow("tf_main", "Kestrune"), window);  // keeps a connection open
  ASSERT_EQ(Dir.Entries().size(), 2u);

  receiver.Kill(false);  // not reaped yet: its process id still exists
  EXPECT_EQ(SendCopyData(window, 99, "lost"), 0);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  EXPECT_EQ(Dir.Entries().size(), 2u) << "a process that still exists keeps its entries";

  receiver.Kill(true);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  EXPECT_TRUE(Dir.Entries().empty());
  EXPECT_EQ(SendCopyData(window, 99, "lost"), 0);
}

TEST_P(WindowFeedTest, AReceiverThatDiesWhileHandlingReleasesTheSender) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  ASSERT_TRUE(receiver.Command("hang"));
  LRESULT result = -1;
  std::thread sender([&] { result = SendCopyData(receiver.Window(), 99, "never answered"); });
  ReceivedMessage got;
  EXPECT_TRUE(receiver.NextMessage(got));  // the handler has it and will not return
  receiver.Kill();
  sender.join();
  EXPECT_EQ(result, 0);
}

TEST_P(WindowFeedTest, AWithdrawnWindowIsNotFoundAndAnswersZero) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  HWND window = receiver.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(SendCopyData(window, 1, "first"), 1);
  ReceivedMessage got;
  ASSERT_TRUE(receiver.NextMessage(got));
  ASSERT_TRUE(receiver.Command("quit"));
  for (int i = 0; i < 2000 && receiver.Running(); ++i) ::usleep(10000);
  EXPECT_FALSE(receiver.Running());
  EXPECT_TRUE(Dir.Entries().empty());
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  EXPECT_EQ(SendCopyData(window, 1, "late"), 0);
}

TEST_P(WindowFeedTest, EntriesThatAreNotWindowsAreIgnored) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  auto write = [&](const String& name, const String& bytes) {
    std::ofstream(Dir.Path() + "/" + name, std::ios::binary) << bytes;
  };
  WindowInfo fake{"Tf_main", "Kestrune", 1};  // the handle below does not carry process 1
  write("w00000000000000aa.info", EncodeWindowInfo(fake));
  write("w00000000000000ab.info", "garbage");
  write("w00000000000000ac.info", String(MaxWindowInfoSize + 1, 'x'));
  write("W00000000000000AD.info", EncodeWindowInfo(fake));
  ASSERT_EQ(::mkdir((Dir.Path() + "/w00000000000000ae.info").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((Dir.Path() + "/" + WindowInfoName(receiver.Window())).c_str(),
                      (Dir.Path() + "/w00000000000000af.info").c_str()),
            0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FindWindow("tf_main", "Kestrune"), receiver.Window());
  // Nothing it could not judge was removed.
  EXPECT_EQ(Dir.Entries().size(), 2u + 6u);
}

// ---------------------------------------------------------------------------
// Raw bytes to a receiver's socket

int ConnectRaw(const String& dir, HWND window) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A receiver that failed to answer or to close makes the test fail, not hang.
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  String path = dir + "/" + WindowSocketName(window);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

String Header(std::uint32_t magic, std::uint16_t version, std::uint16_t reserved, std::uint32_t msg,
              std::uint32_t cbData) {
  MessageHeader header{magic, version, reserved, msg, cbData, 0, 0};
  return String(reinterpret_cast<const char*>(&header), sizeof header);
}

struct RawCase {
  const char* Name;
  String Bytes;
  bool Answered;  // a well-formed message gets a reply (of 0)
};

TEST_P(WindowFeedTest, MalformedMessagesDoNotHurtTheReceiver) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  const RawCase cases[] = {
      {"nothing", "", false},
      {"part of a header", String("KWC"), false},
      {"text", String("GET / HTTP/1.0\r\n\r\n"), false},
      {"wrong magic", Header(0x12345678, WireVersion, 0, WM_COPYDATA, 4) + "abcd", false},
      {"wrong version", Header(MessageMagic, 2, 0, WM_COPYDATA, 4) + "abcd", false},
      {"reserved bits", Header(MessageMagic, WireVersion, 1, WM_COPYDATA, 4) + "abcd", false},
      {"over the limit", Header(MessageMagic, WireVersion, 0, WM_COPYDATA, MaxCopyDataSize + 1) + "abcd", false},
      {"largest count", Header(MessageMagic, WireVersion, 0, WM_COPYDATA, 0xFFFFFFFFu) + "abcd", false},
      {"data cut short", Header(MessageMagic, WireVersion, 0, WM_COPYDATA, 100) + "only ten b", false},
      {"another message", Header(MessageMagic, WireVersion, 0, 0x0010, 3) + "abc", true},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int fd = ConnectRaw(Dir.Path(), receiver.Window());
    ASSERT_GE(fd, 0);
    if (!c.Bytes.empty()) {
      ASSERT_EQ(::send(fd, c.Bytes.data(), c.Bytes.size(), MSG_NOSIGNAL), (ssize_t)c.Bytes.size());
    }
    if (c.Answered) {
      ReplyHeader reply{};
      ASSERT_EQ(::recv(fd, &reply, sizeof reply, MSG_WAITALL), (ssize_t)sizeof reply);
      EXPECT_EQ(reply.Magic, ReplyMagic);
      EXPECT_EQ(reply.Result, 0);
    } else if (c.Bytes.size() >= sizeof(MessageHeader) && c.Name != String("data cut short")) {
      char byte;
      EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the receiver closes a connection that breaks the format";
    }
    ::close(fd);
    ++serial;
    ASSERT_EQ(SendCopyData(receiver.Window(), serial, "still serving"), 1);
    ReceivedMessage got;
    ASSERT_TRUE(receiver.NextMessage(got));
    EXPECT_EQ(got.DwData, static_cast<ULONG_PTR>(serial)) << "no message came of the malformed bytes";
  }
}

// Messages written back to back reach the handler one by one, in order and
// with exactly their bytes, however the reads cut them: a large one among
// them spans many reads, and those after it are read as before.
TEST_P(WindowFeedTest, MessagesWrittenTogetherAreEachAnsweredInOrder) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  String large(300 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 17 % 253);
  const String texts[] = {"first", large, "", "after the large one", String("zero\0inside", 11)};
  String batch;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    MessageHeader header{MessageMagic, WireVersion, 0, WM_COPYDATA, static_cast<std::uint32_t>(texts[i].size()), i, 50 + i};
    batch.append(reinterpret_cast<const char*>(&header), sizeof header);
    batch += texts[i];
  }
  int fd = ConnectRaw(Dir.Path(), receiver.Window());
  ASSERT_GE(fd, 0);
  // The receiver's reports fill its output while the batch is still being
  // written: they are read meanwhile.
  bool written = false;
  std::thread writer([&] { written = ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) == (ssize_t)batch.size(); });
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    ReceivedMessage got;
    ASSERT_TRUE(receiver.NextMessage(got)) << i;
    EXPECT_EQ(got.WParam, i);
    EXPECT_EQ(got.DwData, 50 + i);
    EXPECT_EQ(got.NullData, texts[i].empty());
    EXPECT_EQ(got.Data, texts[i]) << i;
  }
  writer.join();
  EXPECT_TRUE(written);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    ReplyHeader reply{};
    ASSERT_EQ(::recv(fd, &reply, sizeof reply, MSG_WAITALL), (ssize_t)sizeof reply) << i;
    EXPECT_EQ(reply.Magic, ReplyMagic);
    EXPECT_EQ(reply.Result, 1);
  }
  ::close(fd);
}

TEST_P(WindowFeedTest, ASenderThatStallsMidMessageDoesNotHoldUpOthers) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, false, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  int stalled = ConnectRaw(Dir.Path(), receiver.Window());
  ASSERT_GE(stalled, 0);
  String half = Header(MessageMagic, WireVersion, 0, WM_COPYDATA, 10) + "abc";
  ASSERT_EQ(::send(stalled, half.data(), half.size(), MSG_NOSIGNAL), (ssize_t)half.size());
  ASSERT_EQ(SendCopyData(receiver.Window(), 1, "meanwhile"), 1);
  ReceivedMessage got;
  ASSERT_TRUE(receiver.NextMessage(got));
  EXPECT_EQ(got.Data, "meanwhile");
  // The rest arrives later and completes the message.
  ASSERT_EQ(::send(stalled, "defghij", 7, MSG_NOSIGNAL), 7);
  ReplyHeader reply{};
  ASSERT_EQ(::recv(stalled, &reply, sizeof reply, MSG_WAITALL), (ssize_t)sizeof reply);
  EXPECT_EQ(reply.Result, 1);
  ASSERT_TRUE(receiver.NextMessage(got));
  EXPECT_EQ(got.Data, "abcdefghij");
  ::close(stalled);
}

// A sender whose next message is always there already (written ahead of
// its answers, to a receiver that takes a while over each) is served
// message by message while another sender's message waits: that one is
// answered while the first is still sending, not when it stops.
TEST_P(WindowFeedTest, ASenderThatNeverPausesDoesNotHoldUpOthers) {
  ReceiverProcess receiver("Tf_main", "Kestrune", 1, true, GetParam());
  ASSERT_NE(receiver.Window(), nullptr);
  ASSERT_TRUE(receiver.Command("slow 1000"));
  int fd = ConnectRaw(Dir.Path(), receiver.Window());
  ASSERT_GE(fd, 0);
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // Large enough that the socket holds only a few of them ahead: the
  // receiver's answers to those never fill it the other way.
  const String message = Header(MessageMagic, WireVersion, 0, WM_COPYDATA, 16384) + String(16384, 'b');
  std::atomic<bool> answered{false}, stoppedByItself{false};
  std::atomic<long> written{0};
  std::thread writer([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered) {
      if (std::chrono::steady_clock::now() > until ||
          ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != (ssize_t)message.size()) {
        stoppedByItself = true;
        break;
      }
      ++written;
    }
    ::shutdown(fd, SHUT_WR);
  });
  std::thread reader([&] {
    ReplyHeader reply{};
    while (::recv(fd, &reply, sizeof reply, MSG_WAITALL) == (ssize_t)sizeof reply) {
    }
  });
  while (written < 20 && !stoppedByItself) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(SendCopyData(receiver.Window(), 2, "meanwhile"), 1);
  answered = true;
  writer.join();
  reader.join();
  ::close(fd);
  EXPECT_FALSE(stoppedByItself) << "answered only after " << written << " messages, once the busy sender stopped";
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The sender's wait for its answer

// How often the calling thread has gone to sleep so far.
long VoluntarySleepsOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// A receiver that takes its time: it reads the message only a while after
// it has arrived, and answers a while after reading it, so that the sender
// is asleep at each step.
class SlowRawReceiver {
 public:
  SlowRawReceiver(const String& dir, HWND window, LRESULT answer) {
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", dir.c_str(), WindowSocketName(window).c_str());
    FReady = FListen >= 0 && ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(FListen, 1) == 0;
    if (FReady) FThread = std::thread([this, answer] { Serve(answer); });
  }
  ~SlowRawReceiver() {
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) ::close(FListen);
  }
  bool Ready() const { return FReady; }
  std::size_t BytesRead() const { return FBytesRead; }

 private:
  void Serve(LRESULT answer) {
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 20000) == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      char message[256];
      ssize_t n = ::recv(fd, message, sizeof message, 0);
      FBytesRead = n > 0 ? static_cast<std::size_t>(n) : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ReplyHeader reply{ReplyMagic, WireVersion, 0, answer};
      ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
    }
    ::close(fd);
  }

  int FListen = -1;
  bool FReady = false;
  std::size_t FBytesRead = 0;
  std::thread FThread;
};

// Taking the message off the socket frees room in the sender's send
// buffer. A sender waiting for its answer sleeps until the answer is there,
// once, and is not woken in between by that room: each needless wake-up
// would cost the receiver a hand-over to another processor per line.
TEST(WindowFeedSender, WaitsForTheAnswerInOneSleep) {
  ScopedWindowsDir dir;
  const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFFFF000001ULL));
  SlowRawReceiver receiver(dir.Path(), window, 7);
  ASSERT_TRUE(receiver.Ready());
  const String text = "SQL Execute: select 1";
  COPYDATASTRUCT record{99, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
  LRESULT result = 0;
  const long before = VoluntarySleepsOfThisThread();
  ASSERT_GE(before, 0);
  const bool delivered = DeliverThroughSocket(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), result);
  const long sleeps = VoluntarySleepsOfThisThread() - before;
  ASSERT_TRUE(delivered);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(receiver.BytesRead(), sizeof(MessageHeader) + text.size());
  EXPECT_EQ(sleeps, 1);
}

// A directory whose socket paths do not fit a socket address is reached
// through its descriptor; lookup and sending work all the same.
TEST(WindowFeedLongPath, ADirectoryWithALongPathWorks) {
  ScopedWindowsDir base;
  String dir = base.Path();
  while (dir.size() < 150) {
    dir += "/a-rather-long-directory-name";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  }
  ::setenv(WindowsDirVariable, dir.c_str(), 1);  // base restores the variable
  ReceiverProcess receiver("Tf_main", "Kestrune");
  ASSERT_NE(receiver.Window(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + WindowSocketName(receiver.Window())));
  ASSERT_EQ(FindWindow("tf_main", "Kestrune"), receiver.Window());
  ASSERT_EQ(SendCopyData(receiver.Window(), 3, "far away"), 1);
  ReceivedMessage got;
  ASSERT_TRUE(receiver.NextMessage(got));
  EXPECT_EQ(got.Data, "far away");
}

}  // namespace
