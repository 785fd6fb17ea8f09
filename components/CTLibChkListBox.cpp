// TCTLibChkListBox: the extent handling, the registry entry, and the class's
// published properties and its row in the table of query owners.
#include "CTLibChkListBox.h"

#include "CTLibListInt.h"

namespace {

// Runs once during static initialization; the constant exists only so that the class and its
// properties are registered before any form resource is read.
[[maybe_unused]] const bool registered = [] {
  using K = TCTLibChkListBox;
  auto builder = RegisterClass<K, TCheckListBox>("TCTLibChkListBox");
  // The shared query properties come first, then the three of the check-list box; Default(true)
  // follows HorizontalScrollbar, whose field also starts true.
  ctlist::PublishQueryProperties(builder)
      .Prop("CheckFieldName", &K::CheckFieldName, &K::SetCheckFieldName)
      .Prop("CheckValue", &K::CheckValue, &K::SetCheckValue)
      .Prop("HorizontalScrollbar", &K::HorizontalScrollbar, &K::SetHorizontalScrollbar)
      .Default(true);
  RegisterQueryOwner(typeid(K), QueryOwnerTargetOf<K>(true));
  return true;
}();

}  // namespace

// Only calls the list here; the box enters it when named and leaves it in the destructor.
TCTLibChkListBox::TCTLibChkListBox(TComponent* AOwner) : TCheckListBox(AOwner) { ChkListBoxList(); }

TCTLibChkListBox::~TCTLibChkListBox() { ChkListBoxList().Leave(this); }

void TCTLibChkListBox::SetName(const String& NewName) {
  TCheckListBox::SetName(NewName);
  ChkListBoxList().Enter(this);
}

void TCTLibChkListBox::SetHorizontalScrollbar(bool value) {
  FHorizontalScrollbar = value;
  ctlist::ApplyHorizontalExtent(*this, value, FMaxExtent);
}

void TCTLibChkListBox::Clear() {
  TCheckListBox::Clear();
  // With the scrollbar off no extent was applied, so there is nothing to reset.
  if (!FHorizontalScrollbar) return;
  FMaxExtent = 0;
  ctlist::ApplyHorizontalExtent(*this, false, 0);
}

void TCTLibChkListBox::LoadSqlFromFile(const String& FileName) { ctlist::LoadSqlFromFile(*this, FileName); }
