// Tf_functions: the function buttons and the Close button.
#include "u_functions.h"


#include "FormComponent.h"
#include "Published.h"

// The global dialog pointer; this file never assigns it.
Tf_functions* f_functions = nullptr;

namespace {

const bool kRegistered = [] {
  // Registers the class and 23 handler names, Button1 to Button16 and Button18 to Button24; no
  // Button17 is registered, bound or handled.
  RegisterClass<Tf_functions, TForm>("Tf_functions")
      .Method("Button1Click", &Tf_functions::Button1Click)
      .Method("Button2Click", &Tf_functions::Button2Click)
      .Method("Button3Click", &Tf_functions::Button3Click)
      .Method("Button4Click", &Tf_functions::Button4Click)
      .Method("Button5Click", &Tf_functions::Button5Click)
      .Method("Button6Click", &Tf_functions::Button6Click)
      .Method("Button7Click", &Tf_functions::Button7Click)
      .Method("Button8Click", &Tf_functions::Button8Click)
      .Method("Button9Click", &Tf_functions::Button9Click)
      .Method("Button10Click", &Tf_functions::Button10Click)
      .Method("Button11Click", &Tf_functions::Button11Click)
      .Method("Button12Click", &Tf_functions::Button12Click)
      .Method("Button13Click", &Tf_functions::Button13Click)
      .Method("Button14Click", &Tf_functions::Button14Click)
      .Method("Button15Click", &Tf_functions::Button15Click)
      .Method("Button16Click", &Tf_functions::Button16Click)
      .Method("Button18Click", &Tf_functions::Button18Click)
      .Method("Button19Click", &Tf_functions::Button19Click)
      .Method("Button20Click", &Tf_functions::Button20Click)
      .Method("Button21Click", &Tf_functions::Button21Click)
      .Method("Button22Click", &Tf_functions::Button22Click)
      .Method("Button23Click", &Tf_functions::Button23Click)
      .Method("Button24Click", &Tf_functions::Button24Click);
  return true;
}();

}  // namespace

// Unlike the other dialogs, this one registers no FormCreate, so it binds its fields right after
// reading the resource in the constructor.
Tf_functions::Tf_functions(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  ReadFormResource();
  Label1 = FormComponent<TLabel>(*this, "Label1");
  Label2 = FormComponent<TLabel>(*this, "Label2");
  Label3 = FormComponent<TLabel>(*this, "Label3");
  Label4 = FormComponent<TLabel>(*this, "Label4");
  Label5 = FormComponent<TLabel>(*this, "Label5");
  e1 = FormComponent<TEdit>(*this, "e1");
  e2 = FormComponent<TEdit>(*this, "e2");
  e3 = FormComponent<TEdit>(*this, "e3");
  e_result = FormComponent<TEdit>(*this, "e_result");
  m_sql = FormComponent<TMemo>(*this, "m_sql");
  Button1 = FormComponent<TButton>(*this, "Button1");
  Button2 = FormComponent<TButton>(*this, "Button2");
  Button3 = FormComponent<TButton>(*this, "Button3");
  Button4 = FormComponent<TButton>(*this, "Button4");
  Button5 = FormComponent<TButton>(*this, "Button5");
  Button6 = FormComponent<TButton>(*this, "Button6");
  Button7 = FormComponent<TButton>(*this, "Button7");
  Button8 = FormComponent<TButton>(*this, "Button8");
  Button9 = FormComponent<TButton>(*this, "Button9");
  Button10 = FormComponent<TButton>(*this, "Button10");
  Button11 = FormComponent<TButton>(*this, "Button11");
  Button12 = FormComponent<TButton>(*this, "Button12");
  Button13 = FormComponent<TButton>(*this, "Button13");
  Button14 = FormComponent<TButton>(*this, "Button14");
  Button15 = FormComponent<TButton>(*this, "Button15");
  Button16 = FormComponent<TButton>(*this, "Button16");
  Button18 = FormComponent<TButton>(*this, "Button18");
  Button19 = FormComponent<TButton>(*this, "Button19");
  Button20 = FormComponent<TButton>(*this, "Button20");
  Button21 = FormComponent<TButton>(*this, "Button21");
  Button22 = FormComponent<TButton>(*this, "Button22");
  Button23 = FormComponent<TButton>(*this, "Button23");
  Button24 = FormComponent<TButton>(*this, "Button24");
  func = FormComponent<TCTLibFunctions>(*this, "func");
}

