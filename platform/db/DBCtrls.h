// The data-aware navigator: a row of buttons that move through a data
// source's dataset and edit it (first, prior, next, last, insert, delete,
// edit, post, cancel, refresh). The buttons are enabled as the dataset
// allows: none while it is closed; first and prior unless at the first
// record (Bof), next and last unless at the end (Eof); delete when the
// dataset can be modified and is not empty; insert when it can be modified;
// edit when it can be modified and is not editing; post and cancel when it
// can be modified and is editing; refresh while it is open. A disabled
// navigator disables every button. Delete asks "Delete record?" first unless
// ConfirmDelete is off.
//
// The buttons are ordinary button controls inside the navigator's panel,
// laid out side by side over its width. Relies on DB.h and the controls.
#pragma once

#include <array>
#include <memory>

#include "DB.h"
#include "ExtCtrls.h"

class TDBNavigator;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TButtonSet = Set<TNavigateBtn>;
constexpr int NavigateButtonCount = nbRefresh + 1;

// Asks "Delete record?" (OK, Cancel) over the control's form; true for OK.
bool ConfirmRecordDelete(const TControl& control);

using TNavigateClickEvent = std::function<void(TObject* Sender, TNavigateBtn Button)>;

class TNavDataLink : public TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator* navigator) : FNavigator(navigator) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void EditingChanged() override;

 private:
  TDBNavigator* FNavigator;
};

class TDBNavigator : public TCustomPanel {
 public:
  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;

  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* value);
  // The buttons shown; hidden ones take no room.
  TButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TButtonSet value);
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }
  void SetEnabled(bool value) override;
  void SetBounds(int left, int top, int width, int height) override;

  // Neither the navigator nor its buttons take the focus from a click: it
  // stays in the control whose dataset the click commands.
  bool TakesFocusOnClick() const override { return false; }

  TButton* Buttons(TNavigateBtn button) const { return FButtons[button]; }
  // Does what the button does, as its click would (enabled or not).
  void BtnClick(TNavigateBtn button);

  // Fired before the button's action.
  TNavigateClickEvent BeforeAction;
  // Fired after it.
  TNavigateClickEvent OnNavClick;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TNavDataLink;
  void UpdateButtons();
  void LayoutButtons();

  std::unique_ptr<TNavDataLink> FDataLink;
  std::array<TButton*, NavigateButtonCount> FButtons{};
  TButtonSet FVisibleButtons;
  bool FConfirmDelete = true;
};
