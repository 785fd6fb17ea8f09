// The login dialog: its resource, the focus and caption rules of its two
// handlers, and the login step a connection runs through it (prompt
// settings, the moves without the server, OK, Cancel, Escape, the values
// handed back), answered through the dialog seam on the offscreen platform.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "DialogSeam.h"
#include "Thread.h"
#include "ctliblogin.h"

namespace {

// The form is built with no owner straight from its resource, so each value checked here is what
// the resource stores, before any login step changes it; both handlers, activation and the server
// box's change, must be wired.
TEST(LoginDialogResource, FormHasTheDialogsFrame) {
  TCTPasswordDlg dlg(nullptr);
  EXPECT_EQ(dlg.Name(), "CTPasswordDlg");
  EXPECT_EQ(dlg.Caption(), "Login");
  EXPECT_EQ(dlg.BorderStyle(), bsDialog);
  EXPECT_EQ(dlg.Position(), poScreenCenter);
  EXPECT_EQ(dlg.ClientWidth(), 222);
  EXPECT_EQ(dlg.ClientHeight(), 155);
  EXPECT_EQ(dlg.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(dlg.Font().Size(), 8);
  EXPECT_TRUE(dlg.OnActivate);
  EXPECT_TRUE(dlg.server->OnChange);
}

// A label's width is its caption's in the label's font (auto size), so only
// the other controls keep the stored width.
struct ControlCase {
  const char* name;
  int left, top, width, height;
  const char* caption;  // null: not checked
  // Expected state of fsBold in the control's own font.
  bool bold;
};

TEST(LoginDialogResource, ControlsSitWhereTheLayoutPutsThem) {
  // Row i is paired with Components(i), so the rows follow the order in which the form creates its
  // components, and the name check catches any reordering.
  const ControlCase cases[] = {
      {"Label1", 8, 70, 55, 13, "&Password", true},  {"Label2", 8, 44, 32, 13, "&Login", true},
      {"Label3", 8, 18, 38, 13, "&Server", true},    {"Bevel1", 1, 0, 220, 116, nullptr, false},
      {"Label4", 8, 96, 39, 13, "&Rdbms", true},     {"Password", 74, 62, 137, 21, nullptr, false},
      {"OKBtn", 28, 124, 71, 25, "OK", true},        {"CancelBtn", 124, 124, 71, 25, "Cancel", true},
      {"username", 74, 36, 137, 21, nullptr, false}, {"server", 74, 10, 137, 21, nullptr, false},
      {"rdbms", 74, 88, 137, 21, nullptr, false},
  };
  TCTPasswordDlg dlg(nullptr);
  // A count mismatch stops the test here, before the loop can index past the end of cases.
  ASSERT_EQ(dlg.ComponentCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < dlg.ComponentCount(); ++i) {
    const ControlCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Every component must be a control; a non-visual one fails this assertion and ends the case.
    auto* control = dynamic_cast<TControl*>(dlg.Components(i));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Name(), c.name) << "order of creation";
    EXPECT_EQ(control->Left(), c.left);
    EXPECT_EQ(control->Top(), c.top);
    EXPECT_EQ(control->Height(), c.height);
    // Labels size themselves to their text, so their width is compared with the text width
    // measured on the label's own canvas and not with a stored number.
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      EXPECT_TRUE(label->AutoSize());
      EXPECT_EQ(label->Width(), label->Canvas().TextWidth(label->DisplayText()));
    } else {
      EXPECT_EQ(control->Width(), c.width);
    }
    if (c.caption) {
      EXPECT_EQ(control->Caption(), c.caption);
    }
    EXPECT_EQ(control->Font().Style().Contains(fsBold), c.bold);
  }
  // Only the first three labels' font colour is checked; the fourth label is left out.
  for (TLabel* label : {dlg.Label1, dlg.Label2, dlg.Label3}) EXPECT_EQ(label->Font().Color(), clBlack);
}

