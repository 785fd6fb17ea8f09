// ReportDbMessages over queues made by real server statements: which
// messages count, the texts, where they are stored by the sender's class,
// what is shown (box or message window), and how the call ends; with
// ClearDiagMessages and IsErrorNumber.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CTLibDatabase.h"
#include "CTLibErrorHandling.h"
#include "CTLibQuery.h"
#include "Component.h"
#include "DialogSeam.h"
#include "Forms.h"
#include "MessageBoxSeam.h"
#include "OpenClientTesting.h"
#include "ServerHarness.h"
#include "Thread.h"
#include "u_ctlib_message.h"

namespace {

using cp::RawConnection;

// Senders of test classes with a row of their own: what they were given and
// the order of everything that happened, shared with the recorders.
std::vector<String> gJournal;

// Keeps the texts a report hands over. Each text setter also journals the store, so a test can see
// where storing falls against the events and the shown box. The registration below gives this
// class a row that keeps the line-number line.
class TReportProbe : public TComponent {
 public:
  using TComponent::TComponent;
  // Tests expect this entry first, before OnDbError, so the error text is already in place when
  // the handlers run.
  void SetErrorText(const String& value) {
    ErrorText = value;
    gJournal.push_back("store error");
  }
  // Not journalled; tests read the stored record's msgnumber and text directly.
  void SetServerMsg(const CS_SERVERMSG& value) { ServerMsg = value; }
  // Journals "store message", which the tests expect before OnDbMessage and before any box or
  // window.
  void SetMessageText(const String& value) {
    MessageText = value;
    gJournal.push_back("store message");
  }
  String ErrorText, MessageText;
  // Value-initialised so a report that stores nothing leaves msgnumber at 0.
  CS_SERVERMSG ServerMsg{};
  // These four handlers are replaced in SetUp with lambdas that journal the event name and check
  // its sender.
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;
};

// The same fields, in a class whose row leaves out the line-number line.
class TLinelessProbe : public TReportProbe {
 public:
  using TReportProbe::TReportProbe;
};

// Runs during static initialisation, so both rows exist before any test. The flag picks whether
// the error text keeps the "Line     : n" line: true for TReportProbe, false for TLinelessProbe,
// as TheLineNumberLineFollowsTheSendersClassAndTheNumber checks.
[[maybe_unused]] const bool registered = [] {
  RegisterDbMessageTarget(typeid(TReportProbe), DbMessageTargetOf<TReportProbe>(true));
  RegisterDbMessageTarget(typeid(TLinelessProbe), DbMessageTargetOf<TLinelessProbe>(false));
  return true;
}();

// The three ways Report can finish: a normal return, EAbort caught, or EDatabaseError caught.
enum TEnd { endReturn, endAbort, endDatabaseError };

// A worker that runs one step.
class TStepThread : public TThread {
 public:
  // Passes true to the base, and the test calls Start itself; the step is moved in and runs once
  // per Execute.
  explicit TStepThread(std::function<void()> step) : TThread(true), FStep(std::move(step)) {}
  // Waits for a started worker, so a step that captures locals by reference cannot run after those
  // locals are gone.
  ~TStepThread() override {
    if (Started()) WaitFor();
  }

 protected:
  // Runs on the worker thread, not the thread that built the object.
  void Execute() override { FStep(); }

