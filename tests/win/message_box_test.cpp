// The message-box seam: default answers, the stderr fallback, recording and
// answering from several threads, and nesting of recorders.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <set>
#include <thread>

#include "MessageBoxSeam.h"
#include "WinApi.h"

namespace {

// One row of the default-answer table: the MB_ flags passed in and the ID a box with those flags
// answers when nobody presses a button.
struct DefaultCase {
  UINT flags;
  int expected;
};

// This lets gtest name a failing row: the flags in hex, then the expected ID in decimal. std::dec
// is needed because std::hex stays set on the stream.
std::ostream& operator<<(std::ostream& out, const DefaultCase& c) {
  return out << "flags 0x" << std::hex << c.flags << " -> " << std::dec << c.expected;
}

class DefaultResult : public ::testing::TestWithParam<DefaultCase> {};

// Only the pure default function is called; no box is shown or recorded.
TEST_P(DefaultResult, IsTheButtonTheFlagsMakeDefault) {
  EXPECT_EQ(MessageBoxDefaultResult(GetParam().flags), GetParam().expected);
}

// The low bits choose the buttons and MB_DEFBUTTON2 or MB_DEFBUTTON3 chooses which one answers.
// Icon and modality bits leave the answer unchanged, as the second row checks.
INSTANTIATE_TEST_SUITE_P(
    Flags, DefaultResult,
    ::testing::Values(DefaultCase{MB_OK, IDOK},
                      DefaultCase{MB_OK | MB_ICONERROR | MB_TASKMODAL, IDOK},
                      DefaultCase{MB_OKCANCEL, IDOK},
                      DefaultCase{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                      DefaultCase{MB_YESNO | MB_ICONQUESTION, IDYES},
                      DefaultCase{MB_YESNO | MB_DEFBUTTON2, IDNO},
                      DefaultCase{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                      DefaultCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                      DefaultCase{MB_RETRYCANCEL, IDRETRY},
                      // A third default button on a two-button box falls back to the first.
                      DefaultCase{MB_YESNO | MB_DEFBUTTON3, IDYES},
                      DefaultCase{MB_OK | MB_DEFBUTTON2, IDOK},
                      // No such button combination.
                      DefaultCase{0x7, 0}, DefaultCase{0xF, 0}));

TEST(MessageBoxFallback, WritesTheBoxToStderrAndAnswersTheDefault) {
  // The stderr fallback runs only when no seam is installed. A recorder left over from another
  // test would fail this check instead of silently taking the output.
  ASSERT_EQ(CurrentMessageBoxSeam(), nullptr);
  ::testing::internal::CaptureStderr();
  // MB_DEFBUTTON2 on a yes/no box makes the second button the default, so the fallback answers
  // IDNO.
  int result = MessageBoxA(nullptr, "Could not login to Server", "CT-Library error",
                           MB_YESNO | MB_DEFBUTTON2 | MB_ICONERROR);
  String written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDNO);
  EXPECT_NE(written.find("CT-Library error"), String::npos) << written;
  EXPECT_NE(written.find("Could not login to Server"), String::npos) << written;
  // With no seam installed, MessageBeep reports success with 1.
  EXPECT_EQ(MessageBeep(0), 1);
}

TEST(MessageBoxFallback, RefusesAButtonCombinationThatDoesNotExist) {
  // The recorder is installed so that the empty record below shows that an impossible button
  // combination is refused with 0 before anything is recorded.
  TMessageBoxRecorder recorder;
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 0x9), 0);
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(MessageBoxRecorderTest, RecordsEveryFieldAndTheAnswer) {
  TMessageBoxRecorder recorder;
  recorder.AnswerAlways(IDCANCEL);
  // A made-up handle that is only compared and never used as a window.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxA(owner, "Delete the row?", "Quorrin", MB_OKCANCEL | MB_ICONWARNING),
            IDCANCEL);
  MessageBeep(MB_ICONERROR);
  // Null text and caption are recorded as "" and "Error", and AnswerAlways still decides the
  // answer.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDCANCEL);

  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Parent, owner);
  EXPECT_EQ(boxes[0].Text, "Delete the row?");
  EXPECT_EQ(boxes[0].Caption, "Quorrin");
  EXPECT_EQ(boxes[0].Flags, MB_OKCANCEL | MB_ICONWARNING);
  EXPECT_EQ(boxes[0].Result, IDCANCEL);
  EXPECT_EQ(boxes[0].Thread, std::this_thread::get_id());
  EXPECT_EQ(boxes[1].Text, "");
  EXPECT_EQ(boxes[1].Caption, "Error");

  auto beeps = recorder.Beeps();
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].Type, MB_ICONERROR);
  // The beep came between the two boxes.
  EXPECT_LT(boxes[0].Sequence, beeps[0].Sequence);
  EXPECT_LT(beeps[0].Sequence, boxes[1].Sequence);
}

