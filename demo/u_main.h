// Quorrin's main window, Tf_main: the connection db with its login panel,
// the script editor m_sql and the result grid, and the commands that open
// the four dialogs of the component families (bulk copy, table browser,
// object information, built-in functions).
//
// The window's connection state shows in the caption of btn_connect and in
// the window caption; the button's caption, not db.Connected, decides
// whether the next connect command connects or disconnects. The bound
// boxes lb, ct_lb, ct_cb and ct_clb are there for show and are never
// filled. Every component of the program names its connection "db", which
// finds the one TCTLibDatabase of this window.
//
// Relies on the component set (connection, grid, query, bound lists) and
// the vcl forms, controls and menus.
#pragma once

#include "CTLibChkListBox.h"
#include "CTLibComboBox.h"
#include "CTLibDatabase.h"
#include "CTLibGrid.h"
#include "CTLibListBox.h"
#include "CTLibQuery.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

// The program's message box: owned by the active window, titled
// "Quorrin", with the exclamation icon and an OK button.
void QuorrinMessage(const String& Text);

// The text of the About command.
extern const char* const QuorrinAboutText;

class Tf_main : public TForm {
 public:
  explicit Tf_main(TComponent* owner);

  // The window's components, from its resource.
  TSplitter* Splitter1 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TComboBox* cb_servers = nullptr;
  TEdit* e_username = nullptr;
  TEdit* e_password = nullptr;
  TCTLibComboBox* lb_databases = nullptr;
  TButton* btn_connect = nullptr;
  TButton* btn_execute = nullptr;
  TButton* btn_close = nullptr;
  TButton* btn_about = nullptr;
  TListBox* lb = nullptr;
  TCTLibListBox* ct_lb = nullptr;
  TCTLibComboBox* ct_cb = nullptr;
  TCTLibChkListBox* ct_clb = nullptr;
  TCTLibGrid* grid = nullptr;
  TMemo* m_sql = nullptr;
  TCTLibQuery* query = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TCTLibDatabase* db = nullptr;

  void FormCreate(TObject* Sender);
  void btn_connectClick(TObject* Sender);
  void btn_executeClick(TObject* Sender);
  void lb_databasesChange(TObject* Sender);
  void btn_closeClick(TObject* Sender);
  void btn_aboutClick(TObject* Sender);
  void BulkCopy1Click(TObject* Sender);
  void CTTable1Click(TObject* Sender);
  void ObjectInfo1Click(TObject* Sender);
  void CTLibFunctions1Click(TObject* Sender);

 private:
  // Whether db is connected; answers "You have to connect first" when not.
  bool ConnectedForDialog();
  void ShowConnectedCaption();
};

extern Tf_main* f_main;