 private:
  std::function<void()> FStep;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gJournal is global and shared by both probes and the recorders, so each test starts it
    // empty.
    gJournal.clear();
    // Both probes get the same handlers; TLinelessProbe derives from TReportProbe, so both casts
    // are upcasts.
    for (TReportProbe* p : {static_cast<TReportProbe*>(&probe), static_cast<TReportProbe*>(&lineless)}) {
      p->OnDbError = [this](TObject* s) { Event("OnDbError", s); };
      p->AfterDbError = [this](TObject* s) { Event("AfterDbError", s); };
      p->OnDbMessage = [this](TObject* s) { Event("OnDbMessage", s); };
      p->AfterDbMessage = [this](TObject* s) { Event("AfterDbMessage", s); };
    }
    // Each box journals "box <caption>", keeps its text and flags, returns IDOK, and records the
    // total of both queues at display time. Tests expect that total to be 0, which shows the
    // queues are emptied before anything is shown.
    boxes.SetAnswer([this](const TMessageBoxRequest& box) {
      gJournal.push_back("box " + box.Caption);
      shownText = box.Text;
      shownFlags = box.Flags;
      queuesAtShow = con.Count(CS_SERVERMSG_TYPE) + con.Count(CS_CLIENTMSG_TYPE);
      return IDOK;
    });
    // Windows must be Tf_ctlib_message forms. Any other form fails the test and is answered
    // mrCancel without being journalled.
    dialogs.SetAnswer([this](TDialogRequest& request) {
      auto* window = dynamic_cast<Tf_ctlib_message*>(request.Form);
      EXPECT_NE(window, nullptr);
      if (!window) return int(mrCancel);
      gJournal.push_back("window " + window->Caption());
      shownText = window->m_message->Text();
      shownPanel = window->pn_bottom->Color();
      // The owner tells the two kinds apart: message windows belong to Application, error windows
      // to the active form.
      windowOwner = window->Owner();
      queuesAtShow = con.Count(CS_SERVERMSG_TYPE) + con.Count(CS_CLIENTMSG_TYPE);
      return int(mrOk);
    });
  }

  // Also checks that every event's sender is the object given to the current Report call.
  void Event(const char* name, TObject* sender) {
    gJournal.push_back(name);
    EXPECT_EQ(sender, currentSender);
  }

  // Reports the queue for `sender` and tells how the call ended.
  TEnd Report(TObject* sender, bool raiseOnError, bool enhErr, bool enhMsg, bool showMsg, bool showErr,
              String* raised = nullptr) {
    // Set before the call, so Event can compare senders while ReportDbMessages runs.
    currentSender = sender;
    // Zeroed records go in fresh on every call, so nothing from an earlier report can leak into
    // the next.
    CS_SERVERMSG server{};
    CS_CLIENTMSG client{};
    try {
      // The flags go in this order: raiseOnError, enhErr, enhMsg, showMsg, showErr.
      ReportDbMessages(con.Handle(), server, client, sender, raiseOnError, enhErr, enhMsg, showMsg, showErr);
    } catch (const EAbort&) {
      return endAbort;
    } catch (const EDatabaseError& e) {
      // Only EDatabaseError carries the text out; EAbort tells nothing but the way the call ended.
      if (raised) *raised = e.Message();
      return endDatabaseError;
    }
    return endReturn;
  }
  TEnd ReportAll(TObject* sender, String* raised = nullptr) {
    // Raise and show both kinds, using plain boxes rather than the enhanced windows.
    return Report(sender, true, false, false, true, true, raised);
  }

  RawConnection con;
  TReportProbe probe{nullptr};
  TLinelessProbe lineless{nullptr};
  TMessageBoxRecorder boxes;
  TDialogRecorder dialogs;
  TObject* currentSender = nullptr;
  String shownText;
  UINT shownFlags = 0;
  TColor shownPanel = 0;
  TComponent* windowOwner = nullptr;
  // -1 means nothing has been shown yet; a box or window overwrites it with the queue total.
  int queuesAtShow = -1;
};

const String kCrLf = "\r\n";

// Of these numbers only 1000 and 2402 count. 999 and 1000 bracket the lower edge; 2401 and 2409
// fall on either side of 2402 and do not count; a negative number does not count either.
TEST(ErrorNumber, TellsErrorNumbersApart) {
  EXPECT_FALSE(IsErrorNumber(999));
  EXPECT_TRUE(IsErrorNumber(1000));
  EXPECT_FALSE(IsErrorNumber(208));
  EXPECT_FALSE(IsErrorNumber(2401));
  EXPECT_FALSE(IsErrorNumber(2409));
  EXPECT_FALSE(IsErrorNumber(5701));
  EXPECT_TRUE(IsErrorNumber(2402));
  EXPECT_FALSE(IsErrorNumber(-5));
}

