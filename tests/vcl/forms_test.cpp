// Forms on the Qt widget set: built from their resources with events bound,
// modal runs answered through the dialog recorder, Enter and Escape on the
// default and cancel buttons, focus and tab order, activation, the window
// observer, a window made without showing its form, and a modal form and a
// message box raised from a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "DialogSeam.h"
#include "Dialogs.h"
#include "Thread.h"
#include "WindowMessages.h"
#include "gui_fixture.h"

namespace {

TEST(FormResource, BuildsTheControlsWithTheirProperties) {
  // The login form builds its controls from its resource when constructed. The checks cover values
  // of several kinds plus two bound events.
  auto form = std::make_unique<Tf_probe_login>(nullptr);
  EXPECT_EQ(form->Caption(), "Login");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_EQ(form->ClientWidth(), 222);
  EXPECT_EQ(form->ClientHeight(), 155);
  EXPECT_EQ(form->Password()->PasswordChar(), '*');
  EXPECT_EQ(form->Password()->Parent(), form.get());
  EXPECT_TRUE(form->Label1()->Font().Style().Contains(fsBold));
  EXPECT_FALSE(form->Label1()->ParentFont());
  // DisplayText is the label's shown text, read here after the resource set it.
  EXPECT_EQ(form->Label1()->DisplayText(), "Password");
  EXPECT_EQ(form->OKBtn()->ModalResult(), mrOk);
  EXPECT_EQ(form->CancelBtn()->ModalResult(), mrCancel);
  EXPECT_TRUE(form->OKBtn()->Default());
  EXPECT_TRUE(form->CancelBtn()->Cancel());
  EXPECT_EQ(form->rdbms()->Style(), csDropDownList);
  ASSERT_EQ(form->rdbms()->Items().Count(), 2);
  EXPECT_EQ(form->rdbms()->Items()[1], "SQLAnywhere");
  EXPECT_TRUE(form->server()->Sorted());
  EXPECT_TRUE(form->OnActivate);
  EXPECT_TRUE(form->server()->OnChange);
}

TEST(FormResource, TabOrderFollowsTheStoredValuesNotTheCreationOrder) {
  auto form = std::make_unique<Tf_probe_login>(nullptr);
  std::vector<String> names;
  // TabList is ordered by each control's stored TabOrder, not by creation order.
  for (TWinControl* c : form->TabList()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<String>{"server", "username", "Password", "rdbms", "OKBtn", "CancelBtn"}));
  // Moving CancelBtn to 0 pushes the others down: server, first before, is now 1.
  form->CancelBtn()->SetTabOrder(0);
  EXPECT_EQ(form->CancelBtn()->TabOrder(), 0);
  EXPECT_EQ(form->server()->TabOrder(), 1);
}

TEST(FormResource, OuterSizeAddsTheFrameOfTheBorderStyle) {
  auto form = std::make_unique<Tf_probe_login>(nullptr);
  // The connection moves the fields up and sets the outer height.
  form->SetHeight(160);
  // ClientHeight is the outer height minus FrameHeight, and FrameHeight depends on the border
  // style.
  EXPECT_EQ(form->ClientHeight(), 160 - form->FrameHeight());
  form->SetBorderStyle(bsSizeable);
  // After the switch to bsSizeable, the client height is 135 (160 minus 25), and the outer height
  // is that plus the new frame.
  EXPECT_EQ(form->ClientHeight(), 160 - 25);
  EXPECT_EQ(form->Height(), 135 + form->FrameHeight());
}

// The recorder intercepts each modal run and message box. The function given to SetAnswer runs
// while the form is up, and its return value becomes the result unless the form has already set
// one.
class ModalTest : public ::testing::Test {
 protected:
  TDialogRecorder FDialogs;
};

