// The monitor feed's sender against a monitor stand-in in another process:
// what each line carries, that lines keep their order, and that no monitor,
// a monitor under another caption, a paused monitor or a dead one change
// nothing for the sender. Also the trace rule on Monitor, owner and window.
#include <gtest/gtest.h>

#include <thread>

#include "CTLibMonitor.h"
#include "Component.h"
#include "ReceiverProcess.h"

namespace {

// Casts a plain number to an HWND so a test can name a sender by number. No window is made for it,
// and the value only has to come back unchanged in the report's WParam.
HWND Handle(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

class MonitorFeedTest : public ::testing::Test {
 protected:
  // After sends with no monitor, or to a dead one, the tests expect this directory's Entries() to
  // be empty.
  ScopedWindowsDir Dir;
};

// Name labels the SCOPED_TRACE output, and Text is the line that is sent.
struct LineCase {
  const char* Name;
  String Text;
};

TEST_F(MonitorFeedTest, EachLineCarriesTheTagTheCountAndTheZeroEndedText) {
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  // There are seven cases, which is the MessageCount expected once the loop ends.
  const LineCase cases[] = {
      {"statement", "SQL Execute: select name from sysobjects where type = 'U'"},
      {"empty", ""},
      {"open-client", "Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : 3"},
      {"8-bit text", "SQL Data Out: Column = 1, Name = ort, Type = char, Precision = 0, Scale = 0, Data = K\xC3\xB6ln"},
      {"tabs and breaks", "select *\r\n\tfrom t\n"},
      {"blanks kept", "  padded  "},
      {"long", String(100000, 'x')},
  };
  // The sender is raised before each send, so the cases carry 0x1001 to 0x1007. A report that
  // belongs to another case then fails the WParam check.
  std::uintptr_t sender = 0x1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ++sender;
    ReceivedMessage got;
    // Sent from a worker: the report of a long line outgrows the pipe it is read from.
    std::thread send([&] { SendToMonitor(Handle(sender), c.Text); });
    bool reported = monitor.NextMessage(got);
    // The worker is joined only after the report has been read, so the send and the read overlap.
    send.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(got.Msg, WM_COPYDATA);
    EXPECT_EQ(got.WParam, sender);
    EXPECT_EQ(got.DwData, MonitorFeedTag);
    // The count includes the closing zero byte. The empty case gives 1, and the long case gives
    // 100001.
    EXPECT_EQ(got.CbData, c.Text.size() + 1);
    EXPECT_EQ(got.Data, c.Text + String(1, '\0'));
  }
  EXPECT_EQ(monitor.MessageCount(), 7);
}

// A text that holds a zero byte arrives only up to that byte. The bytes after it come as zeros,
// but the count still covers the full length.
TEST_F(MonitorFeedTest, ATextWithAZeroByteIsCutThereWhileTheCountCoversItAll) {
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  // With a null sender, the WParam is 0. This 5-byte text gives a count of 6, and "cd" arrives as
  // zeros.
  SendToMonitor(nullptr, String("ab\0cd", 5));
  // The zero byte comes first, so all six bytes arrive as zero.
  SendToMonitor(nullptr, String("\0tail", 5));
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.CbData, 6u);
  EXPECT_EQ(got.Data, String("ab\0\0\0\0", 6));
  EXPECT_EQ(got.WParam, 0u);
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.Data, String(6, '\0'));
}

TEST_F(MonitorFeedTest, LinesKeepTheirOrderFromEachThread) {
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  const int perThread = 200;
  // Each worker sends perThread lines, from prefix+"0" up to prefix+"199", under its own sender
  // number.
  auto worker = [&](std::uintptr_t id, const char* prefix) {
    return std::thread([=] {
      for (int i = 0; i < perThread; ++i) SendToMonitor(Handle(id), prefix + std::to_string(i));
    });
  };
  std::thread a = worker(1, "A"), b = worker(2, "B");
  // The array is indexed by WParam, so only entries 1 and 2 are used. Entry 0 stays untouched.
  int next[3] = {0, 0, 0};
  for (int i = 0; i < 2 * perThread; ++i) {
    ReceivedMessage got;
    ASSERT_TRUE(monitor.NextMessage(got));
    ASSERT_TRUE(got.WParam == 1 || got.WParam == 2);
    // The two threads may interleave freely. The lines from each sender must still arrive in the
    // order they were sent.
    String expected = (got.WParam == 1 ? "A" : "B") + std::to_string(next[got.WParam]++) + String(1, '\0');
    EXPECT_EQ(got.Data, expected);
  }
  a.join();
  b.join();
  EXPECT_EQ(next[1], perThread);
  EXPECT_EQ(next[2], perThread);
}

TEST_F(MonitorFeedTest, OnlyTheWindowOfTheMonitorsClassAndCaptionGetsLines) {
  // No window of the monitor's class and caption exists yet, so the line goes nowhere.
  SendToMonitor(Handle(5), "nobody listens");
  EXPECT_TRUE(Dir.Entries().empty());

  // A longer caption, a caption in a different case, and another class should each get nothing.
  ReceiverProcess otherCaption("Tf_main", "Kestrune - other");
  ReceiverProcess lowerCaption("Tf_main", "kestrune");
  ReceiverProcess otherClass("Tf_other", "Kestrune");
  for (ReceiverProcess* p : {&otherCaption, &lowerCaption, &otherClass}) ASSERT_NE(p->Window(), nullptr);
  SendToMonitor(Handle(5), "not for them");
  for (ReceiverProcess* p : {&otherCaption, &lowerCaption, &otherClass}) EXPECT_EQ(p->MessageCount(), 0);

  // The class is given in a different case and still matches, while the lower-case caption above
  // did not. So the caption must match exactly and the class need not.
  ReceiverProcess monitor("TF_MAIN", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  SendToMonitor(Handle(5), "for the monitor");
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.Data, String("for the monitor") + String(1, '\0'));
  EXPECT_EQ(monitor.MessageCount(), 1);
  for (ReceiverProcess* p : {&otherCaption, &lowerCaption, &otherClass}) EXPECT_EQ(p->MessageCount(), 0);
}