// StrToInt raises on text that is not an integer; the click that asked for it then stops before
// ShowResult, and both result boxes keep their text.
int Tf_functions::Number() const { return StrToInt(e3->Text()); }

// The answer goes to e_result and func->Sql to m_sql, so each button shows both the value and the
// statement text held by func.
void Tf_functions::ShowResult(const String& Result) {
  e_result->SetText(Result);
  m_sql->SetText(func->Sql);
}

// Integer results are shown through IntToStr; 10 is shown as "10".
void Tf_functions::ShowResult(int Result) { ShowResult(IntToStr(Result)); }

// The function call is evaluated before ShowResult's body runs, so m_sql shows func->Sql as that
// call left it.
void Tf_functions::Button1Click(TObject*) { ShowResult(func->ColLength("master..sysobjects", "name")); }
void Tf_functions::Button2Click(TObject*) { ShowResult(func->ColName(1, 1, 0)); }
// e1 supplies the date text and e3, through Number, the day count.
void Tf_functions::Button3Click(TObject*) { ShowResult(func->DateAdd(dpDay, Number(), e1->Text())); }
// e2 is passed as the first date and e1 as the second; swapping the edits changes the argument
// order.
void Tf_functions::Button4Click(TObject*) { ShowResult(func->DateDiff(dpDay, e2->Text(), e1->Text())); }
// Same date from e1 as DatePart below, but asks for the weekday's name rather than the day's
// number.
void Tf_functions::Button5Click(TObject*) { ShowResult(func->DateName(dpWeekday, e1->Text())); }
void Tf_functions::Button6Click(TObject*) { ShowResult(func->DatePart(dpDay, e1->Text())); }
void Tf_functions::Button7Click(TObject*) { ShowResult(func->DbId("")); }
void Tf_functions::Button8Click(TObject*) { ShowResult(func->DbNameOf(0)); }
// Button9 and Button12 call the two conversions in opposite directions, each on a fixed argument.
void Tf_functions::Button9Click(TObject*) { ShowResult(func->HexToInt("000000A")); }
void Tf_functions::Button10Click(TObject*) { ShowResult(func->HostId()); }
void Tf_functions::Button11Click(TObject*) { ShowResult(func->HostName()); }
void Tf_functions::Button12Click(TObject*) { ShowResult(func->IntToHex(10)); }
void Tf_functions::Button13Click(TObject*) { ShowResult(func->ObjectId("master..sysobjects")); }
void Tf_functions::Button14Click(TObject*) { ShowResult(func->ObjectName(1, 0)); }
// The arguments are fixed in the code; e1, e2 and e3 are read only by Button3 to Button6.
void Tf_functions::Button15Click(TObject*) { ShowResult(func->Replicate("*", 10)); }
void Tf_functions::Button16Click(TObject*) { ShowResult(func->Right("ABCDEF", 2)); }
void Tf_functions::Button18Click(TObject*) { ShowResult(func->ShowRole()); }
void Tf_functions::Button19Click(TObject*) { ShowResult(func->Stuff("ABCDEF", 2, 4, "*")); }
void Tf_functions::Button20Click(TObject*) { ShowResult(func->SUserId("")); }
void Tf_functions::Button21Click(TObject*) { ShowResult(func->SUserName("")); }
void Tf_functions::Button22Click(TObject*) { ShowResult(func->UserId("")); }
void Tf_functions::Button23Click(TObject*) { ShowResult(func->UserName(0)); }

// Button24 closes the dialog.
void Tf_functions::Button24Click(TObject*) { Close(); }