TEST(MessageBoxRecorderTest, AnswersByTheBoxWithItsDefaultUntilToldOtherwise) {
  TMessageBoxRecorder recorder;
  // Until SetAnswer is called, the recorder answers with the box's default button, as in the table
  // above.
  EXPECT_EQ(MessageBoxA(nullptr, "a", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  recorder.SetAnswer([](const TMessageBoxRequest& box) {
    return box.Text == "yes please" ? IDYES : IDNO;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "yes please", "c", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "no thanks", "c", MB_YESNO), IDNO);
}

TEST(MessageBoxRecorderTest, RecordsAndAnswersBoxesFromTwoThreads) {
  TMessageBoxRecorder recorder;
  // Each thread gets its own answer; the answer runs concurrently.
  recorder.SetAnswer([](const TMessageBoxRequest& box) {
    return box.Caption == "worker-1" ? IDYES : IDNO;
  });
  constexpr int kPerThread = 200;
  std::atomic<int> wrongAnswers{0};
  // Each thread raises 200 yes/no boxes, each followed by a beep, and counts every answer that
  // differs from what its caption should get.
  auto raise = [&](const char* caption, int expected) {
    for (int i = 0; i < kPerThread; ++i) {
      String text = String(caption) + " " + std::to_string(i);
      if (MessageBoxA(nullptr, text.c_str(), caption, MB_YESNO) != expected) ++wrongAnswers;
      MessageBeep(0);
    }
  };
  std::thread first(raise, "worker-1", IDYES);
  std::thread second(raise, "worker-2", IDNO);
  // The ids are read before join, because a joined std::thread reports a default id.
  std::thread::id firstId = first.get_id(), secondId = second.get_id();
  first.join();
  second.join();

  EXPECT_EQ(wrongAnswers.load(), 0);
  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 2u * kPerThread);
  EXPECT_EQ(recorder.Beeps().size(), 2u * kPerThread);
  std::set<std::uint64_t> sequences;
  int fromFirst = 0;
  for (const auto& box : boxes) {
    sequences.insert(box.Sequence);
    bool isFirst = box.Caption == "worker-1";
    EXPECT_EQ(box.Thread, isFirst ? firstId : secondId);
    EXPECT_EQ(box.Result, isFirst ? IDYES : IDNO);
    // rfind at position 0 returns 0 only when the text begins with the caption and a space, for
    // example "worker-2 17".
    EXPECT_EQ(box.Text.rfind(box.Caption + " ", 0), 0u) << box.Text;
    fromFirst += isFirst;
  }
  EXPECT_EQ(fromFirst, kPerThread);
  EXPECT_EQ(sequences.size(), boxes.size()) << "every box has its own sequence number";
}

TEST(MessageBoxRecorderTest, AnAnswerMayRaiseABoxItself) {
  TMessageBoxRecorder recorder;
  recorder.SetAnswer([](const TMessageBoxRequest& box) {
    // The inner box goes through the same recorder and answer function. Its caption is not
    // "outer", so the answer returns IDOK without raising yet another box.
    if (box.Caption == "outer") MessageBoxA(nullptr, "inner", "inner", MB_OK);
    return IDOK;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "outer", "outer", MB_OK), IDOK);
  auto boxes = recorder.Boxes();
  // The outer box is expected first in the record, even though the inner one was answered before
  // it.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "outer");
  EXPECT_EQ(boxes[0].Result, IDOK);
  EXPECT_EQ(boxes[1].Result, IDOK);
}

TEST(MessageBoxRecorderTest, NestedRecordersRestoreTheOuterOne) {
  TMessageBoxRecorder outer;
  {
    // Destroying this recorder reinstates the outer one; the box raised inside the block reaches
    // only the inner recorder.
    TMessageBoxRecorder inner;
    MessageBoxA(nullptr, "to inner", "c", MB_OK);
    EXPECT_EQ(inner.Boxes().size(), 1u);
  }
  MessageBoxA(nullptr, "to outer", "c", MB_OK);
  auto boxes = outer.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "to outer");
}

TEST(MessageBoxRecorderTest, ClearForgetsWhatWasRecorded) {
  TMessageBoxRecorder recorder;
  MessageBoxA(nullptr, "x", "c", MB_OK);
  MessageBeep(0);
  // Clear empties both the box list and the beep list while the recorder stays installed.
  recorder.Clear();
  EXPECT_TRUE(recorder.Boxes().empty());
  EXPECT_TRUE(recorder.Beeps().empty());
}

}  // namespace

namespace {

TEST(ActiveWindowTest, IsNullUntilAWindowIsActivatedAndOwnsTheBoxesRaisedWithIt) {
  // The test assumes no earlier code in the process left an active window set.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  HWND window = reinterpret_cast<HWND>(0x42);
  // SetActiveWindow returns the previous active window: null here, then this handle when it is
  // cleared below.
  EXPECT_EQ(SetActiveWindow(window), nullptr);
  TMessageBoxRecorder recorder;
  // The box is raised on another thread, and that thread still sees the window set here, so the
  // active window is not per thread and becomes the recorded parent.
  std::thread([] { MessageBoxA(GetActiveWindow(), "from a worker", "c", MB_OK); }).join();
  EXPECT_EQ(SetActiveWindow(nullptr), window);
  ASSERT_EQ(recorder.Boxes().size(), 1u);
  EXPECT_EQ(recorder.Boxes()[0].Parent, window);
}

}  // namespace
