// The check-list box: a list box whose items each carry a check box.
// Relies on StdCtrls.h.
#pragma once

#include "StdCtrls.h"

class TCheckListBox : public TCustomListBox {
 public:
  explicit TCheckListBox(TComponent* owner);
  bool Checked(int index) const;
  void SetChecked(int index, bool value);
  // The user ticked or cleared an item; fires OnClickCheck.
  void WSCheckToggled(int index, bool checked);
  TNotifyEvent OnClickCheck;

 protected:
  void ItemInserted(int index) override;
  void ItemDeleting(int index) override;

 private:
  std::vector<bool> FChecked;
};
