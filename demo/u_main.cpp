// Tf_main: start-up of the window, the login panel's commands, the script
// run and the commands that open the dialogs.
#include "u_main.h"

#include <memory>

#include "FormComponent.h"
#include "Published.h"
#include "WinApi.h"
#include "u_bulkcopy.h"
#include "u_cttable.h"
#include "u_functions.h"
#include "u_info.h"

Tf_main* f_main = nullptr;

const char* const QuorrinAboutText =
    "Quorrin shows the CT-Library data-access components at work on a server.";

namespace {

// Registers Tf_main with TForm as its base and each handler under its own name, so that
// ReadFormResource can bind the resource's events by name.
const bool kRegistered = [] {
  RegisterClass<Tf_main, TForm>("Tf_main")
      .Method("FormCreate", &Tf_main::FormCreate)
      .Method("btn_connectClick", &Tf_main::btn_connectClick)
      .Method("btn_executeClick", &Tf_main::btn_executeClick)
      .Method("lb_databasesChange", &Tf_main::lb_databasesChange)
      .Method("btn_closeClick", &Tf_main::btn_closeClick)
      .Method("btn_aboutClick", &Tf_main::btn_aboutClick)
      .Method("BulkCopy1Click", &Tf_main::BulkCopy1Click)
      .Method("CTTable1Click", &Tf_main::CTTable1Click)
      .Method("ObjectInfo1Click", &Tf_main::ObjectInfo1Click)
      .Method("CTLibFunctions1Click", &Tf_main::CTLibFunctions1Click);
  return true;
}();

// Builds the dialog with `owner` as its owner, keeps it in its form
// variable while it is shown modally, then frees it, also when showing it
// raises.
template <class TDialog>
void RunDialog(TDialog*& variable, TComponent* owner) {
  // The unique_ptr owns the dialog from here, so it is deleted when the function ends on the
  // normal path and on the thrown path.
  std::unique_ptr<TDialog> dialog(new TDialog(owner));
  variable = dialog.get();
  try {
    dialog->ShowModal();
  } catch (...) {
    // The variable is cleared before rethrowing, so it is already null when unwinding deletes the
    // dialog.
    variable = nullptr;
    throw;
  }
  variable = nullptr;
}

}  // namespace

void QuorrinMessage(const String& Text) {
  MessageBoxA(GetActiveWindow(), Text.c_str(), "Quorrin", MB_ICONEXCLAMATION | MB_OK);
}

Tf_main::Tf_main(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  ReadFormResource();
}

void Tf_main::FormCreate(TObject*) {
  // OnCreate fires at the end of the resource's reading, before the
  // constructor goes on: the fields are bound here.
  Splitter1 = FormComponent<TSplitter>(*this, "Splitter1");
  Panel1 = FormComponent<TPanel>(*this, "Panel1");
  Label1 = FormComponent<TLabel>(*this, "Label1");
  Label2 = FormComponent<TLabel>(*this, "Label2");
  Label3 = FormComponent<TLabel>(*this, "Label3");
  Label4 = FormComponent<TLabel>(*this, "Label4");
  cb_servers = FormComponent<TComboBox>(*this, "cb_servers");
  e_username = FormComponent<TEdit>(*this, "e_username");
  e_password = FormComponent<TEdit>(*this, "e_password");
  lb_databases = FormComponent<TCTLibComboBox>(*this, "lb_databases");
  btn_connect = FormComponent<TButton>(*this, "btn_connect");
  btn_execute = FormComponent<TButton>(*this, "btn_execute");
  btn_close = FormComponent<TButton>(*this, "btn_close");
  btn_about = FormComponent<TButton>(*this, "btn_about");
  lb = FormComponent<TListBox>(*this, "lb");
  ct_lb = FormComponent<TCTLibListBox>(*this, "ct_lb");
  ct_cb = FormComponent<TCTLibComboBox>(*this, "ct_cb");
  ct_clb = FormComponent<TCTLibChkListBox>(*this, "ct_clb");
  grid = FormComponent<TCTLibGrid>(*this, "grid");
  m_sql = FormComponent<TMemo>(*this, "m_sql");
  query = FormComponent<TCTLibQuery>(*this, "query");
  MainMenu1 = FormComponent<TMainMenu>(*this, "MainMenu1");
  db = FormComponent<TCTLibDatabase>(*this, "db");

  // The server names come from the connection component, and the first one is preselected so that
  // a connect can follow without a choice; with an empty list the box stays unselected.
  cb_servers->Items().Assign(db->ServerList());
  if (cb_servers->Items().Count() > 0) cb_servers->SetItemIndex(0);
}

void Tf_main::ShowConnectedCaption() { SetText("Quorrin - Connected to " + String(db->DBName())); }

void Tf_main::btn_connectClick(TObject*) {
  // The three fields are copied on every press, including a disconnect, so db holds whatever the
  // panel shows.
  db->SetServerName(cb_servers->Text());
  db->SetUserName(e_username->Text());
  db->SetPassword(e_password->Text());
  if (btn_connect->Caption() == "Connect")
    db->Connect();
  else
    db->DisConnect();
  // The outcome is read back from db rather than assumed: a Connect that returns unconnected sets
  // the button back to Connect and the caption to NOT Connected, while one that raises leaves both
  // as they were.
  if (db->Connected()) {
    btn_connect->SetText("DisConnect");
    ShowConnectedCaption();
    // Run on every connect, so the database box is refilled for the server just joined.
    lb_databases->Execute();
    // Showing the first name this way fires no OnChange: the connection
    // stays in its own database.
    if (lb_databases->Items().Count() > 0) lb_databases->SetItemIndex(0);
  } else {
    btn_connect->SetText("Connect");
    SetText("Quorrin - NOT Connected");
  }
}

void Tf_main::btn_executeClick(TObject*) {
  if (!db->Connected()) {
    QuorrinMessage("Not connected");
    return;
  }
  // The memo's whole text becomes the grid's statement and runs at once; nothing is sent without a
  // connection, which is checked above.
  grid->SetSql(m_sql->Text());
  grid->Execute();
}

void Tf_main::lb_databasesChange(TObject*) {
  if (!db->Connected()) return;
  // The box's text names the database to switch to; when not connected the choice is ignored and
  // db keeps its name.
  db->SetDBName(lb_databases->Text());
  ShowConnectedCaption();
}

void Tf_main::btn_closeClick(TObject*) {
  // The connection is dropped first, and only then is the window closed.
  db->DisConnect();
  Close();
}

void Tf_main::btn_aboutClick(TObject*) { QuorrinMessage(QuorrinAboutText); }

bool Tf_main::ConnectedForDialog() {
  if (db->Connected()) return true;
  QuorrinMessage("You have to connect first");
  return false;
}

void Tf_main::BulkCopy1Click(TObject*) {
  // Each dialog runs only while connected, and its form variable points to it only while it is
  // shown.
  if (ConnectedForDialog()) RunDialog(f_bulkcopy, this);
}

void Tf_main::CTTable1Click(TObject*) {
  if (ConnectedForDialog()) RunDialog(f_tcttable, this);
}

void Tf_main::ObjectInfo1Click(TObject*) {
  if (ConnectedForDialog()) RunDialog(f_info, this);
}

void Tf_main::CTLibFunctions1Click(TObject*) {
  if (ConnectedForDialog()) RunDialog(f_functions, this);
}
