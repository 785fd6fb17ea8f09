// TCheckListBox: a check state per item, kept by item index.
#include "CheckLst.h"

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {}

bool TCheckListBox::Checked(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  // FChecked may be shorter than the item count. An item past its end reads as unchecked, so lazy
  // growth needs no entry per item.
  return static_cast<std::size_t>(index) < FChecked.size() && FChecked[static_cast<std::size_t>(index)];
}

void TCheckListBox::SetChecked(int index, bool value) {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  // The vector grows to the full item count on the first write, filling with unchecked, so the
  // index below is in range.
  if (FChecked.size() < static_cast<std::size_t>(Count())) FChecked.resize(static_cast<std::size_t>(Count()), false);
  FChecked[static_cast<std::size_t>(index)] = value;
  // Tells the view that this row's check state changed, so it can repaint the row.
  RowsChanged(rcSelection, index, 1);
}

void TCheckListBox::ItemInserted(int index) {
  // An insertion past the stored entries needs no entry, since missing entries already read false.
  // Inside them, the new item gets an unchecked slot and later states shift up by one.
  if (static_cast<std::size_t>(index) <= FChecked.size()) FChecked.insert(FChecked.begin() + index, false);
}

void TCheckListBox::ItemDeleting(int index) {
  if (static_cast<std::size_t>(index) < FChecked.size()) FChecked.erase(FChecked.begin() + index);
}

void TCheckListBox::WSCheckToggled(int index, bool checked) {
  // An index outside the items is ignored here rather than raising, unlike SetChecked.
  if (index < 0 || index >= Count()) return;
  SetChecked(index, checked);
  if (OnClickCheck) OnClickCheck(this);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  RegisterStdControls();
  RegisterClass<TCheckListBox, TCustomListBox>("TCheckListBox").Prop("OnClickCheck", &TCheckListBox::OnClickCheck);
  return true;
}();
}  // namespace