// With both queues empty there are no stores, events, boxes or windows, and the call returns
// normally.
TEST_F(ReportTest, AnEmptyQueueReportsNothing) {
  EXPECT_EQ(ReportAll(&probe), endReturn);
  EXPECT_TRUE(gJournal.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(dialogs.Records().empty());
}

// A fresh command sent with nothing set fails, which puts at least one client message in the
// queue. The report must drop it without storing, firing or showing anything, and leave the client
// queue at 0.
TEST_F(ReportTest, ClientMessagesAreClearedUnreported) {
  CS_COMMAND* cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(con.Handle(), &cmd), CS_SUCCEED);
  EXPECT_NE(ct_send(cmd), CS_SUCCEED);  // nothing to send: the library complains
  ct_cmd_drop(cmd);
  ASSERT_GT(con.Count(CS_CLIENTMSG_TYPE), 0);
  EXPECT_EQ(ReportAll(&probe), endReturn);
  EXPECT_TRUE(gJournal.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(con.Count(CS_CLIENTMSG_TYPE), 0);
}

TEST_F(ReportTest, InformationalTextsRunTogetherUnderOneServerLine) {
  // Three informational messages give one header line, then the texts joined with no separator:
  // "onetwothree".
  con.Run("print 'one' print 'two' print 'three'");
  EXPECT_EQ(ReportAll(&probe), endReturn);
  EXPECT_EQ(probe.MessageText, "Server   : PUBS" + kCrLf + "onetwothree");
  EXPECT_TRUE(probe.ErrorText.empty());
  // Store, then OnDbMessage, then the box, then AfterDbMessage; no error text is stored.
  EXPECT_EQ(gJournal, (std::vector<String>{"store message", "OnDbMessage", "box CT-Library message",
                                           "AfterDbMessage"}));
  EXPECT_EQ(shownText, probe.MessageText);
  // Messages show with the information icon only.
  EXPECT_EQ(shownFlags, MB_ICONINFORMATION);
  EXPECT_EQ(queuesAtShow, 0);
}

TEST_F(ReportTest, MessagesInTheWindowBelongToTheApplication) {
  con.Run("print 'shown in the window'");
  // enhMsg is true here, so the message goes to a window instead of a box.
  EXPECT_EQ(Report(&probe, true, false, true, true, true), endReturn);
  EXPECT_EQ(gJournal, (std::vector<String>{"store message", "OnDbMessage", "window CT-Library message",
                                           "AfterDbMessage"}));
  EXPECT_EQ(shownText, "Server   : PUBS" + kCrLf + "shown in the window");
  // A message window keeps the plain face colour; errors use CTLibErrorPanelColor, as ReportEnd
  // checks.
  EXPECT_EQ(shownPanel, clBtnFace);
  EXPECT_EQ(windowOwner, Application);
  EXPECT_EQ(queuesAtShow, 0);
}

TEST_F(ReportTest, MessagesWithoutShowMsgAreStoredAndFiredOnly) {
  con.Run("print 'quiet'");
  // showMsg is false, so enhMsg has no effect: the text is stored and both events fire, but
  // nothing is shown.
  EXPECT_EQ(Report(&probe, true, true, true, false, true), endReturn);
  EXPECT_EQ(gJournal, (std::vector<String>{"store message", "OnDbMessage", "AfterDbMessage"}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(dialogs.Records().empty());
}

TEST_F(ReportTest, AnErrorDropsTheInformationalTextsBeforeIt) {
  // The print before the error is dropped, and the report ends before the print after it is
  // reached. The raiserror argument 'here' fills %1!, so the stored text reads "broken here".
  con.Run("print 'before' raiserror 20001 'broken %1!', 'here' print 'after'");
  String raised;
  EXPECT_EQ(ReportAll(&probe, &raised), endDatabaseError);
  // Server, Message, Severity and Line lines, each ended by CR LF, then an empty line, then the
  // message text.
  const String text = "Server   : PUBS" + kCrLf + "Message  : 20001" + kCrLf + "Severity : 16" + kCrLf +
                      "Line     : 1" + kCrLf + kCrLf + "broken here";
  EXPECT_EQ(probe.ErrorText, text);
  // The exception's message is the same text that was stored.
  EXPECT_EQ(raised, text);
  EXPECT_EQ(probe.ServerMsg.msgnumber, 20001);
  EXPECT_STREQ(probe.ServerMsg.text, "broken here");
  EXPECT_TRUE(probe.MessageText.empty());
  EXPECT_EQ(gJournal, (std::vector<String>{"store error", "OnDbError", "AfterDbError"}));
  // The print after the error is removed as well.
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
}

TEST_F(ReportTest, OnlyTheFirstOfTwoErrorsIsReported) {
  con.Run("raiserror 20001 'first'\nraiserror 20002 'second'");
  // raiseOnError is false, so the call returns. The second error never reaches the journal, yet it
  // is gone from the queue.
  EXPECT_EQ(Report(&probe, false, false, false, true, false), endReturn);
  EXPECT_EQ(probe.ServerMsg.msgnumber, 20001);
  EXPECT_EQ(gJournal, (std::vector<String>{"store error", "OnDbError", "AfterDbError"}));
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
}

// Which single messages count, and as what.
struct TChoiceCase {
  const char* Sql;
  const char* Kind;  // "none", "message" or "error"
};

// Each case runs one batch and checks what its single message counts as.
class ReportChoice : public ReportTest, public ::testing::WithParamInterface<TChoiceCase> {};

TEST_P(ReportChoice, ChoosesByNumberSeverityAndText) {
  con.Run(GetParam().Sql);
  // Guards against a batch that produced no server message, which would make "none" pass without
  // proving anything.
  ASSERT_GT(con.Count(CS_SERVERMSG_TYPE), 0);
  // All flags are off, so nothing is shown or raised; only which text got stored tells the kind.
  Report(&probe, false, false, false, false, false);
  // An error text wins over a message text; a case with neither counts as "none".
  const String kind = !probe.ErrorText.empty() ? "error" : !probe.MessageText.empty() ? "message" : "none";
  EXPECT_EQ(kind, GetParam().Kind);
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
}

// Severity 10 is still a message while 11 is an error, so the edge for user text lies between
// them. Numbers below 1000 with blank text count as nothing at either severity.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReportChoice,
    ::testing::Values(TChoiceCase{"print 'number zero'", "message"},  // number 0, severity 10
                      TChoiceCase{"raiserror (500, 3, 1)", "none"},
                      TChoiceCase{"raiserror (500, 16, 1)", "none"},  // blank text below 1000
                      TChoiceCase{"raiserror (1500, 2, 1)", "message"},
                      TChoiceCase{"raiserror ('exactly ten', 10, 1)", "message"},
                      TChoiceCase{"raiserror ('exactly eleven', 11, 1)", "error"},
                      TChoiceCase{"use master", "none"},  // 5701
                      TChoiceCase{"raiserror (2401, 16, 1)", "none"},
                      TChoiceCase{"raiserror (2409, 16, 1)", "none"},
                      TChoiceCase{"select * from nosuchtable", "error"}));

TEST_F(ReportTest, TheLineNumberLineFollowsTheSendersClassAndTheNumber) {
  con.Run("\n\nraiserror 20005 'third line'");
  Report(&probe, false, false, false, false, false);
  EXPECT_EQ(probe.ErrorText, "Server   : PUBS" + kCrLf + "Message  : 20005" + kCrLf + "Severity : 16" + kCrLf +
                                 "Line     : 3" + kCrLf + kCrLf + "third line");

  // Each report replaces ErrorText. Number 4002 at severity 14 gets no Line line, and its text is
  // blank, so the stored text ends in two CR LF pairs.
  con.Run("raiserror (4002, 14, 1)");
  Report(&probe, false, false, false, false, false);
  EXPECT_EQ(probe.ErrorText,
            "Server   : PUBS" + kCrLf + "Message  : 4002" + kCrLf + "Severity : 14" + kCrLf + kCrLf);

  con.Run("raiserror 20005 'no line'");
  // The lineless class drops the Line line even for 20005, which kept it on the other probe.
  Report(&lineless, false, false, false, false, false);
  EXPECT_EQ(lineless.ErrorText,
            "Server   : PUBS" + kCrLf + "Message  : 20005" + kCrLf + "Severity : 16" + kCrLf + kCrLf + "no line");
}

// How an error ends the call.
struct TEndCase {
  bool RaiseOnError, EnhErr, ShowErr;
  const char* Shown;  // "", "window" or "box"
  TEnd End;
};

class ReportEnd : public ReportTest, public ::testing::WithParamInterface<TEndCase> {};

// An active form is shown first, so the error window's owner can be checked against it.
TEST_P(ReportEnd, ShowsThenRaisesAbortsOrReturns) {
  const TEndCase& c = GetParam();
  TForm active(nullptr);
  active.Show();
  ASSERT_EQ(Screen->ActiveForm(), &active);
  con.Run("raiserror 20001 'the error'");
  String raised;
  // EnhMsg and ShowMsg are set against the error's flags to show they do not count.
  EXPECT_EQ(Report(&probe, c.RaiseOnError, c.EnhErr, !c.EnhErr, !c.ShowErr, c.ShowErr, &raised), c.End);
  // Storing and OnDbError always come first and AfterDbError last, with any box or window in
  // between.
  std::vector<String> expected{"store error", "OnDbError"};
  if (String(c.Shown) == "window") expected.push_back("window CT-Library error");
  if (String(c.Shown) == "box") expected.push_back("box CT-Library error");
  expected.push_back("AfterDbError");
  EXPECT_EQ(gJournal, expected);
  if (*c.Shown) {
    EXPECT_EQ(shownText, probe.ErrorText);
    EXPECT_EQ(queuesAtShow, 0);
  }
  // Only the window path beeps, exactly once with type 0; boxes and silent runs never beep.
  if (String(c.Shown) == "window") {
    EXPECT_EQ(windowOwner, &active) << "an error's window belongs to the active form";
    EXPECT_EQ(shownPanel, CTLibErrorPanelColor);
    ASSERT_EQ(boxes.Beeps().size(), 1u);
    EXPECT_EQ(boxes.Beeps()[0].Type, 0u);
  } else {
    EXPECT_TRUE(boxes.Beeps().empty());
  }
  if (String(c.Shown) == "box") {
    EXPECT_EQ(shownFlags, MB_ICONERROR);
  }
  // Only an EDatabaseError end carries the text; an abort or a return does not.
  if (c.End == endDatabaseError) {
    EXPECT_EQ(raised, probe.ErrorText);
  }
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
}

// With raising on, EnhErr shows the window and aborts. EnhErr off with ShowErr on raises
// EDatabaseError without showing anything, since the text travels in the exception. ShowErr off
// aborts silently. With raising off, the call always returns, showing a window, a box or nothing.
INSTANTIATE_TEST_SUITE_P(Settings, ReportEnd,
                         ::testing::Values(TEndCase{true, true, true, "window", endAbort},
                                           TEndCase{true, true, false, "", endAbort},
                                           TEndCase{true, false, true, "", endDatabaseError},
                                           TEndCase{true, false, false, "", endAbort},
                                           TEndCase{false, true, true, "window", endReturn},
                                           TEndCase{false, false, true, "box", endReturn},
                                           TEndCase{false, true, false, "", endReturn},
                                           TEndCase{false, false, false, "", endReturn}));

// A worker's report shows its window on the user-interface thread, owned by
// the form active there.
TEST_F(ReportTest, AWorkersErrorWindowBelongsToTheFormActiveOnTheUserInterface) {
  TForm active(nullptr);
  active.Show();
  ASSERT_EQ(Screen->ActiveForm(), &active);
  con.Run("raiserror 20001 'from a worker'");
  // Starts at a value the report should not give, so a step that never ran fails the check.
  TEnd end = endDatabaseError;
  // The report runs on the worker thread with EnhErr and ShowErr on and raising off.
  TStepThread reporter([&] { end = Report(&probe, false, true, false, false, true); });
  reporter.Start();
  // Waits before reading `end`, since the step writes it on the worker thread.
  reporter.WaitFor();
  EXPECT_EQ(end, endReturn);
  EXPECT_EQ(gJournal, (std::vector<String>{"store error", "OnDbError", "window CT-Library error", "AfterDbError"}));
  // The window still belongs to the form active on the user-interface thread, as with a report
  // made there.
  EXPECT_EQ(windowOwner, &active);
}

TEST_F(ReportTest, SendersWithoutARowAreShownAndRaisedButKeepNothing) {
  TComponent other(nullptr);
  // Covers a plain component and a null sender; neither has a registered row.
  for (TObject* sender : {static_cast<TObject*>(&other), static_cast<TObject*>(nullptr)}) {
    gJournal.clear();
    con.Run("raiserror 20001 'nobody keeps this'");
    String raised;
    EXPECT_EQ(ReportAll(sender, &raised), endDatabaseError);
    // The raised text still keeps the Line line for a sender without a row.
    EXPECT_NE(raised.find("nobody keeps this"), String::npos);
    EXPECT_NE(raised.find("Line     : 1"), String::npos);
    // Nothing is stored and no event fires, because there is no row to store through.
    EXPECT_TRUE(gJournal.empty());

    gJournal.clear();
    con.Run("print 'nor this'");
    EXPECT_EQ(ReportAll(sender), endReturn);
    // The message is shown in a box but stored nowhere.
    EXPECT_EQ(gJournal, (std::vector<String>{"box CT-Library message"}));
    EXPECT_EQ(shownText, "Server   : PUBS" + kCrLf + "nor this");
  }
}

TEST_F(ReportTest, AnExceptionFromOnDbErrorLeavesTheQueue) {
  // Exception is not one of the two types Report catches, so it passes out of the call.
  probe.OnDbError = [](TObject*) { throw Exception("handler failed"); };
  con.Run("raiserror 20001 'kept'");
  EXPECT_THROW(Report(&probe, false, false, false, false, false), Exception);
  // The error is still queued after the handler throws, so the queues are emptied only after the
  // events have run.
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 1);
}

TEST_F(ReportTest, AFailedCountReportsNothing) {
  // The server count cannot be read while the queue holds an error: the
  // queue counts as empty, nothing is reported, and the queues are cleared.
  con.Run("raiserror 20001 'never read'");
  ASSERT_EQ(con.Count(CS_SERVERMSG_TYPE), 1);
  // Arms the failure for the next ct_diag call.
  ASSERT_EQ(oc_fail_call("ct_diag", 1), 1);
  EXPECT_EQ(ReportAll(&probe), endReturn);
  EXPECT_TRUE(gJournal.empty());
  EXPECT_EQ(probe.ErrorText, "");
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
  // A null sender or a null connection handle also ends quietly, with nothing journalled.
  EXPECT_EQ(ReportAll(nullptr), endReturn);
  CS_SERVERMSG server{};
  CS_CLIENTMSG client{};
  EXPECT_NO_THROW(ReportDbMessages(nullptr, server, client, &probe, true, false, false, true, true));
  EXPECT_TRUE(gJournal.empty());
}

TEST_F(ReportTest, ClearDiagMessagesEmptiesBothQueues) {
  // The raiserror puts a server message in the queue, and the empty send below adds a client
  // message.
  con.Run("print 'x' raiserror 20001 'y'");
  CS_COMMAND* cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(con.Handle(), &cmd), CS_SUCCEED);
  ct_send(cmd);
  ct_cmd_drop(cmd);
  ASSERT_GT(con.Count(CS_SERVERMSG_TYPE), 0);
  ASSERT_GT(con.Count(CS_CLIENTMSG_TYPE), 0);
  CS_SERVERMSG server{};
  // A nonzero field in the record passed in; the test checks only that both queues end empty.
  server.msgnumber = 77;
  CS_CLIENTMSG client{};
  ClearDiagMessages(con.Handle(), server, client);
  EXPECT_EQ(con.Count(CS_SERVERMSG_TYPE), 0);
  EXPECT_EQ(con.Count(CS_CLIENTMSG_TYPE), 0);
}

