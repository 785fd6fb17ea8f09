// The application object: exceptions shown through the message-box seam,
// EAbort swallowed, a replaced handler, the title, the message pump hook,
// and ShowMessage.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Dialogs.h"
#include "Forms.h"
#include "MessageBoxSeam.h"

namespace {

// Every test begins with the title "Quorrin". TearDown clears the title, OnException and the
// message pump because Application is shared by every test in the process, so a handler or pump
// left installed would change later results.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { Application->SetTitle("Quorrin"); }
  void TearDown() override {
    Application->SetTitle("");
    Application->OnException = nullptr;
    Application->SetMessagePump(nullptr);
  }

  // Raise throws the value and calls HandleException from inside the catch block, because
  // HandleException works on the exception being handled at that moment. Called outside any catch,
  // it does nothing, as OutsideACatchBlockNothingHappens checks.
  template <class E>
  void Raise(E exception, TObject* sender = nullptr) {
    try {
      throw exception;
    } catch (...) {
      Application->HandleException(sender);
    }
  }

  // Records message boxes instead of showing them, so each test can read back the text, caption
  // and flags of every box.
  TMessageBoxRecorder FBoxes;
};

struct ShownCase {
  const char* message;
  const char* shown;
};

class ShownText : public ApplicationTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownText, EndsTheSentenceAsThePlatformDoes) {
  Raise(Exception(GetParam().message));
  auto boxes = FBoxes.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, GetParam().shown);
  EXPECT_EQ(boxes[0].Caption, "Quorrin");
  EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONSTOP);
}

// "Could not login to Server" gains a period. "Done." and "Stop!" are left as they are. "Really?"
// becomes "Really?.". "(none)" and the empty message come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Messages, ShownText,
    ::testing::Values(ShownCase{"Could not login to Server", "Could not login to Server."},
                      ShownCase{"Done.", "Done."}, ShownCase{"Really?", "Really?."},
                      ShownCase{"Stop!", "Stop!"}, ShownCase{"(none)", "(none)"},
                      ShownCase{"", ""}));

// Exceptions that are not Exception still produce a box. A std::runtime_error shows its what()
// text with the period rule applied, and a thrown int shows "Unknown exception.".
TEST_F(ApplicationTest, EveryExceptionKindIsShown) {
  Raise(EDatabaseError("DBName not specified"));
  Raise(std::runtime_error("disk full"));
  Raise(42);
  auto boxes = FBoxes.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Text, "DBName not specified.");
  EXPECT_EQ(boxes[1].Text, "disk full.");
  EXPECT_EQ(boxes[2].Text, "Unknown exception.");
}

// The handler is installed only after the first EAbort. This checks that EAbort raised directly
// and EAbort raised through Abort() both stay silent, and that neither reaches OnException.
TEST_F(ApplicationTest, EAbortIsSwallowedSilently) {
  bool handlerCalled = false;
  Raise(EAbort("Operation aborted"));
  Application->OnException = [&](TObject*, const Exception&) { handlerCalled = true; };
  try {
    Abort();
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_TRUE(FBoxes.Boxes().empty());
  EXPECT_FALSE(handlerCalled);
}

// An installed handler gets the sender passed to HandleException and the message without the added
// period, and no box is shown.
TEST_F(ApplicationTest, OnExceptionReplacesTheBox) {
  TObject sender;
  TObject* seenSender = nullptr;
  String seenMessage;
  Application->OnException = [&](TObject* s, const Exception& e) {
    seenSender = s;
    seenMessage = e.Message();
  };
  Raise(EConvertError("'x' is not a valid integer value"), &sender);
  EXPECT_EQ(seenSender, &sender);
  EXPECT_EQ(seenMessage, "'x' is not a valid integer value");
  EXPECT_TRUE(FBoxes.Boxes().empty());
}

TEST_F(ApplicationTest, OutsideACatchBlockNothingHappens) {
  Application->HandleException(nullptr);
  EXPECT_TRUE(FBoxes.Boxes().empty());
}

// With an empty title, Title() returns the test program's name, and that name also becomes the
// caption of the exception box.
TEST_F(ApplicationTest, TheTitleDefaultsToTheProgramName) {
  Application->SetTitle("");
  EXPECT_EQ(Application->Title(), "vcl_tests");
  Raise(Exception("x"));
  EXPECT_EQ(FBoxes.Boxes().at(0).Caption, "vcl_tests");
}

// The installed pump runs once for each ProcessMessages call: two calls give runs == 2.
TEST_F(ApplicationTest, ProcessMessagesRunsTheInstalledPump) {
  int runs = 0;
  Application->ProcessMessages();  // nothing installed: nothing runs
  Application->SetMessagePump([&] { ++runs; });
  Application->ProcessMessages();
  Application->ProcessMessages();
  EXPECT_EQ(runs, 2);
}

// Lookup by name ignores case. Deleting the component removes it from Application's list, so the
// second lookup finds nothing.
TEST_F(ApplicationTest, ComponentsOwnedByTheApplicationAreFoundByName) {
  auto* window = new TComponent(Application);
  window->SetName("f_message");
  EXPECT_EQ(Application->FindComponent("F_MESSAGE"), window);
  delete window;
  EXPECT_EQ(Application->FindComponent("f_message"), nullptr);
}

// Unlike the exception box, ShowMessage adds no stop icon and no period to the text.
TEST_F(ApplicationTest, ShowMessageShowsTheTextUnderTheTitleWithOK) {
  ShowMessage("Saved 3 rows");
  auto boxes = FBoxes.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Saved 3 rows");
  EXPECT_EQ(boxes[0].Caption, "Quorrin");
  EXPECT_EQ(boxes[0].Flags, MB_OK);
}

}  // namespace
