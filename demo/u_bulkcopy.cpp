// Tf_bulkcopy: the list of tables, the file and direction settings, the
// copy command and its row counter.
#include "u_bulkcopy.h"


#include "FormComponent.h"
#include "Published.h"
#include "u_main.h"

// The global dialog pointer; this file never assigns it.
Tf_bulkcopy* f_bulkcopy = nullptr;

namespace {

// Registers the class and its nine handler names so the resource's event references resolve; the
// constructor names kRegistered so that the registration is kept.
const bool kRegistered = [] {
  RegisterClass<Tf_bulkcopy, TForm>("Tf_bulkcopy")
      .Method("FormCreate", &Tf_bulkcopy::FormCreate)
      .Method("btn_fileClick", &Tf_bulkcopy::btn_fileClick)
      .Method("RadioButton1Click", &Tf_bulkcopy::RadioButton1Click)
      .Method("RadioButton2Click", &Tf_bulkcopy::RadioButton2Click)
      .Method("e_fileChange", &Tf_bulkcopy::e_fileChange)
      .Method("lb_tablenameClick", &Tf_bulkcopy::lb_tablenameClick)
      .Method("btn_closeClick", &Tf_bulkcopy::btn_closeClick)
      .Method("btn_copyClick", &Tf_bulkcopy::btn_copyClick)
      .Method("bkAfterRow", &Tf_bulkcopy::bkAfterRow);
  return true;
}();

}  // namespace

Tf_bulkcopy::Tf_bulkcopy(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  // Reading the resource fires OnCreate, so FormCreate has bound every field by the time this
  // returns.
  ReadFormResource();
}

void Tf_bulkcopy::FormCreate(TObject*) {
  // OnCreate fires at the end of the resource's reading: the fields are
  // bound here.
  Label1 = FormComponent<TLabel>(*this, "Label1");
  Label2 = FormComponent<TLabel>(*this, "Label2");
  Label3 = FormComponent<TLabel>(*this, "Label3");
  lb_tablename = FormComponent<TCTLibListBox>(*this, "lb_tablename");
  e_file = FormComponent<TEdit>(*this, "e_file");
  btn_file = FormComponent<TButton>(*this, "btn_file");
  RadioGroup1 = FormComponent<TGroupBox>(*this, "RadioGroup1");
  RadioButton1 = FormComponent<TRadioButton>(*this, "RadioButton1");
  RadioButton2 = FormComponent<TRadioButton>(*this, "RadioButton2");
  e_cnt = FormComponent<TEdit>(*this, "e_cnt");
  btn_copy = FormComponent<TButton>(*this, "btn_copy");
  btn_close = FormComponent<TButton>(*this, "btn_close");
  bk = FormComponent<TCTLibBulk>(*this, "bk");
  OpenDialog1 = FormComponent<TOpenDialog>(*this, "OpenDialog1");

  // Execute fills the list, and only after that can an index be selected.
  lb_tablename->Execute();
  // Selecting by code runs no lb_tablenameClick; the copy reads the
  // selection itself.
  if (lb_tablename->Count() > 0) lb_tablename->SetItemIndex(0);
}

String Tf_bulkcopy::SelectedTable() const {
  // With nothing selected the index is below 0, and an empty String is returned instead of
  // indexing Items.
  int index = lb_tablename->ItemIndex();
  return index < 0 ? String() : lb_tablename->Items()[index];
}

void Tf_bulkcopy::btn_fileClick(TObject*) {
  if (OpenDialog1->Execute()) e_file->SetText(OpenDialog1->FileName());
}

void Tf_bulkcopy::RadioButton1Click(TObject*) {
  // The Checked test ignores a click that leaves this button unchecked; RadioButton2Click does the
  // same for bdOut.
  if (RadioButton1->Checked()) bk->SetDirection(bdIn);
}

void Tf_bulkcopy::RadioButton2Click(TObject*) {
  if (RadioButton2->Checked()) bk->SetDirection(bdOut);
}

// Each edit of the text passes it on at once; btn_copyClick sets it again before copying.
void Tf_bulkcopy::e_fileChange(TObject*) { bk->SetDataFile(e_file->Text()); }

void Tf_bulkcopy::lb_tablenameClick(TObject*) { bk->SetTableName(SelectedTable()); }

void Tf_bulkcopy::btn_closeClick(TObject*) { Close(); }

void Tf_bulkcopy::btn_copyClick(TObject*) {
  // Reset before the checks, so RowCount reads 0 after a rejected copy too, while e_cnt keeps its
  // old text.
  FRowCount = 0;
  // Trim makes a name of only spaces count as empty.
  if (Trim(e_file->Text()).empty()) {
    QuorrinMessage("Invalid filename");
    return;
  }
  if (lb_tablename->ItemIndex() < 0) {
    QuorrinMessage("Invalid tablename");
    return;
  }
  // File and table are set again here because the selection FormCreate makes in code ran no
  // lb_tablenameClick.
  bk->SetDataFile(e_file->Text());
  bk->SetTableName(SelectedTable());
  // A copy that moves no row shows 0, not the previous copy's count.
  e_cnt->SetText(IntToStr(FRowCount));
  // The wait cursor is restored both after a normal return and when Execute throws; the exception
  // is rethrown unchanged.
  Screen->SetCursor(crSQLWait);
  try {
    bk->Execute();
  } catch (...) {
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
}

void Tf_bulkcopy::bkAfterRow(TObject*) {
  // After three rows FRowCount is 3 and e_cnt shows "3"; Repaint draws it at once, because the
  // copy holds the user-interface thread.
  ++FRowCount;
  e_cnt->SetText(IntToStr(FRowCount));
  e_cnt->Repaint();
}
