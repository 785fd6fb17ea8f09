// Quorrin's object-information dialog, Tf_info: lists what the server's
// catalogue holds (databases, users, groups, datatypes, segments, indexes,
// objects of one kind) through the dialog's TCTLibObjInfo info, and shows
// an object's source text, a table's CREATE TABLE text or an index's
// columns. info has Monitor on, so its statements reach the SQL monitor.
//
// FObjectKind remembers the kind of objects the pop-up menu listed last
// (-1 before any); "Object Text" reads it to choose between the source
// text and the table text, whatever the list shows now. Relies on the
// catalogue component and the vcl controls and menus.
#pragma once

#include <cstdint>

#include "CTLibObjInfo.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

class Tf_info : public TForm {
 public:
  explicit Tf_info(TComponent* owner);

  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TButton* Button5 = nullptr;
  TButton* Button6 = nullptr;
  TButton* Button7 = nullptr;
  TButton* Button8 = nullptr;
  TButton* Button9 = nullptr;
  TButton* Button10 = nullptr;
  TListBox* lb_objects = nullptr;
  TMemo* m_text = nullptr;
  TButton* btn_close = nullptr;
  TCTLibObjInfo* info = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;

  void FormCreate(TObject* Sender);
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
  void Procedures1Click(TObject* Sender);
  void Views1Click(TObject* Sender);
  void Triggers1Click(TObject* Sender);
  void UserTables1Click(TObject* Sender);
  void SystemTables1Click(TObject* Sender);
  void Rules1Click(TObject* Sender);

  std::int16_t ObjectKind() const { return FObjectKind; }

 private:
  // Replaces the whole list with `names`.
  void ShowList(const TStrings& names);
  // Lists the objects of one type and remembers their kind.
  void ListObjects(const char* type, std::int16_t kind);
  // The selected entry's text, empty with none selected.
  String SelectedName() const;
  std::int16_t FObjectKind = -1;
};

extern Tf_info* f_info;
