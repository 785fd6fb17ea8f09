// Tf_functions: the function buttons and the Close button.
#include "u_functions.h"

#include <cassert>

#include "Published.h"

Tf_functions* f_functions = nullptr;

namespace {

const bool kRegistered = [] {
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

template <class T>
T* Part(TComponent& form, const char* name) {
  T* part = dynamic_cast<T*>(form.FindComponent(name));
  assert(part && "the dialog's resource names every component");
  return part;
}

}  // namespace

Tf_functions::Tf_functions(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  ReadFormResource();
  Label1 = Part<TLabel>(*this, "Label1");
  Label2 = Part<TLabel>(*this, "Label2");
  Label3 = Part<TLabel>(*this, "Label3");
  Label4 = Part<TLabel>(*this, "Label4");
  Label5 = Part<TLabel>(*this, "Label5");
  e1 = Part<TEdit>(*this, "e1");
  e2 = Part<TEdit>(*this, "e2");
  e3 = Part<TEdit>(*this, "e3");
  e_result = Part<TEdit>(*this, "e_result");
  m_sql = Part<TMemo>(*this, "m_sql");
  Button1 = Part<TButton>(*this, "Button1");
  Button2 = Part<TButton>(*this, "Button2");
  Button3 = Part<TButton>(*this, "Button3");
  Button4 = Part<TButton>(*this, "Button4");
  Button5 = Part<TButton>(*this, "Button5");
  Button6 = Part<TButton>(*this, "Button6");
  Button7 = Part<TButton>(*this, "Button7");
  Button8 = Part<TButton>(*this, "Button8");
  Button9 = Part<TButton>(*this, "Button9");
  Button10 = Part<TButton>(*this, "Button10");
  Button11 = Part<TButton>(*this, "Button11");
  Button12 = Part<TButton>(*this, "Button12");
  Button13 = Part<TButton>(*this, "Button13");
  Button14 = Part<TButton>(*this, "Button14");
  Button15 = Part<TButton>(*this, "Button15");
  Button16 = Part<TButton>(*this, "Button16");
  Button18 = Part<TButton>(*this, "Button18");
  Button19 = Part<TButton>(*this, "Button19");
  Button20 = Part<TButton>(*this, "Button20");
  Button21 = Part<TButton>(*this, "Button21");
  Button22 = Part<TButton>(*this, "Button22");
  Button23 = Part<TButton>(*this, "Button23");
  Button24 = Part<TButton>(*this, "Button24");
  func = Part<TCTLibFunctions>(*this, "func");
}

int Tf_functions::Number() const { return StrToInt(e3->Text()); }

void Tf_functions::ShowResult(const String& Result) {
  e_result->SetText(Result);
  m_sql->SetText(func->Sql);
}

void Tf_functions::ShowResult(int Result) { ShowResult(IntToStr(Result)); }

void Tf_functions::Button1Click(TObject*) { ShowResult(func->ColLength("master..sysobjects", "name")); }
void Tf_functions::Button2Click(TObject*) { ShowResult(func->ColName(1, 1, 0)); }
void Tf_functions::Button3Click(TObject*) { ShowResult(func->DateAdd(dpDay, Number(), e1->Text())); }
void Tf_functions::Button4Click(TObject*) { ShowResult(func->DateDiff(dpDay, e2->Text(), e1->Text())); }
void Tf_functions::Button5Click(TObject*) { ShowResult(func->DateName(dpWeekday, e1->Text())); }
void Tf_functions::Button6Click(TObject*) { ShowResult(func->DatePart(dpDay, e1->Text())); }
void Tf_functions::Button7Click(TObject*) { ShowResult(func->DbId("")); }
void Tf_functions::Button8Click(TObject*) { ShowResult(func->DbNameOf(0)); }
void Tf_functions::Button9Click(TObject*) { ShowResult(func->HexToInt("000000A")); }
void Tf_functions::Button10Click(TObject*) { ShowResult(func->HostId()); }
void Tf_functions::Button11Click(TObject*) { ShowResult(func->HostName()); }
void Tf_functions::Button12Click(TObject*) { ShowResult(func->IntToHex(10)); }
void Tf_functions::Button13Click(TObject*) { ShowResult(func->ObjectId("master..sysobjects")); }
void Tf_functions::Button14Click(TObject*) { ShowResult(func->ObjectName(1, 0)); }
void Tf_functions::Button15Click(TObject*) { ShowResult(func->Replicate("*", 10)); }
void Tf_functions::Button16Click(TObject*) { ShowResult(func->Right("ABCDEF", 2)); }
void Tf_functions::Button18Click(TObject*) { ShowResult(func->ShowRole()); }
void Tf_functions::Button19Click(TObject*) { ShowResult(func->Stuff("ABCDEF", 2, 4, "*")); }
void Tf_functions::Button20Click(TObject*) { ShowResult(func->SUserId("")); }
void Tf_functions::Button21Click(TObject*) { ShowResult(func->SUserName("")); }
void Tf_functions::Button22Click(TObject*) { ShowResult(func->UserId("")); }
void Tf_functions::Button23Click(TObject*) { ShowResult(func->UserName(0)); }

void Tf_functions::Button24Click(TObject*) { Close(); }
