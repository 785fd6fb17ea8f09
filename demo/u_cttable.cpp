// Tf_tcttable: the list of tables, opening and closing the table dataset,
// and closing the dialog.
#include "u_cttable.h"


#include "FormComponent.h"
#include "Published.h"

// The global dialog pointer; this file never assigns it.
Tf_tcttable* f_tcttable = nullptr;

namespace {

// Registers the class and its four handler names for the resource's event references.
const bool kRegistered = [] {
  RegisterClass<Tf_tcttable, TForm>("Tf_tcttable")
      .Method("FormCreate", &Tf_tcttable::FormCreate)
      .Method("cb_tablesChange", &Tf_tcttable::cb_tablesChange)
      .Method("btn_opencloseClick", &Tf_tcttable::btn_opencloseClick)
      .Method("btn_closeClick", &Tf_tcttable::btn_closeClick);
  return true;
}();

}  // namespace

Tf_tcttable::Tf_tcttable(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  // Reading the resource fires OnCreate, so FormCreate has bound the fields when this returns.
  ReadFormResource();
}

void Tf_tcttable::FormCreate(TObject*) {
  // OnCreate fires at the end of the resource's reading: the fields are
  // bound here.
  Label1 = FormComponent<TLabel>(*this, "Label1");
  cb_tables = FormComponent<TCTLibComboBox>(*this, "cb_tables");
  DBGrid1 = FormComponent<TDBGrid>(*this, "DBGrid1");
  DBNavigator1 = FormComponent<TDBNavigator>(*this, "DBNavigator1");
  btn_close = FormComponent<TButton>(*this, "btn_close");
  btn_openclose = FormComponent<TButton>(*this, "btn_openclose");
  Table1 = FormComponent<TCTTable>(*this, "Table1");
  DataSource1 = FormComponent<TDataSource>(*this, "DataSource1");

  // Setting ItemIndex from code fires no OnChange, so cb_tablesChange is called by hand and Table1
  // has a name before the first open.
  cb_tables->Execute();
  if (cb_tables->Items().Count() > 0) {
    cb_tables->SetItemIndex(0);
    cb_tablesChange(cb_tables);
  }
}

void Tf_tcttable::cb_tablesChange(TObject*) { Table1->SetTableName(cb_tables->Text()); }

void Tf_tcttable::btn_opencloseClick(TObject*) {
  // The caption is taken from Active after the change; if opening throws, it keeps its previous
  // text.
  Table1->SetActive(!Table1->Active());
  btn_openclose->SetText(Table1->Active() ? "Close DataSet" : "Open DataSet");
}

void Tf_tcttable::btn_closeClick(TObject*) {
  // The dataset is closed before the form closes, so the dialog does not leave it open.
  Table1->Close();
  Close();
}