TEST_F(MonitorFeedTest, APausedMonitorAndADeadOneLeaveTheSenderAsItWas) {
  // The third constructor argument is 0, yet the line is still expected to be reported.
  ReceiverProcess paused("Tf_main", "Kestrune", 0);
  ASSERT_NE(paused.Window(), nullptr);
  SendToMonitor(nullptr, "while paused");
  ReceivedMessage got;
  ASSERT_TRUE(paused.NextMessage(got));
  EXPECT_EQ(got.Data, String("while paused") + String(1, '\0'));

  paused.Kill(false);
  SendToMonitor(nullptr, "to a dead monitor");  // its process is not reaped yet
  paused.Kill(true);
  SendToMonitor(nullptr, "to a gone monitor");
  EXPECT_TRUE(Dir.Entries().empty()) << "the dead monitor's entries were cleaned up";

  // A monitor started after the dead one gets lines again.
  ReceiverProcess next("Tf_main", "Kestrune");
  ASSERT_NE(next.Window(), nullptr);
  SendToMonitor(nullptr, "to the next monitor");
  ASSERT_TRUE(next.NextMessage(got));
  EXPECT_EQ(got.Data, String("to the next monitor") + String(1, '\0'));
}

// The sender learns whether a line went out: not without a monitor, not for
// a line of 16 MiB or more (the largest message), yes for a line the monitor
// took, paused or not.
TEST_F(MonitorFeedTest, TheSenderIsToldWhetherTheLineWasSent) {
  EXPECT_FALSE(SendToMonitor(nullptr, "nobody listens"));
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  EXPECT_TRUE(SendToMonitor(nullptr, "taken"));
  // MaxCopyDataSize bytes are refused. The next line still goes out, and the refused line never
  // reaches the monitor, so the count is 2.
  EXPECT_FALSE(SendToMonitor(nullptr, String(MaxCopyDataSize, 'x'))) << "too long for a message";
  EXPECT_TRUE(SendToMonitor(nullptr, "after the long one"));
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.Data, String("taken") + String(1, '\0'));
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.Data, String("after the long one") + String(1, '\0'));
  EXPECT_EQ(monitor.MessageCount(), 2);
}

TEST_F(MonitorFeedTest, AMonitorThatDiesWhileHandlingReleasesTheSender) {
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  ASSERT_TRUE(monitor.Command("hang"));
  // The send runs on its own thread, since it returns only once the monitor is gone.
  std::thread sender([] { SendToMonitor(nullptr, "never answered"); });
  ReceivedMessage got;
  EXPECT_TRUE(monitor.NextMessage(got));
  monitor.Kill();
  sender.join();  // returns once the monitor is gone
}

// ---------------------------------------------------------------------------
// The trace rule

class TraceRuleTest : public MonitorFeedTest {
 protected:
  // The fixture builds Monitor before SetUp runs, so SetUp only checks that its window exists.
  void SetUp() override { ASSERT_NE(Monitor.Window(), nullptr); }
  ReceiverProcess Monitor{"Tf_main", "Kestrune"};
  TComponent Owner{nullptr};
  // This counts the calls to OwnerWindow, so a test can tell whether the owner's window was asked
  // for at all.
  int WindowAsked = 0;
  std::function<HWND()> OwnerWindow = [this] {
    ++WindowAsked;
    return Handle(0x77);
  };
};

TEST_F(TraceRuleTest, NothingIsSentWithMonitorOffOrWithoutOwner) {
  MonitorTraceLine(false, &Owner, OwnerWindow, "monitor off");
  MonitorTraceLine(true, nullptr, OwnerWindow, "no owner");
  EXPECT_EQ(Monitor.MessageCount(), 0);
  // The first argument switches the monitor on or off. Neither call reaches the window function.
  EXPECT_EQ(WindowAsked, 0) << "no window is made for a line that is not sent";
}

// A missing window function and one that returns null both give sender 0.
TEST_F(TraceRuleTest, TheOwnersWindowIsTheSenderAndZeroWhenItHasNone) {
  struct Case {
    std::function<HWND()> Window;
    WPARAM Expected;
  } cases[] = {
      {OwnerWindow, 0x77},
      {nullptr, 0},
      {[] { return HWND(nullptr); }, 0},
  };
  for (const auto& c : cases) {
    MonitorTraceLine(true, &Owner, c.Window, "SQL Execute: select 1");
    ReceivedMessage got;
    ASSERT_TRUE(Monitor.NextMessage(got));
    EXPECT_EQ(got.WParam, c.Expected);
    EXPECT_EQ(got.Data, String("SQL Execute: select 1") + String(1, '\0'));
  }
  // Only the first case uses OwnerWindow. The other two are separate functions, so the count is 1.
  EXPECT_EQ(WindowAsked, 1);
}

TEST_F(TraceRuleTest, AnOwnerWindowThatCannotBeMadeDropsTheLineQuietly) {
  // The window function throws. The line is dropped, and the exception does not escape
  // MonitorTraceLine, which would otherwise fail the test.
  MonitorTraceLine(true, &Owner, []() -> HWND { throw Exception("no window"); }, "dropped");
  EXPECT_EQ(Monitor.MessageCount(), 0);
}

}  // namespace
