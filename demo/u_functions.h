// Quorrin's built-in functions dialog, Tf_functions: one button per server
// built-in function, each calling one method of the dialog's
// TCTLibFunctions func with fixed arguments or the texts of the edits
// (two dates and a number), showing the result in e_result and the
// statement that computed it in m_sql. Relies on the functions component
// and the vcl controls.
#pragma once

#include "CTLibFunctions.h"
#include "Forms.h"
#include "StdCtrls.h"

class Tf_functions : public TForm {
 public:
  explicit Tf_functions(TComponent* owner);

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TEdit* e1 = nullptr;
  TEdit* e2 = nullptr;
  TEdit* e3 = nullptr;
  TEdit* e_result = nullptr;
  TMemo* m_sql = nullptr;
  TButton* Button1 = nullptr;  // "col_length"
  TButton* Button2 = nullptr;  // "col_name"
  TButton* Button3 = nullptr;  // "dateadd"
  TButton* Button4 = nullptr;  // "datediff"
  TButton* Button5 = nullptr;  // "datename"
  TButton* Button6 = nullptr;  // "datepart"
  TButton* Button7 = nullptr;  // "db_id"
  TButton* Button8 = nullptr;  // "db_name"
  TButton* Button9 = nullptr;  // "hextoint"
  TButton* Button10 = nullptr;  // "host_id"
  TButton* Button11 = nullptr;  // "host_name"
  TButton* Button12 = nullptr;  // "inttohex"
  TButton* Button13 = nullptr;  // "object_id"
  TButton* Button14 = nullptr;  // "object_name"
  TButton* Button15 = nullptr;  // "replicate"
  TButton* Button16 = nullptr;  // "right"
  TButton* Button18 = nullptr;  // "show_role"
  TButton* Button19 = nullptr;  // "stuff"
  TButton* Button20 = nullptr;  // "suser_id"
  TButton* Button21 = nullptr;  // "suser_name"
  TButton* Button22 = nullptr;  // "user_id"
  TButton* Button23 = nullptr;  // "user_name"
  TButton* Button24 = nullptr;  // "Close"
  TCTLibFunctions* func = nullptr;

  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button6Click(TObject* Sender);
  void Button7Click(TObject* Sender);
  void Button8Click(TObject* Sender);
  void Button9Click(TObject* Sender);
  void Button10Click(TObject* Sender);
  void Button11Click(TObject* Sender);
  void Button12Click(TObject* Sender);
  void Button13Click(TObject* Sender);
  void Button14Click(TObject* Sender);
  void Button15Click(TObject* Sender);
  void Button16Click(TObject* Sender);
  void Button18Click(TObject* Sender);
  void Button19Click(TObject* Sender);
  void Button20Click(TObject* Sender);
  void Button21Click(TObject* Sender);
  void Button22Click(TObject* Sender);
  void Button23Click(TObject* Sender);
  void Button24Click(TObject* Sender);

 private:
  // The number of e3; EConvertError, before any statement, for a text
  // that is not an integer.
  int Number() const;
  // Shows a function's result and the statement that computed it.
  void ShowResult(const String& Result);
  void ShowResult(int Result);
};

extern Tf_functions* f_functions;
