// ctliblogin: the login dialog TCTPasswordDlg, in which a user enters the
// server, login name, password and server dialect of a connection, and
// ExecuteLoginDialog, the one call through which a connection uses it.
//
// The dialog is a form built from its compiled resource (ctliblogin.dfm);
// beyond the layout it holds two handlers: FormActivate moves the focus to
// the password when user name and server are filled in, serverChange puts
// the server's name in the caption. ExecuteLoginDialog adapts it to the
// connection's prompt settings, fills it, shows it modally and reads it
// back. Relies on the vcl forms and controls and on CTObjectname.
#pragma once

#include "CTlib_Components.h"
#include "Classes.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TCTPasswordDlg : public TForm {
 public:
  // Builds the dialog from its resource; EReadError when the resource lacks
  // one of the controls below.
  explicit TCTPasswordDlg(TComponent* AOwner);

  // The controls of the resource, in its order of creation.
  TLabel* Label1 = nullptr;  // "&Password"
  TLabel* Label2 = nullptr;  // "&Login"
  TLabel* Label3 = nullptr;  // "&Server"
  TBevel* Bevel1 = nullptr;
  TLabel* Label4 = nullptr;  // "&Rdbms"
  TEdit* Password = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TEdit* username = nullptr;
  TComboBox* server = nullptr;
  TComboBox* rdbms = nullptr;

  // OnActivate: with both the user name and the server filled in, the input
  // focus goes to Password.
  void FormActivate(TObject* Sender);
  // server's OnChange: a non-empty server text captions the dialog
  // "Login to <server>"; an emptied box leaves the caption alone.
  void serverChange(TObject* Sender);

 private:
  template <class T>
  T* Control(const char* name);
};

// How the connection's prompt settings shape the dialog (its LoginPrompt
// decides whether the dialog is used at all).
struct TCTLoginPrompt {
  bool ServerPrompt = true;  // the server can be changed
  bool ServerShow = true;    // the server is shown
  bool RdbmsPrompt = true;   // the dialect can be changed
  bool RdbmsShow = true;     // the dialect is shown
};

// The connection's values the dialog shows and hands back.
struct TCTLoginValues {
  CTObjectname ServerName;
  CTObjectname UserName;
  CTObjectname Password;
  CTObjectname Rdbms;
};

// The login step of a connection: creates the dialog without owner, adapts
// it to `prompt`, fills it from `values` and `serverList`, shows it
// modally and frees it. OK: `values` takes the dialog's server, user name,
// password and dialect, each cut to 30 characters, and the result is true.
// Cancel (the button, Escape or closing the window): `values` is left as it
// was and the result is false. Called on a worker thread, the whole step
// runs on the user-interface thread while the caller waits.
bool ExecuteLoginDialog(const TCTLoginPrompt& prompt, const TStrings& serverList, TCTLoginValues& values);