TEST(LoginDialogResource, FieldsAndButtonsFollowTheirTabOrder) {
  TCTPasswordDlg dlg(nullptr);
  std::vector<String> order;
  // TabList holds only windowed controls, so the six names expected are the edit fields and the
  // buttons, in tab order.
  for (TWinControl* control : dlg.TabList()) order.push_back(control->Name());
  EXPECT_EQ(order, (std::vector<String>{"server", "username", "Password", "rdbms", "OKBtn", "CancelBtn"}));
  EXPECT_EQ(dlg.Password->PasswordChar(), '*');
  // OK as the default button and Cancel as the cancel button are what let Enter and Escape end the
  // dialog in the LoginEnd cases.
  EXPECT_TRUE(dlg.OKBtn->Default());
  EXPECT_EQ(dlg.OKBtn->ModalResult(), mrOk);
  EXPECT_TRUE(dlg.CancelBtn->Cancel());
  EXPECT_EQ(dlg.CancelBtn->ModalResult(), mrCancel);
  // The server box accepts free typing and keeps its list sorted; the dialect box only lets the
  // user pick one of its two items.
  EXPECT_EQ(dlg.server->Style(), csDropDown);
  EXPECT_TRUE(dlg.server->Sorted());
  EXPECT_EQ(dlg.rdbms->Style(), csDropDownList);
  EXPECT_EQ(dlg.rdbms->ItemsStrings(), (std::vector<String>{"Sybase SQL Server", "SQLAnywhere"}));
}

// The login step with a test standing in for the user.
class LoginStep : public ::testing::Test {
 protected:
  using TUser = std::function<int(TCTPasswordDlg& dlg)>;

  // Installs an answer on the dialog seam that hands the shown login dialog to the user callback,
  // then runs the real login step and returns whether the user confirmed. Callbacks that end the
  // dialog through a button or key return 0 and rely on the result that step set.
  bool Run(TUser user) {
    FDialogs.SetAnswer([user](TDialogRequest& request) {
      auto* dlg = dynamic_cast<TCTPasswordDlg*>(request.Form);
      EXPECT_NE(dlg, nullptr);
      // A form of any other type records a failure and is answered with Cancel, so the login step
      // still ends.
      return dlg ? user(*dlg) : int(mrCancel);
    });
    // FValues supplies the values the dialog opens with, and on confirmation it receives what the
    // user entered.
    return ExecuteLoginDialog(FPrompt, FServers, FValues);
  }

  // Preloads the values the dialog opens with, in the order server, user, password, dialect.
  void SetValues(const char* server, const char* user, const char* password, const char* rdbms) {
    FValues.ServerName = server;
    FValues.UserName = user;
    FValues.Password = password;
    FValues.Rdbms = rdbms;
  }

  // Answers each modal request; every Run replaces its answer.
  TDialogRecorder FDialogs;
  TCTLoginPrompt FPrompt;
  // Server names offered in the server box's drop-down list.
  TStringList FServers;
  TCTLoginValues FValues;
};

// One row per input combination, with the name of the control expected to be active once the
// dialog is shown.
struct FocusCase {
  const char* name;
  const char* user;
  const char* server;
  bool serverPrompt;
  const char* focus;
};

class LoginFocus : public LoginStep, public ::testing::WithParamInterface<FocusCase> {};

