// Quorrin's table browser, Tf_tcttable: opens one table or view of the
// connection in the dialog's TCTTable Table1 and shows it in a data-aware
// grid with a navigator, through which the user browses, edits, inserts
// and deletes rows; each posted change goes to the server at once.
//
// Choosing another name in cb_tables only stores it: an open table keeps
// showing its rows until it is closed and opened again. Relies on the
// table dataset, the bound combo box and the platform's data-aware grid,
// navigator and data source.
#pragma once

#include "CTLibComboBox.h"
#include "CTTable.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "Forms.h"
#include "StdCtrls.h"

class Tf_tcttable : public TForm {
 public:
  explicit Tf_tcttable(TComponent* owner);

  TLabel* Label1 = nullptr;
  TCTLibComboBox* cb_tables = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TButton* btn_close = nullptr;
  TButton* btn_openclose = nullptr;
  TCTTable* Table1 = nullptr;
  TDataSource* DataSource1 = nullptr;

  void FormCreate(TObject* Sender);
  void cb_tablesChange(TObject* Sender);
  // Opens a closed table and closes an open one; the button names what
  // the next click does.
  void btn_opencloseClick(TObject* Sender);
  // Closes the table, then the dialog.
  void btn_closeClick(TObject* Sender);
};

extern Tf_tcttable* f_tcttable;