// ---------------------------------------------------------------------------
// The rows of the component classes

TEST_F(ReportTest, AQueryStoresThroughItsSettersIntoItsOwnerWithLineNumbers) {
  // The query is owned by a connection component, and the test checks that the query's texts are
  // copied into it.
  TCTLibDatabase owner(nullptr);
  TCTLibQuery query(&owner);
  query.OnDbError = [this](TObject* s) { Event("OnDbError", s); };
  // Only these two handlers are wired, so the journal holds only OnDbError and AfterDbMessage.
  query.AfterDbMessage = [this](TObject* s) { Event("AfterDbMessage", s); };

  con.Run("raiserror 20001 'query error'");
  EXPECT_EQ(Report(&query, false, false, false, false, false), endReturn);
  // Queries keep the Line line, and the owner gets the same text along with the server record.
  EXPECT_NE(query.ErrorText().find("Line     : 1"), String::npos);
  EXPECT_EQ(owner.ErrorText(), query.ErrorText());
  EXPECT_EQ(owner.ServerMsg().msgnumber, 20001);
  EXPECT_EQ(gJournal, (std::vector<String>{"OnDbError"}));

  con.Run("raiserror (4002, 14, 1)");
  Report(&query, false, false, false, false, false);
  // Number 4002 still gets no Line line from a query.
  EXPECT_EQ(query.ErrorText(), "Server   : PUBS" + kCrLf + "Message  : 4002" + kCrLf + "Severity : 14" + kCrLf + kCrLf);

  con.Run("print 'query message'");
  Report(&query, false, false, false, false, false);
  // The owner receives message texts too.
  EXPECT_EQ(owner.MessageText(), "Server   : PUBS" + kCrLf + "query message");
  EXPECT_EQ(gJournal, (std::vector<String>{"OnDbError", "OnDbError", "AfterDbMessage"}));
}

TEST_F(ReportTest, AConnectionKeepsItsTextsWithoutLineNumbers) {
  // An unowned connection reports for itself.
  TCTLibDatabase connection(nullptr);
  connection.AfterDbError = [this](TObject* s) { Event("AfterDbError", s); };
  connection.OnDbMessage = [this](TObject* s) { Event("OnDbMessage", s); };
  con.Run("raiserror 20003 'connection error'");
  Report(&connection, false, false, false, false, false);
  // A connection's row has no Line line, unlike a query's.
  EXPECT_EQ(connection.ErrorText(), "Server   : PUBS" + kCrLf + "Message  : 20003" + kCrLf + "Severity : 16" + kCrLf +
                                        kCrLf + "connection error");
  EXPECT_EQ(connection.ServerMsg().msgnumber, 20003);
  con.Run("print 'for the connection'");
  Report(&connection, false, false, false, false, false);
  EXPECT_EQ(connection.MessageText(), "Server   : PUBS" + kCrLf + "for the connection");
  EXPECT_EQ(gJournal, (std::vector<String>{"AfterDbError", "OnDbMessage"}));
}

}  // namespace