// With both user and server filled in, the focus goes to the password; otherwise it goes to the
// server box, or to the user name when the server box is disabled.
TEST_P(LoginFocus, ActivationFocusesThePasswordOnlyWhenUserAndServerAreFilledIn) {
  const FocusCase& c = GetParam();
  SetValues(c.server, c.user, "", "");
  FPrompt.ServerPrompt = c.serverPrompt;
  String focus;
  Run([&](TCTPasswordDlg& dlg) {
    // The name is captured while the dialog is still shown, because the dialog is freed once Run
    // returns; "(none)" stands for no active control.
    focus = dlg.ActiveControl() ? dlg.ActiveControl()->Name() : String("(none)");
    // ActiveControl and real focus must agree for the password, so the rule is more than a stored
    // value.
    EXPECT_EQ(dlg.Password->Focused(), focus == "Password");
    return int(mrCancel);
  });
  EXPECT_EQ(focus, c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFocus,
    ::testing::Values(FocusCase{"UserAndServer", "sa", "SYBASE", true, "Password"},
                      FocusCase{"NoUser", "", "SYBASE", true, "server"},
                      FocusCase{"NoServer", "sa", "", true, "server"},
                      FocusCase{"NeitherAndServerLocked", "", "", false, "username"},
                      FocusCase{"BothAndServerLocked", "sa", "SYBASE", false, "Password"}),
    [](const auto& info) { return String(info.param.name); });

// Trace: no server given, so the caption is "Login"; typing ALPHA gives "Login to ALPHA"; emptying
// the box keeps that caption; picking index 1 from the sorted list gives GAMMA.
TEST_F(LoginStep, CaptionNamesTheServerGivenAndTheServerTyped) {
  std::vector<String> captions;
  auto user = [&](TCTPasswordDlg& dlg) {
    captions.push_back(dlg.Caption());
    dlg.server->WSTextEdited("ALPHA");
    captions.push_back(dlg.Caption());
    dlg.server->WSTextEdited("");  // an emptied box keeps the caption
    captions.push_back(dlg.Caption());
    dlg.server->WSItemSelected(1);  // picked from the sorted list
    captions.push_back(dlg.Caption());
    return int(mrCancel);
  };
  // Added out of order; the sorted box lists BETA then GAMMA, so index 1 below is GAMMA.
  FServers.Add("GAMMA");
  FServers.Add("BETA");
  Run(user);
  EXPECT_EQ(captions, (std::vector<String>{"Login", "Login to ALPHA", "Login to ALPHA", "Login to GAMMA"}));

  // The second run reuses the same callback with a server given beforehand, and only its first
  // caption is checked.
  captions.clear();
  SetValues("SYBASE", "", "", "");
  Run(user);
  EXPECT_EQ(captions.front(), "Login to SYBASE");
}

// Real key messages reach the change handler just as edited text does; the key sent with the true
// flag arrives as an upper-case Q, and the plain 'A' as a lower-case a, as the expected caption
// shows.
TEST_F(LoginStep, KeysTypedIntoTheServerBoxCaptionTheDialog) {
  String caption;
  Run([&](TCTPasswordDlg& dlg) {
    dlg.server->SetFocus();
    SendKey(*dlg.server, 'Q', true);
    SendKey(*dlg.server, 'A');
    caption = dlg.Caption();
    return int(mrCancel);
  });
  EXPECT_EQ(caption, "Login to Qa");
}

struct PromptCase {
  const char* name;
  bool serverPrompt, rdbmsShow, rdbmsPrompt;
};

class LoginPrompts : public LoginStep, public ::testing::WithParamInterface<PromptCase> {};

// ServerPrompt enables the server box but never hides it, RdbmsShow hides the dialect box and its
// label together, and RdbmsPrompt enables that box; none of the three changes the layout, which is
// checked through the user name's top and the client height.
TEST_P(LoginPrompts, SettingsLockAndHideTheirFields) {
  const PromptCase& c = GetParam();
  FPrompt.ServerPrompt = c.serverPrompt;
  FPrompt.RdbmsShow = c.rdbmsShow;
  FPrompt.RdbmsPrompt = c.rdbmsPrompt;
  Run([&](TCTPasswordDlg& dlg) {
    EXPECT_EQ(dlg.server->Enabled(), c.serverPrompt);
    EXPECT_TRUE(dlg.server->Visible());
    EXPECT_EQ(dlg.rdbms->Visible(), c.rdbmsShow);
    EXPECT_EQ(dlg.Label4->Visible(), c.rdbmsShow);
    EXPECT_EQ(dlg.rdbms->Enabled(), c.rdbmsPrompt);
    EXPECT_EQ(dlg.username->Top(), 36) << "only ServerShow moves the fields";
    EXPECT_EQ(dlg.ClientHeight(), 155);
    return int(mrCancel);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginPrompts,
                         ::testing::Values(PromptCase{"AllOn", true, true, true},
                                           PromptCase{"ServerLocked", false, true, true},
                                           PromptCase{"RdbmsHidden", true, false, true},
                                           PromptCase{"RdbmsLocked", true, true, false},
                                           PromptCase{"AllOff", false, false, false}),
                         [](const auto& info) { return String(info.param.name); });

// With the server row hidden, the fields and labels below it move up 26 pixels, the buttons move
// up 18, the bevel shrinks from 116 to 92, and the form's outer height becomes 160.
TEST_F(LoginStep, WithoutTheServerTheFieldsMoveUp) {
  FPrompt.ServerShow = false;
  // The name is exactly 30 characters, the length limit, so it comes back whole even though its
  // box is hidden.
  SetValues("SYBASE_PRODUCTION_SERVER_NO_01", "sa", "", "");
  bool confirmed = Run([](TCTPasswordDlg& dlg) {
    EXPECT_FALSE(dlg.server->Visible());
    EXPECT_FALSE(dlg.Label3->Visible());
    const std::pair<TControl*, int> tops[] = {{dlg.username, 10}, {dlg.Password, 36}, {dlg.rdbms, 62},
                                              {dlg.Label4, 70},   {dlg.Label2, 18},   {dlg.Label1, 44},
                                              {dlg.OKBtn, 106},   {dlg.CancelBtn, 106}, {dlg.Bevel1, 0}};
    for (auto [control, top] : tops) EXPECT_EQ(control->Top(), top) << control->Name();
    EXPECT_EQ(dlg.Bevel1->Height(), 92);
    EXPECT_EQ(dlg.Height(), 160);
    // The outer height is fixed and the client height follows from it minus the frame, so the
    // check holds for any frame size the platform reports.
    EXPECT_EQ(dlg.ClientHeight(), 160 - dlg.FrameHeight());
    EXPECT_EQ(dlg.ClientWidth(), 222);
    // The focus rule still holds: the hidden server is filled in.
    EXPECT_EQ(dlg.ActiveControl(), dlg.Password);
    dlg.Password->WSTextEdited("pw");
    // Returning mrOk directly, without a click, is enough to confirm.
    return int(mrOk);
  });
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(FValues.ServerName, "SYBASE_PRODUCTION_SERVER_NO_01") << "sent unchanged";
  EXPECT_EQ(FValues.Password, "pw");
}

TEST_F(LoginStep, OkHandsBackWhatTheUserEntered) {
  SetValues("OLD", "olduser", "oldpw", "Sybase SQL Server");
  FServers.Add("ZETA");
  FServers.Add("ALPHA");
  bool confirmed = Run([](TCTPasswordDlg& dlg) {
    EXPECT_EQ(dlg.username->Text(), "olduser");
    EXPECT_EQ(dlg.Password->Text(), "oldpw");
    // The server list is loaded into the box without replacing the text given beforehand.
    EXPECT_EQ(dlg.server->Text(), "OLD") << "the list leaves the text";
    EXPECT_EQ(dlg.server->ItemsStrings(), (std::vector<String>{"ALPHA", "ZETA"}));
    // The dialect given beforehand selects item 0.
    EXPECT_EQ(dlg.rdbms->ItemIndex(), 0);
    dlg.username->WSTextEdited("newuser");
    dlg.Password->WSTextEdited("newpw");
    // A name typed outside the list is still handed back.
    dlg.server->WSTextEdited("NOT_IN_THE_LIST");
    dlg.rdbms->WSItemSelected(1);
    // The click sets the modal result; the 0 returned afterwards does not undo the confirmation,
    // as the assertion below shows.
    dlg.OKBtn->Click();
    return 0;
  });
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(FValues.UserName, "newuser");
  EXPECT_EQ(FValues.Password, "newpw");
  EXPECT_EQ(FValues.ServerName, "NOT_IN_THE_LIST");
  EXPECT_EQ(FValues.Rdbms, "SQLAnywhere");
}

TEST_F(LoginStep, ValuesAreCutTo30Characters) {
  const String umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4"
                         "\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4";  // 16 two-byte letters
  bool confirmed = Run([&](TCTPasswordDlg& dlg) {
    // 40 and 31 characters are cut to 30; the user name is 32 bytes, and the first 30 of them,
    // which it is expected to become, are 15 whole two-byte letters.
    dlg.server->WSTextEdited(String(40, 'S'));
    dlg.username->WSTextEdited(umlauts);
    dlg.Password->WSTextEdited(String(31, 'p'));
    return int(mrOk);
  });
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(FValues.ServerName, String(30, 'S'));
  EXPECT_EQ(FValues.UserName, umlauts.substr(0, 30)) << "cut on a letter's boundary";
  EXPECT_EQ(FValues.Password, String(30, 'p'));
}

struct RdbmsCase {
  const char* name;
  const char* given;
  bool shown;
  int selected;
  const char* stored;
};

class LoginRdbms : public LoginStep, public ::testing::WithParamInterface<RdbmsCase> {};

// The dialect given selects the item with exactly the same text, so a differently cased, unknown
// or empty name falls back to item 0; on OK the selected item's text is stored whether or not the
// box is shown.
TEST_P(LoginRdbms, DialectSelectsItsItemAndOkStoresIt) {
  const RdbmsCase& c = GetParam();
  SetValues("SYBASE", "sa", "", c.given);
  FPrompt.RdbmsShow = c.shown;
  // -2 is neither -1 nor an item index, so a callback that never ran shows up as a mismatch.
  int selected = -2;
  ASSERT_TRUE(Run([&](TCTPasswordDlg& dlg) {
    selected = dlg.rdbms->ItemIndex();
    return int(mrOk);
  }));
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(FValues.Rdbms, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRdbms,
    ::testing::Values(RdbmsCase{"Sybase", "Sybase SQL Server", true, 0, "Sybase SQL Server"},
                      RdbmsCase{"Anywhere", "SQLAnywhere", true, 1, "SQLAnywhere"},
                      RdbmsCase{"AnywhereHidden", "SQLAnywhere", false, 1, "SQLAnywhere"},
                      RdbmsCase{"OtherCase", "sqlanywhere", true, 0, "Sybase SQL Server"},
                      RdbmsCase{"Unknown", "Oracle", true, 0, "Sybase SQL Server"},
                      RdbmsCase{"UnknownHidden", "Oracle", false, 0, "Sybase SQL Server"},
                      RdbmsCase{"Empty", "", true, 0, "Sybase SQL Server"}),
    [](const auto& info) { return String(info.param.name); });

struct EndCase {
  const char* name;
  std::function<void(TCTPasswordDlg&)> act;
  bool confirmed;
};

class LoginEnd : public LoginStep, public ::testing::WithParamInterface<EndCase> {};

// Every field is edited before the row's action ends the dialog; Cancel, Escape and the close box
// leave FValues as given, while OK and Enter in an edit take everything typed, including item 0 as
// the dialect.
TEST_P(LoginEnd, CancelReadsNothingBackAndOkReadsAll) {
  SetValues("SYBASE", "sa", "secret", "SQLAnywhere");
  bool confirmed = Run([this](TCTPasswordDlg& dlg) {
    dlg.username->WSTextEdited("intruder");
    dlg.Password->WSTextEdited("typed");
    dlg.server->WSTextEdited("ELSEWHERE");
    dlg.rdbms->WSItemSelected(0);
    GetParam().act(dlg);
    EXPECT_EQ(dlg.ModalResult(), GetParam().confirmed ? mrOk : mrCancel) << "the key or button ended the dialog";
    return 0;
  });
  EXPECT_EQ(confirmed, GetParam().confirmed);
  if (confirmed) {
    EXPECT_EQ(FValues.UserName, "intruder");
    EXPECT_EQ(FValues.Password, "typed");
    EXPECT_EQ(FValues.ServerName, "ELSEWHERE");
    EXPECT_EQ(FValues.Rdbms, "Sybase SQL Server");
  } else {
    EXPECT_EQ(FValues.UserName, "sa");
    EXPECT_EQ(FValues.Password, "secret");
    EXPECT_EQ(FValues.ServerName, "SYBASE");
    EXPECT_EQ(FValues.Rdbms, "SQLAnywhere");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginEnd,
    ::testing::Values(EndCase{"CancelButton", [](TCTPasswordDlg& d) { d.CancelBtn->Click(); }, false},
                      EndCase{"Escape", [](TCTPasswordDlg& d) { SendKey(*d.Password, VK_ESCAPE); }, false},
                      EndCase{"CloseBox", [](TCTPasswordDlg& d) { d.WSCloseRequested(); }, false},
                      EndCase{"OkButton", [](TCTPasswordDlg& d) { d.OKBtn->Click(); }, true},
                      EndCase{"EnterInAnEdit", [](TCTPasswordDlg& d) { SendKey(*d.username, VK_RETURN); }, true}),
    [](const auto& info) { return String(info.param.name); });

// The dialog has no owner and is gone from the screen's forms after the step, so the pointer kept
// here is only compared and never dereferenced.
TEST_F(LoginStep, DialogIsFreedAfterEachStep) {
  TCTPasswordDlg* shown = nullptr;
  Run([&](TCTPasswordDlg& dlg) {
    shown = &dlg;
    EXPECT_EQ(dlg.Owner(), nullptr);
    return int(mrCancel);
  });
  ASSERT_NE(shown, nullptr);
  for (int i = 0; i < Screen->FormCount(); ++i) EXPECT_NE(Screen->Forms(i), shown);
}

// Called from a worker thread, the login step must show its dialog on this test thread, which
// serves synchronize requests until the worker sets done, with 30000 as the limit passed to the
// loop.
TEST_F(LoginStep, WorkerThreadsLoginRunsOnTheUserInterfaceThread) {
  SetValues("SYBASE", "", "", "");
  std::thread::id shownOn;
  FDialogs.SetAnswer([&](TDialogRequest& request) {
    shownOn = std::this_thread::get_id();
    // This answer bypasses Run's checked cast and assumes the login dialog is the form shown.
    static_cast<TCTPasswordDlg*>(request.Form)->username->WSTextEdited("worker");
    return int(mrOk);
  });
  std::atomic<bool> done{false};
  bool confirmed = false;
  std::thread worker([&] {
    confirmed = ExecuteLoginDialog(FPrompt, FServers, FValues);
    done = true;
    // done is set before the waiters are released, so the condition the serving loop tests is
    // already true when it runs again.
    ReleaseSynchronizeWaiters();
  });
  ServeSynchronizeUntil([&] { return done.load(); }, 30000);
  // The join comes before confirmed is read; confirmed is a plain bool, and only done is atomic.
  worker.join();
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(shownOn, std::this_thread::get_id());
  EXPECT_EQ(FValues.UserName, "worker");
}

}  // namespace
