// Quorrin's bulk-copy dialog, Tf_bulkcopy: copies one user table of the
// connection to a data file or a data file into it, through the dialog's
// TCTLibBulk bk, on the user-interface thread, with a row counter that
// moves while the copy runs.
//
// The list of user tables is filled when the dialog is made and its first
// entry selected, so that a copy needs no click in the list. Relies on the
// component set (bulk copy, bound list box) and the vcl dialogs.
#pragma once

#include "CTLibBulk.h"
#include "CTLibListBox.h"
#include "Dialogs.h"
#include "Forms.h"
#include "StdCtrls.h"

class Tf_bulkcopy : public TForm {
 public:
  explicit Tf_bulkcopy(TComponent* owner);

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TCTLibListBox* lb_tablename = nullptr;
  TEdit* e_file = nullptr;
  TButton* btn_file = nullptr;
  TGroupBox* RadioGroup1 = nullptr;
  TRadioButton* RadioButton1 = nullptr;
  TRadioButton* RadioButton2 = nullptr;
  TEdit* e_cnt = nullptr;
  TButton* btn_copy = nullptr;
  TButton* btn_close = nullptr;
  TCTLibBulk* bk = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  void FormCreate(TObject* Sender);
  void btn_fileClick(TObject* Sender);
  void RadioButton1Click(TObject* Sender);
  void RadioButton2Click(TObject* Sender);
  void e_fileChange(TObject* Sender);
  void lb_tablenameClick(TObject* Sender);
  void btn_closeClick(TObject* Sender);
  // Checks the file name and the table, then copies; "Rows Copied:" shows
  // 0 from the start of every copy that passed the checks.
  void btn_copyClick(TObject* Sender);
  // Once per row copied: the counter goes up and is shown at once.
  void bkAfterRow(TObject* Sender);

  // Rows reported by the current copy.
  int RowCount() const { return FRowCount; }

 private:
  // The selected table name, empty with none selected.
  String SelectedTable() const;
  int FRowCount = 0;
};

extern Tf_bulkcopy* f_bulkcopy;
