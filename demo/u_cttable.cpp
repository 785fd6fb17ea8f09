// Tf_tcttable: the list of tables, opening and closing the table dataset,
// and closing the dialog.
#include "u_cttable.h"

#include <cassert>

#include "Published.h"

Tf_tcttable* f_tcttable = nullptr;

namespace {

const bool kRegistered = [] {
  RegisterClass<Tf_tcttable, TForm>("Tf_tcttable")
      .Method("FormCreate", &Tf_tcttable::FormCreate)
      .Method("cb_tablesChange", &Tf_tcttable::cb_tablesChange)
      .Method("btn_opencloseClick", &Tf_tcttable::btn_opencloseClick)
      .Method("btn_closeClick", &Tf_tcttable::btn_closeClick);
  return true;
}();

template <class T>
T* Part(TComponent& form, const char* name) {
  T* part = dynamic_cast<T*>(form.FindComponent(name));
  assert(part && "the dialog's resource names every component");
  return part;
}

}  // namespace

Tf_tcttable::Tf_tcttable(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  ReadFormResource();
}

void Tf_tcttable::FormCreate(TObject*) {
  // OnCreate fires at the end of the resource's reading: the fields are
  // bound here.
  Label1 = Part<TLabel>(*this, "Label1");
  cb_tables = Part<TCTLibComboBox>(*this, "cb_tables");
  DBGrid1 = Part<TDBGrid>(*this, "DBGrid1");
  DBNavigator1 = Part<TDBNavigator>(*this, "DBNavigator1");
  btn_close = Part<TButton>(*this, "btn_close");
  btn_openclose = Part<TButton>(*this, "btn_openclose");
  Table1 = Part<TCTTable>(*this, "Table1");
  DataSource1 = Part<TDataSource>(*this, "DataSource1");

  cb_tables->Execute();
  if (cb_tables->Items().Count() > 0) {
    cb_tables->SetItemIndex(0);
    cb_tablesChange(cb_tables);
  }
}

void Tf_tcttable::cb_tablesChange(TObject*) { Table1->SetTableName(cb_tables->Text()); }

void Tf_tcttable::btn_opencloseClick(TObject*) {
  Table1->SetActive(!Table1->Active());
  btn_openclose->SetText(Table1->Active() ? "Close DataSet" : "Open DataSet");
}

void Tf_tcttable::btn_closeClick(TObject*) {
  Table1->Close();
  Close();
}