TEST_F(ModalTest, FocusStartsInTheFirstTabStopAndActivateMovesIt) {
  Tf_probe_login form(nullptr);
  String firstFocus;
  FDialogs.SetAnswer([&](TDialogRequest& request) {
    // The answer runs with the form shown, so ActiveControl here is where focus landed on
    // activation.
    firstFocus = request.Form->ActiveControl() ? request.Form->ActiveControl()->Name() : String();
    return mrCancel;
  });
  form.ShowModal();
  EXPECT_EQ(firstFocus, "server");

  form.username()->SetText("sa");
  form.server()->SetText("SYBASE");
  form.ShowModal();
  // With the first two fields filled, activation moves focus on to Password. Activations counts
  // one per modal run.
  EXPECT_EQ(firstFocus, "Password");
  EXPECT_EQ(form.Activations, 2);
}

TEST_F(ModalTest, TheAnswerSetsTheModalResultAndSeesTheForm) {
  Tf_probe_login form(nullptr);
  FDialogs.SetAnswer([](TDialogRequest& request) {
    auto& login = static_cast<Tf_probe_login&>(*request.Form);
    // The answer may change the form before returning, and the change is still there after
    // ShowModal.
    login.Password()->SetText("secret");
    return int(mrOk);
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.Password()->Text(), "secret");
  // The returned mrOk becomes ShowModal's result, the form is hidden again, and one record keeps
  // kind, caption, class name and result.
  EXPECT_FALSE(form.Visible());
  auto records = FDialogs.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, dkModalForm);
  EXPECT_EQ(records[0].Caption, "Login");
  EXPECT_EQ(records[0].ClassName, "Tf_probe_login");
  EXPECT_EQ(records[0].Result, mrOk);
}

struct KeyCase {
  const char* name;
  const char* focus;  // the control focused before the key
  Word key;
  TModalResult expected;  // mrNone: the form stays open (then closed by the test)
};

