// The data-aware navigator: its buttons, their enabling from the dataset's
// state and what each one does.
#include "DBCtrls.h"

#include "Forms.h"
#include "Published.h"
#include "WinApi.h"

namespace {

struct TButtonLook {
  const char* Name;
  const char* Caption;
  const char* Hint;
};

// Entries must stay in TNavigateBtn order: the constructor gives button i the name, caption and
// hint of entry i, so a moved entry would label a button with another's look.
const std::array<TButtonLook, NavigateButtonCount> ButtonLooks{{
    {"First", "|\u25C0", "First record"},
    {"Prior", "\u25C0", "Prior record"},
    {"Next", "\u25B6", "Next record"},
    {"Last", "\u25B6|", "Last record"},
    {"Insert", "+", "Insert record"},
    {"Delete", "\u2212", "Delete record"},
    {"Edit", "\u25B2", "Edit record"},
    {"Post", "\u2714", "Post edit"},
    {"Cancel", "\u2716", "Cancel edit"},
    {"Refresh", "\u21BB", "Refresh data"},
}};

// A navigator button commands the dataset of the control the user works in:
// a click on it leaves the focus there, so that a grid's cell editor is not
// committed by the click (a Cancel gives its text up instead).
class TNavButton : public TButton {
 public:
  using TButton::TButton;
  bool TakesFocusOnClick() const override { return false; }
};

// Texts of the box ConfirmRecordDelete shows; the grid's delete confirmation also goes through
// that function, so both controls ask the same question.
constexpr const char* DeleteRecordQuestion = "Delete record?";
constexpr const char* ConfirmCaption = "Confirm";

// Every one of the ten kinds: the constructor starts FVisibleButtons with it, and the published
// VisibleButtons default names the same set.
const TButtonSet AllButtons{nbFirst, nbPrior, nbNext, nbLast,  nbInsert,
                            nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};

// Runs once during static initialization; only the registering matters, the bool just holds the
// lambda's result.
[[maybe_unused]] const bool registered = [] {
  RegisterEnumIdents<TNavigateBtn>({{"nbFirst", nbFirst},
                                    {"nbPrior", nbPrior},
                                    {"nbNext", nbNext},
                                    {"nbLast", nbLast},
                                    {"nbInsert", nbInsert},
                                    {"nbDelete", nbDelete},
                                    {"nbEdit", nbEdit},
                                    {"nbPost", nbPost},
                                    {"nbCancel", nbCancel},
                                    {"nbRefresh", nbRefresh}});
  // The two defaults match the starting values the constructor and FConfirmDelete's initializer
  // give, so a navigator left as constructed has both properties at their defaults.
  RegisterClass<TDBNavigator, TCustomPanel>("TDBNavigator")
      .Prop("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource)
      .Prop("VisibleButtons", &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons)
      .Default(AllButtons)
      .Prop("ConfirmDelete", &TDBNavigator::ConfirmDelete, &TDBNavigator::SetConfirmDelete)
      .Default(true)
      .Prop("BeforeAction", &TDBNavigator::BeforeAction)
      .Prop("OnClick", &TDBNavigator::OnNavClick);
  return true;
}();

}  // namespace

// With no parent form the box gets a null owner window; only OK counts as yes, so Cancel or
// closing the box keeps the record.
bool ConfirmRecordDelete(const TControl& control) {
  TCustomForm* form = control.GetParentForm();
  return MessageBoxA(form ? form->Handle() : nullptr, DeleteRecordQuestion, ConfirmCaption,
                     MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// ---------------------------------------------------------------------------
// TNavDataLink

void TNavDataLink::ActiveChanged() { FNavigator->UpdateButtons(); }
// Scrolls and data changes move Bof and Eof, and edit-state changes move post, cancel and edit, so
// every link event recomputes all the buttons.
void TNavDataLink::DataSetChanged() { FNavigator->UpdateButtons(); }
void TNavDataLink::EditingChanged() { FNavigator->UpdateButtons(); }

// ---------------------------------------------------------------------------
// TDBNavigator

TDBNavigator::TDBNavigator(TComponent* owner)
    : TCustomPanel(owner), FDataLink(std::make_unique<TNavDataLink>(this)), FVisibleButtons(AllButtons) {
  SetBevelOuter(bvNone);
  // Button i is created for kind i and stored in FButtons[i]; the lambda holds its own copy of
  // kind, so each click calls BtnClick with its own button.
  for (int i = 0; i < NavigateButtonCount; ++i) {
    const auto kind = static_cast<TNavigateBtn>(i);
    auto* button = new TNavButton(this);
    button->SetName(ButtonLooks[i].Name);
    button->SetCaption(ButtonLooks[i].Caption);
    button->SetHint(ButtonLooks[i].Hint);
    // Only the navigator itself is a tab stop; its buttons are skipped.
    button->SetTabStop(false);
    button->OnClick = [this, kind](TObject*) { BtnClick(kind); };
    button->SetParent(this);
    FButtons[i] = button;
  }
  FTabStop = true;
  // Goes through the override, so the buttons are laid out: with all ten shown, 240 pixels give 24
  // each with none left over.
  SetBounds(0, 0, 240, 25);
  // With no data source the link is inactive, so every button starts disabled.
  UpdateButtons();
}

// Detaches the link from its data source before the navigator's members are destroyed.
TDBNavigator::~TDBNavigator() { FDataLink->SetDataSource(nullptr); }

void TDBNavigator::SetDataSource(TDataSource* value) {
  // The same source again: no change to notifications or buttons.
  if (value == DataSource()) return;
  // Moves the free notification from the old source to the new one, so Notification hears when the
  // source in use is destroyed.
  if (TDataSource* old = DataSource()) RemoveFreeNotification(old);
  FDataLink->SetDataSource(value);
  if (value) FreeNotification(value);
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* component, TOperation operation) {
  // Only the removal of the source in use matters: the link lets go of it and every button is
  // disabled.
  if (operation == opRemove && component && component == DataSource()) {
    FDataLink->SetDataSource(nullptr);
    UpdateButtons();
  }
  TCustomPanel::Notification(component, operation);
}

void TDBNavigator::SetVisibleButtons(TButtonSet value) {
  FVisibleButtons = value;
  for (int i = 0; i < NavigateButtonCount; ++i)
    FButtons[i]->SetVisible(value.Contains(static_cast<TNavigateBtn>(i)));
  LayoutButtons();
}

void TDBNavigator::SetEnabled(bool value) {
  // UpdateButtons requires Enabled(), so disabling the navigator disables every button.
  TCustomPanel::SetEnabled(value);
  UpdateButtons();
}

void TDBNavigator::SetBounds(int left, int top, int width, int height) {
  TCustomPanel::SetBounds(left, top, width, height);
  LayoutButtons();
}

// The shown buttons share the width equally; what is left over goes to the
// first ones, a pixel each.
void TDBNavigator::LayoutButtons() {
  // FButtons holds nulls until the constructor's loop fills it, so layout before then does
  // nothing.
  if (!FButtons[0]) return;  // still constructing
  int shown = 0;
  for (int i = 0; i < NavigateButtonCount; ++i) shown += FVisibleButtons.Contains(static_cast<TNavigateBtn>(i));
  // With no button shown there is nothing to lay out, and dividing by zero is avoided.
  if (shown == 0) return;
  // For a width of 245 with ten shown: each is 24, extra is 5, so the first five shown are 25 wide
  // and the other five 24, ending at x = 245.
  const int each = Width() / shown;
  int extra = Width() - each * shown;
  int x = 0;
  for (int i = 0; i < NavigateButtonCount; ++i) {
    if (!FVisibleButtons.Contains(static_cast<TNavigateBtn>(i))) continue;
    const int width = each + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    FButtons[i]->SetBounds(x, 0, width, Height());
    x += width;
  }
}

void TDBNavigator::UpdateButtons() {
  if (!FButtons[0]) return;
  TDataSet* ds = FDataLink->DataSet();
  const bool active = Enabled() && FDataLink->Active() && ds;
  const bool canModify = active && ds->CanModify();
  const bool editing = active && FDataLink->Editing();
  const bool up = active && !ds->Bof();
  const bool down = active && !ds->Eof();
  // One flag per button in enum order; delete also needs a non-empty dataset, taken as Bof and Eof
  // at once; refresh needs only an open dataset.
  const std::array<bool, NavigateButtonCount> enabled{
      up, up, down, down, canModify, canModify && !(ds->Bof() && ds->Eof()), canModify && !editing,
      canModify && editing, canModify && editing, active};
  for (int i = 0; i < NavigateButtonCount; ++i) FButtons[i]->SetEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  TDataSet* ds = FDataLink->DataSet();
  // Runs whether the button is enabled or not; without an open dataset nothing happens and neither
  // event fires.
  if (!ds || !FDataLink->Active()) return;
  if (BeforeAction) BeforeAction(this, button);
  switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete: {
      // A declined confirmation returns before OnNavClick, so that event fires only after an
      // action that was carried out.
      if (FConfirmDelete && !ConfirmRecordDelete(*this)) return;
      ds->Delete();
      break;
    }
  }
  if (OnNavClick) OnNavClick(this, button);
}
