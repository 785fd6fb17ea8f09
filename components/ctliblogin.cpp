// The login dialog and the connection's login step. See ctliblogin.h.
#include "ctliblogin.h"

#include <memory>

#include "Published.h"
#include "Thread.h"

namespace {

// Registers the dialog class with the published-method registry at static initialisation, under
// the names the resource uses for its two handlers; the bool exists only to run the lambda once.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterClass<TCTPasswordDlg, TForm>("TCTPasswordDlg")
      .Method("FormActivate", &TCTPasswordDlg::FormActivate)
      .Method("serverChange", &TCTPasswordDlg::serverChange);
  return true;
}();

// The dialect the dialog offers second; any other text selects the first.
constexpr const char* kSqlAnywhere = "SQLAnywhere";

}  // namespace

template <class T>
T* TCTPasswordDlg::Control(const char* name) {
  // A component that is missing, or is not a T, ends in EReadError, so a constructed dialog has
  // every control field set and the other methods never test them for null.
  auto* control = dynamic_cast<T*>(FindComponent(name));
  if (!control) throw EReadError(String("The login dialog has no control ") + name);
  return control;
}

TCTPasswordDlg::TCTPasswordDlg(TComponent* AOwner) : TForm(AOwner) {
  // The resource must be read first, because the lookups below find only components it created.
  ReadFormResource();
  Label1 = Control<TLabel>("Label1");
  Label2 = Control<TLabel>("Label2");
  Label3 = Control<TLabel>("Label3");
  Bevel1 = Control<TBevel>("Bevel1");
  Label4 = Control<TLabel>("Label4");
  Password = Control<TEdit>("Password");
  OKBtn = Control<TButton>("OKBtn");
  CancelBtn = Control<TButton>("CancelBtn");
  username = Control<TEdit>("username");
  server = Control<TComboBox>("server");
  rdbms = Control<TComboBox>("rdbms");
}

void TCTPasswordDlg::FormActivate(TObject*) {
  // With either text empty, the focus stays on the control the form gives it.
  if (!username->Text().empty() && !server->Text().empty()) Password->SetFocus();
}

void TCTPasswordDlg::serverChange(TObject*) {
  // For example, server text "PROD" gives the caption "Login to PROD"; emptying the box keeps the
  // last caption.
  if (!server->Text().empty()) SetCaption("Login to " + server->Text());
}

namespace {

// Without the server the fields move up into its place and the dialog
// shrinks by one row.
void HideServer(TCTPasswordDlg& dlg) {
  dlg.server->SetVisible(false);
  dlg.Label3->SetVisible(false);
  // The three edits move to rows 26 apart (10, 36, 62), each label sits 8 below its edit (18, 44,
  // 70), and the buttons at 106 sit under the bevel, now 92 high.
  dlg.username->SetTop(10);
  dlg.Password->SetTop(36);
  dlg.rdbms->SetTop(62);
  dlg.Label4->SetTop(70);
  dlg.Label2->SetTop(18);
  dlg.Label1->SetTop(44);
  dlg.Bevel1->SetHeight(92);
  dlg.SetHeight(160);
  dlg.OKBtn->SetTop(106);
  dlg.CancelBtn->SetTop(106);
}

// Adapts the dialog to the prompt settings and fills it with the values.
void PrepareDialog(TCTPasswordDlg& dlg, const TCTLoginPrompt& prompt, const TStrings& serverList,
                   const TCTLoginValues& values) {
  // An empty server name leaves the resource's caption.
  if (!values.ServerName.empty()) dlg.SetCaption("Login to " + values.ServerName);
  // This only disables the box: it still shows ServerName and the list unless ServerShow also
  // hides it.
  if (!prompt.ServerPrompt) dlg.server->SetEnabled(false);
  dlg.rdbms->SetVisible(prompt.RdbmsShow);
  dlg.Label4->SetVisible(prompt.RdbmsShow);
  dlg.rdbms->SetEnabled(prompt.RdbmsPrompt);
  // HideServer runs after the rdbms visibility is set and moves rdbms and Label4 even when they
  // are hidden, so the layout is the same either way.
  if (!prompt.ServerShow) HideServer(dlg);

  dlg.username->SetText(values.UserName);
  dlg.Password->SetText(values.Password);
  dlg.server->SetText(values.ServerName);
  dlg.server->Items().Assign(serverList);
  // Only the exact text kSqlAnywhere selects index 1; "" or any other value selects 0, so the box
  // never opens without a selection.
  dlg.rdbms->SetItemIndex(values.Rdbms == kSqlAnywhere ? 1 : 0);
}

bool RunLoginDialog(const TCTLoginPrompt& prompt, const TStrings& serverList, TCTLoginValues& values) {
  // The dialog has no owner and is held by unique_ptr, so it is freed on both returns and when
  // ShowModal throws.
  auto dlg = std::make_unique<TCTPasswordDlg>(nullptr);
  PrepareDialog(*dlg, prompt, serverList, values);
  // Nothing is written to values before this test, so any result other than mrOk leaves them as
  // they were.
  if (dlg->ShowModal() != mrOk) return false;
  values.UserName = dlg->username->Text();
  values.Password = dlg->Password->Text();
  values.ServerName = dlg->server->Text();
  // The dialect is read back as the combo's text, not its index.
  values.Rdbms = dlg->rdbms->Text();
  return true;
}

}  // namespace

bool ExecuteLoginDialog(const TCTLoginPrompt& prompt, const TStrings& serverList, TCTLoginValues& values) {
  if (IsMainThread()) return RunLoginDialog(prompt, serverList, values);
  bool confirmed = false;
  // Synchronize runs the lambda on the main thread and blocks this one until it ends, so the
  // by-reference captures stay valid and confirmed carries the result back.
  TThread::Synchronize(nullptr, [&] { confirmed = RunLoginDialog(prompt, serverList, values); });
  return confirmed;
}