class DialogKeys : public ModalTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, EnterAndEscapePressTheDefaultAndCancelButtons) {
  Tf_probe_login form(nullptr);
  // -1 is no modal result, so an unchanged value shows the answer never ran.
  TModalResult afterKey = -1;
  int okClicks = 0;
  form.OKBtn()->OnClick = [&](TObject*) { ++okClicks; };
  FDialogs.SetAnswer([&](TDialogRequest& request) {
    auto* control = dynamic_cast<TWinControl*>(request.Form->FindComponent(GetParam().focus));
    control->SetFocus();
    // afterKey reads ModalResult straight after the key.
    SendKey(*control, GetParam().key);
    afterKey = request.Form->ModalResult();
    return int(mrAbort);
  });
  TModalResult result = form.ShowModal();
  EXPECT_EQ(afterKey, GetParam().expected);
  // The answer always returns mrAbort, which becomes the result only when the key left ModalResult
  // at mrNone. Escape reaches the cancel button wherever focus is, and Enter on a focused button
  // presses that button. The OK handler runs only when the result is mrOk.
  EXPECT_EQ(result, GetParam().expected == mrNone ? mrAbort : GetParam().expected);
  EXPECT_EQ(okClicks, GetParam().expected == mrOk ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeys,
                         ::testing::Values(KeyCase{"EnterInAnEdit", "username", VK_RETURN, mrOk},
                                           KeyCase{"EscapeInAnEdit", "Password", VK_ESCAPE, mrCancel},
                                           KeyCase{"EnterOnTheCancelButton", "CancelBtn", VK_RETURN, mrCancel},
                                           KeyCase{"EscapeOnTheOkButton", "OKBtn", VK_ESCAPE, mrCancel},
                                           KeyCase{"AnotherKey", "username", VK_SPACE, mrNone}),
                         [](const auto& info) { return String(info.param.name); });

TEST_F(ModalTest, CloseEndsAModalRunWithCancel) {
  Tf_probe_login form(nullptr);
  FDialogs.SetAnswer([](TDialogRequest& request) {
    // Close inside a modal run ends it with mrCancel, although the answer returns 0.
    request.Form->Close();
    return 0;
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST_F(ModalTest, DeactivationReachesTheFormAndCanCloseIt) {
  // The message window closes itself when it loses activation.
  Tf_probe_login main(nullptr);
  main.Show();
  Tf_probe_login dialog(nullptr);
  int mainDeactivations = 0;
  main.OnDeactivate = [&](TObject*) { ++mainDeactivations; };
  dialog.OnDeactivate = [&](TObject*) { dialog.Close(); };
  FDialogs.SetAnswer([&](TDialogRequest& request) {
    EXPECT_EQ(Screen->ActiveForm(), &dialog);
    EXPECT_FALSE(main.Active());
    // WSDeactivated delivers the deactivation as the widget set would. The dialog's handler closes
    // it, so ShowModal returns mrCancel.
    request.Form->WSDeactivated();
    return 0;
  });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  // main is deactivated once, when the dialog became active.
  EXPECT_EQ(mainDeactivations, 1);
  // The window active before the modal run is active again.
  EXPECT_EQ(Screen->ActiveForm(), &main);
  EXPECT_EQ(GetActiveWindow(), main.Handle());
  main.Hide();
}

TEST_F(ModalTest, ARunOfAVisibleFormIsRefused) {
  Tf_probe_login form(nullptr);
  form.Show();
  // A form that is already shown cannot start a modal run. Hide undoes the Show so the window is
  // not left up.
  EXPECT_THROW(form.ShowModal(), Exception);
  form.Hide();
}

TEST_F(ModalTest, AModalFormFromAWorkerRunsOnTheUserInterfaceThread) {
  Tf_probe_login form(nullptr);
  std::thread::id shownOn;
  FDialogs.SetAnswer([&](TDialogRequest& request) {
    shownOn = std::this_thread::get_id();
    return int(mrOk);
  });
  std::atomic<int> result{-1};
  // ShowModal called on a worker thread runs on the user interface thread. The test thread pumps
  // events with RunUntil until the worker stores a result, and -1 marks that none has arrived.
  std::thread worker([&] { result = form.ShowModal(); });
  WidgetSet().RunUntil([&] { return result.load() != -1; });
  worker.join();
  EXPECT_EQ(result.load(), mrOk);
  // The answer ran on the test thread, not on the worker.
  EXPECT_EQ(shownOn, std::this_thread::get_id());
}

TEST_F(ModalTest, AMessageBoxFromAWorkerIsShownOnTheUserInterfaceThread) {
  // Only message boxes get an answer, IDNO; other kinds get 0.
  FDialogs.SetAnswer([](TDialogRequest& request) { return request.Kind == dkMessageBox ? IDNO : 0; });
  std::atomic<int> answer{-1};
  // The box call blocks the worker until the test thread, pumped below, answers it. The record
  // keeps the thread that showed it.
  std::thread worker([&] { answer = MessageBoxA(nullptr, "Retry the copy?", "Quorrin", MB_YESNO | MB_ICONQUESTION); });
  WidgetSet().RunUntil([&] { return answer.load() != -1; });
  worker.join();
  EXPECT_EQ(answer.load(), IDNO);
  auto records = FDialogs.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Box.Text, "Retry the copy?");
  EXPECT_EQ(records[0].Caption, "Quorrin");
  EXPECT_EQ(records[0].Box.Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(records[0].Thread, std::this_thread::get_id());
}

TEST_F(ModalTest, AnUnansweredBoxGetsItsDefaultButton) {
  // With no answer set, a box returns its default button: MB_DEFBUTTON2 with MB_YESNO picks the
  // second, No. ShowMessage has only OK, so its record, the second one, holds IDOK.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);
  ShowMessage("Saved");
  auto records = FDialogs.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Box.Text, "Saved");
  EXPECT_EQ(records[1].Result, IDOK);
}

TEST(FormEvents, HandlersRaisingInsideTheLoopReachTheApplication) {
  TMessageBoxRecorder boxes;
  Tf_probe_login form(nullptr);
  // An exception from a handler during the modal loop reaches the application, which shows it in a
  // message box. The recorded text gains a closing full stop.
  form.OKBtn()->OnClick = [](TObject*) { throw EDatabaseError("Could not login to Server"); };
  TDialogRecorder dialogs;
  dialogs.SetAnswer([&](TDialogRequest&) {
    // A click through the window, as the user's.
    SendKey(*form.OKBtn(), VK_SPACE);
    return 0;
  });
  form.ShowModal();
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Could not login to Server.");
}

// Records each top-level window callback as a log line. WindowDestroyed also keeps the handle, so
// the test can compare it with the one seen while the form was shown.
class TObserverProbe : public TTopLevelWindowObserver {
 public:
  void WindowCreated(TCustomForm& form, HWND) override { Log.push_back("created " + form.WindowClassName()); }
  void WindowShown(TCustomForm&, HWND, bool visible) override { Log.push_back(visible ? "shown" : "hidden"); }
  void WindowCaptionChanged(TCustomForm& form, HWND) override { Log.push_back("caption " + form.Caption()); }
  void WindowDestroyed(TCustomForm&, HWND window) override {
    Log.push_back("destroyed");
    Last = window;
  }
  std::vector<String> Log;
  HWND Last = nullptr;
};

TEST(WindowObserver, HearsOfCreationShowingCaptionsAndDestruction) {
  TObserverProbe probe;
  // The previous observer is saved and put back after the scope, so the probe only hears this
  // form.
  TTopLevelWindowObserver* previous = SetTopLevelWindowObserver(&probe);
  HWND handle;
  {
    Tf_probe_layout form(nullptr);
    // The window is made lazily: there is no handle before the first Show.
    EXPECT_EQ(form.Handle(), nullptr);
    form.Show();
    handle = form.Handle();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(GetActiveWindow(), handle);
    form.SetCaption("Kestrune 2");
    form.Hide();
  }
  SetTopLevelWindowObserver(previous);
  // The caption change comes between shown and hidden, and destroyed arrives when the form goes
  // out of scope.
  EXPECT_EQ(probe.Log, (std::vector<String>{"created Tf_probe_layout", "shown", "caption Kestrune 2", "hidden",
                                             "destroyed"}));
  EXPECT_EQ(probe.Last, handle);
}

// A window that takes the monitor feed.
class Tf_probe_receiver : public TForm {
 public:
  using TForm::TForm;
  void WndProc(TMessage& Message) override {
    // Copy-data messages are taken here, and every other message goes to the form's usual
    // handling.
    if (Message.Msg != WM_COPYDATA) return TForm::WndProc(Message);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    // cbData bytes are copied, so a trailing zero the sender counted stays in the string.
    Texts.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
    Threads.push_back(std::this_thread::get_id());
    // Result 1 is what SendMessageA returns to the sender.
    Message.Result = 1;
  }
  std::vector<String> Texts;
  std::vector<std::thread::id> Threads;
};

TEST(WindowPublishing, AShownFormIsFoundByClassAndCaptionAndTakesCopyData) {
  Tf_probe_receiver form(nullptr);
  form.SetCaption("Kestrune");
  EXPECT_EQ(FindWindowA("tf_probe_receiver", "Kestrune"), nullptr);  // no window before it shows
  form.Show();
  HWND found = FindWindowA("tf_probe_receiver", "Kestrune");
  ASSERT_EQ(found, form.Handle());
  String text = "select 1";
  // cbData counts the terminating zero, nine bytes for select 1, which is why the expected text
  // ends in a zero byte.
  COPYDATASTRUCT record{99, static_cast<DWORD>(text.size() + 1), text.data()};
  std::atomic<LRESULT> result{-1};
  // SendMessageA from another thread blocks until the test thread, pumped by RunUntil, handles the
  // message, and the receiver records that thread.
  std::thread sender([&] { result = SendMessageA(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)); });
  WidgetSet().RunUntil([&] { return result.load() != -1; });
  sender.join();
  EXPECT_EQ(result.load(), 1);
  ASSERT_EQ(form.Texts.size(), 1u);
  EXPECT_EQ(form.Texts[0], String("select 1\0", 9));
  EXPECT_EQ(form.Threads[0], std::this_thread::get_id());
  // A caption change takes effect in the lookup at once. The class name matches regardless of
  // case, while the old caption no longer finds the window.
  form.SetCaption("Other");
  EXPECT_EQ(FindWindowA("tf_probe_receiver", "Kestrune"), nullptr);
  EXPECT_EQ(FindWindowA("TF_PROBE_RECEIVER", "Other"), form.Handle());
  form.Hide();
}

TEST(WindowPublishing, HandleNeededPublishesTheWindowWithoutShowingIt) {
  TObserverProbe probe;
  TTopLevelWindowObserver* previous = SetTopLevelWindowObserver(&probe);
  {
    Tf_probe_receiver form(nullptr);
    form.SetCaption("Unshown");
    // HandleNeeded creates the window without showing it, so the observer hears only created and
    // destroyed.
    form.HandleNeeded();
    EXPECT_NE(form.Handle(), nullptr);
    EXPECT_FALSE(form.Visible());
  }
  SetTopLevelWindowObserver(previous);
  EXPECT_EQ(probe.Log, (std::vector<String>{"created Tf_probe_receiver", "destroyed"}));

  // Published as a shown window is, under the installed publisher.
  Tf_probe_receiver published(nullptr);
  published.SetCaption("Unshown 2");
  EXPECT_EQ(FindWindowA("Tf_probe_receiver", "Unshown 2"), nullptr);
  published.HandleNeeded();
  ASSERT_NE(published.Handle(), nullptr);
  EXPECT_EQ(FindWindowA("Tf_probe_receiver", "Unshown 2"), published.Handle());
  EXPECT_FALSE(published.Visible());

  // Asking again, or showing the form, keeps the window.
  HWND first = published.Handle();
  published.HandleNeeded();
  EXPECT_EQ(published.Handle(), first);
  published.Show();
  EXPECT_EQ(published.Handle(), first);
  EXPECT_EQ(FindWindowA("Tf_probe_receiver", "Unshown 2"), first);
  published.Hide();
}

TEST(WindowPublishing, AFreedFormIsWithdrawn) {
  HWND handle;
  {
    Tf_probe_receiver form(nullptr);
    form.SetCaption("Short-lived");
    form.Show();
    handle = form.Handle();
    EXPECT_EQ(FindWindowA("Tf_probe_receiver", "Short-lived"), handle);
  }
  // Once the form is freed its window is withdrawn from lookup.
  EXPECT_EQ(FindWindowA("Tf_probe_receiver", "Short-lived"), nullptr);
  String text = "x";
  COPYDATASTRUCT record{99, 2, text.data()};
  // A message to the stale handle returns 0 instead of reaching anything.
  EXPECT_EQ(SendMessageA(handle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0);
}

TEST(Application, CreateFormMakesTheFirstFormTheMainForm) {
  Tf_probe_login* first = nullptr;
  Tf_probe_layout* second = nullptr;
  // CreateForm constructs the form with Application as owner and stores it in the pointer passed.
  // The first form created becomes MainForm, and ProbeLayout is the name the second form takes
  // from its resource.
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), first);
  EXPECT_EQ(first->Owner(), Application);
  EXPECT_EQ(Application->FindComponent("ProbeLayout"), second);
  // Deleting the main form clears MainForm.
  delete first;
  EXPECT_EQ(Application->MainForm(), nullptr);
  delete second;
}

TEST(Application, RunEndsWhenTheMainFormCloses) {
  auto* form = new Tf_probe_layout(Application);
  Application->SetMainForm(form);
  TThread::Synchronize(nullptr, [] {});  // nothing queued: runs at once here
  // From the closer thread, Synchronize queues Close for the user interface thread. Run executes
  // it there, which hides the main form, ends the loop and leaves the application terminated.
  std::thread closer([form] { TThread::Synchronize(nullptr, [form] { form->Close(); }); });
  Application->Run();
  closer.join();
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(Application->Terminated());
  delete form;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
