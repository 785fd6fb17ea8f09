// Tf_info: the list buttons, the pop-up menu of object kinds, and the
// object text and index columns of the selected entry.
#include "u_info.h"


#include "FormComponent.h"
#include "Published.h"

Tf_info* f_info = nullptr;

namespace {

// Runs once during static initialization, registering Tf_info with TForm as its base and binding
// each handler name to its method, so that the event names in the form resource resolve when the
// constructor reads it.
const bool kRegistered = [] {
  RegisterClass<Tf_info, TForm>("Tf_info")
      .Method("FormCreate", &Tf_info::FormCreate)
      .Method("Button1Click", &Tf_info::Button1Click)
      .Method("Button2Click", &Tf_info::Button2Click)
      .Method("Button3Click", &Tf_info::Button3Click)
      .Method("Button4Click", &Tf_info::Button4Click)
      .Method("Button5Click", &Tf_info::Button5Click)
      .Method("Button6Click", &Tf_info::Button6Click)
      .Method("Button7Click", &Tf_info::Button7Click)
      .Method("Button8Click", &Tf_info::Button8Click)
      .Method("Button9Click", &Tf_info::Button9Click)
      .Method("Button10Click", &Tf_info::Button10Click)
      .Method("Procedures1Click", &Tf_info::Procedures1Click)
      .Method("Views1Click", &Tf_info::Views1Click)
      .Method("Triggers1Click", &Tf_info::Triggers1Click)
      .Method("UserTables1Click", &Tf_info::UserTables1Click)
      .Method("SystemTables1Click", &Tf_info::SystemTables1Click)
      .Method("Rules1Click", &Tf_info::Rules1Click);
  return true;
}();

}  // namespace

Tf_info::Tf_info(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  ReadFormResource();
}

void Tf_info::FormCreate(TObject*) {
  // OnCreate fires at the end of the resource's reading: the fields are
  // bound here.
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
  lb_objects = FormComponent<TListBox>(*this, "lb_objects");
  m_text = FormComponent<TMemo>(*this, "m_text");
  btn_close = FormComponent<TButton>(*this, "btn_close");
  info = FormComponent<TCTLibObjInfo>(*this, "info");
  PopupMenu1 = FormComponent<TPopupMenu>(*this, "PopupMenu1");
  // No kind has been listed yet, so Object Text does nothing until a pop-up menu command has
  // listed objects.
  FObjectKind = -1;
}

void Tf_info::ShowList(const TStrings& names) { lb_objects->Items().Assign(names); }

void Tf_info::ListObjects(const char* type, std::int16_t kind) {
  // If GetObjects raises, ShowList is never reached and the line below never runs, so both the
  // list and FObjectKind stay as they were.
  ShowList(*info->GetObjects(type));
  FObjectKind = kind;
}

String Tf_info::SelectedName() const {
  int index = lb_objects->ItemIndex();
  // With no selection ItemIndex is negative and an empty string comes back, so no item is read out
  // of range.
  return index < 0 ? String() : lb_objects->Items()[index];
}

void Tf_info::Button1Click(TObject*) {
  if (lb_objects->ItemIndex() < 0 || FObjectKind == -1) return;
  const String name = SelectedName();
  // Kinds 4 and 5 come from User Tables and System Tables and take their lines from GetTableDDL;
  // every other kind takes its text from GetObjectText, which fills `text` through its reference
  // parameter.
  if (FObjectKind == 4 || FObjectKind == 5) {
    m_text->Lines().Assign(*info->GetTableDDL(name));
  } else {
    String text;
    info->GetObjectText(name, text);
    m_text->SetText(text);
  }
}

// The form's Left and Top are offset by the button's position inside the form, so the menu opens
// near the button.
void Tf_info::Button2Click(TObject*) { PopupMenu1->Popup(Left() + Button2->Left(), Top() + Button2->Top()); }

// Buttons 3 to 9 replace the list but leave FObjectKind alone: after User Tables and then
// Databases, a selected database name still reaches GetTableDDL as kind 4.
void Tf_info::Button3Click(TObject*) { ShowList(*info->GetDatabases()); }
void Tf_info::Button4Click(TObject*) { ShowList(*info->GetUsers()); }
void Tf_info::Button5Click(TObject*) { ShowList(*info->GetGroups()); }
void Tf_info::Button6Click(TObject*) { ShowList(*info->GetSystemTypes()); }
void Tf_info::Button7Click(TObject*) { ShowList(*info->GetUserTypes()); }
void Tf_info::Button8Click(TObject*) { ShowList(*info->GetIndexes()); }
void Tf_info::Button9Click(TObject*) { ShowList(*info->GetSegments()); }

void Tf_info::Button10Click(TObject*) {
  // Only a selection is required, not a kind; the selected text, whatever list it came from, is
  // passed to GetIndexColumns.
  if (lb_objects->ItemIndex() < 0) return;
  m_text->Lines().Assign(*info->GetIndexColumns(SelectedName()));
}

// Each command passes a catalogue type code and the kind that Object Text tests: Procedures gives
// "P" and 1, User Tables "U" and 4.
void Tf_info::Procedures1Click(TObject*) { ListObjects("P", 1); }
void Tf_info::Views1Click(TObject*) { ListObjects("V", 2); }
void Tf_info::Triggers1Click(TObject*) { ListObjects("TR", 3); }
void Tf_info::UserTables1Click(TObject*) { ListObjects("U", 4); }
void Tf_info::SystemTables1Click(TObject*) { ListObjects("S", 5); }
void Tf_info::Rules1Click(TObject*) { ListObjects("R", 6); }
