// TCTLibComboBox: the fill from its query, the registry entry, and the
// class's published properties and its row in the table of query owners.
#include "CTLibComboBox.h"

#include "CTLibListInt.h"
#include "CTLib_DbCheck.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  using C = TCTLibComboBox;
  auto builder = RegisterClass<C, TComboBox>("TCTLibComboBox");
  // CurrValue and Value are read only: a form resource never holds them.
  auto readOnly = [](const char* name) {
    return [name](C&, const String&) { throw EPropertyError(String("Property ") + name + " is read only"); };
  };
  ctlist::PublishQueryProperties(builder)
      .Prop("RowsReturned", &C::RowsReturned, &C::SetRowsReturned)
      .Prop("CurrValue", &C::CurrValue, readOnly("CurrValue"))
      .NotStored()
      .Prop("Value", &C::Value, readOnly("Value"))
      .NotStored();
  RegisterQueryOwner(typeid(C), QueryOwnerTargetOf<C>(true));
  return true;
}();

}  // namespace

TCTLibComboBox::TCTLibComboBox(TComponent* AOwner) : TComboBox(AOwner) { ComboBoxList(); }

TCTLibComboBox::~TCTLibComboBox() { ComboBoxList().Leave(this); }

void TCTLibComboBox::SetName(const String& NewName) {
  TComboBox::SetName(NewName);
  ComboBoxList().Enter(this);
}

void TCTLibComboBox::LoadSqlFromFile(const String& FileName) { ctlist::LoadSqlFromFile(*this, FileName); }

int TCTLibComboBox::Execute() {
  CheckDbName(FDbName);
  if (!ctlist::IsConnected(FDbName)) return 0;
  if (BeforeExec) BeforeExec(this);
  ctlist::TAutoSizeWidth width(FAutoSize, *this);
  Clear();
  ctlist::GenerateSqlWhenBlank(*this);
  FRowsReturned = false;

  auto query = ctlist::NewFillQuery(*this);
  const int result = query->Execute();
  while (query->Next()) {
    const String value = query->GetValue(1);
    Items().Add(value);
    FCurrValue = value;
    if (OnItemAdd) OnItemAdd(this);
    width.Take(value);
  }
  FRowsReturned = query->GetRowsReturned();
  width.Apply(*this);
  query.reset();
  if (AfterExec) AfterExec(this);
  return result;
}
