// The standard controls and the string lists they hold.
#include "StdCtrls.h"

#include <algorithm>
#include <cassert>

#include "Clipbrd.h"
#include "Forms.h"

namespace {

// The characters of a text are its well-formed UTF-8 sequences and each byte
// that starts none: the window shows such a byte as one replacement
// character, so positions in the window and in the text agree, and a
// selection gives back the bytes the control was given.
std::size_t CharLength(const String& text, std::size_t at) { return std::max<std::size_t>(Utf8SequenceLength(text, at), 1); }

// Each step moves on by at least one byte, so the loop always ends. A one-byte letter followed by
// a well-formed two-byte sequence counts as 2.
int CharCount(const String& text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
  return count;
}

// The byte offset of character `index` (clamped to the text).
std::size_t ByteOffset(const String& text, int index) {
  // Walks `index` characters from the start, so an index of 0 or below gives 0, and an index past
  // the last character gives text.size(). The result never exceeds the text length.
  std::size_t i = 0;
  for (int seen = 0; i < text.size() && seen < index; ++seen) i += CharLength(text, i);
  return std::min(i, text.size());
}

// Lines are joined with CRLF and no separator follows the last line: {"a","b"} gives "a\r\nb", and
// an empty vector gives an empty string.
String JoinLines(const std::vector<String>& lines) {
  String text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TControlStrings

void TControlStrings::Check(int index) const {
  // The valid range is 0 to Count()-1. Anything else goes to IndexError.
  if (index < 0 || index >= Count()) IndexError(index);
}

// Inside a BeginUpdate/EndUpdate batch the change is only recorded in FPending, so many edits
// collapse into one whole-list notification fired by SetUpdateState.
void TControlStrings::Changed() {
  if (UpdateCount() > 0) {
    FPending = true;
    return;
  }
  if (FChanged) FChanged();
}

// A per-row notice goes out only when a row handler is set and no batch is open. Otherwise it
// falls back to Changed, so a batch still ends in one whole-list notice.
void TControlStrings::RowChanged(TWSRowChange change, int index) {
  if (UpdateCount() > 0 || !OnRowChanged) {
    Changed();
    return;
  }
  OnRowChanged(change, index);
}

// Only the move out of update state fires anything, and only if a change was recorded meanwhile.
// Clearing FPending first keeps that notification to one.
void TControlStrings::SetUpdateState(bool updating) {
  if (!updating && FPending) {
    FPending = false;
    if (FChanged) FChanged();
  }
}

// Unsorted lists append. Sorted lists insert at upper_bound under the CompareText order, which
// places the new string after any equal ones: {"a","b","c"} plus "b" lands at index 2, so equal
// strings keep the order they were added in.
int TControlStrings::AddObject(const String& s, TObject* object) {
  int index = Count();
  if (FSorted)
    index = static_cast<int>(std::upper_bound(FItems.begin(), FItems.end(), s,
                                              [](const String& a, const String& b) {
                                                return CompareText(a, b) < 0;
                                              }) -
                             FItems.begin());
  // Strings and objects are inserted at the same index so the two vectors stay parallel.
  // OnInserted runs before RowChanged so listeners have shifted their own per-row state before the
  // row notice arrives.
  FItems.insert(FItems.begin() + index, s);
  FObjects.insert(FObjects.begin() + index, object);
  if (OnInserted) OnInserted(index);
  RowChanged(rcInserted, index);
  return index;
}

// An index equal to Count() is allowed and means append. In sorted mode the index is only checked,
// and the string is placed by AddObject with a null object.
void TControlStrings::Insert(int index, const String& s) {
  if (index < 0 || index > Count()) IndexError(index);
  if (FSorted) {
    AddObject(s, nullptr);
    return;
  }
  FItems.insert(FItems.begin() + index, s);
  FObjects.insert(FObjects.begin() + index, nullptr);
  if (OnInserted) OnInserted(index);
  RowChanged(rcInserted, index);
}

// OnDeleting runs before the erase, so the handler still sees the row it is told about.
void TControlStrings::Delete(int index) {
  Check(index);
  if (OnDeleting) OnDeleting(index);
  FItems.erase(FItems.begin() + index);
  FObjects.erase(FObjects.begin() + index);
  RowChanged(rcDeleted, index);
}

// An empty list returns without any notification. With a deleting handler, rows are popped from
// the end one at a time, so each call gets the last index and earlier indices never shift. A
// single Changed follows instead of one notice per row.
void TControlStrings::Clear() {
  if (FItems.empty()) return;
  while (OnDeleting && !FItems.empty()) {
    OnDeleting(Count() - 1);
    FItems.pop_back();
    FObjects.pop_back();
  }
  FItems.clear();
  FObjects.clear();
  Changed();
}

// Turning sorting on reorders the existing rows; turning it off keeps the current order. Sorting a
// permutation of indices lets strings and objects move together, and stable_sort keeps equal keys
// in their old order: {"c","a","b"} gives the order {1,2,0}.
void TControlStrings::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  if (value) {
    std::vector<std::size_t> order(FItems.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return CompareText(FItems[a], FItems[b]) < 0;
    });
    std::vector<String> items;
    std::vector<TObject*> objects;
    for (std::size_t i : order) {
      items.push_back(FItems[i]);
      objects.push_back(FObjects[i]);
    }
    FItems = std::move(items);
    FObjects = std::move(objects);
    Changed();
  }
}

// The batch makes Clear and every Add land in one notification at EndUpdate, through FPending.
void TControlStrings::SetLines(const std::vector<String>& lines) {
  BeginUpdate();
  Clear();
  for (const String& line : lines) Add(line);
  EndUpdate();
}

String TControlStrings::Get(int index) const {
  Check(index);
  return FItems[static_cast<std::size_t>(index)];
}

// The string is replaced at its current row and stays there. The change is reported for the whole
// list.
void TControlStrings::Put(int index, const String& s) {
  Check(index);
  FItems[static_cast<std::size_t>(index)] = s;
  Changed();
}

TObject* TControlStrings::GetObject(int index) const {
  Check(index);
  return FObjects[static_cast<std::size_t>(index)];
}

// Changing the attached object sends no notification.
void TControlStrings::PutObject(int index, TObject* object) {
  Check(index);
  FObjects[static_cast<std::size_t>(index)] = object;
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  TControl::SetBounds(0, 0, 65, 17);
}

// A single '&' is dropped from the shown text and a doubled "&&" shows as one '&', so "&Save &&
// Exit" shows as "Save & Exit"; a lone '&' at the end is dropped too.
String TLabel::DisplayText() const {
  String shown;
  for (std::size_t i = 0; i < FText.size(); ++i) {
    if (FText[i] == '&') {
      if (i + 1 < FText.size() && FText[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += FText[i];
  }
  return shown;
}

// The base class stores the text first, so AdjustSize measures the new caption.
void TLabel::SetText(const String& value) {
  TGraphicControl::SetText(value);
  AdjustSize();
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Changed(wcStyle);
}

void TLabel::SetLayout(TTextLayout value) {
  FLayout = value;
  Changed(wcStyle);
}

// Wrapping text turns off auto-sizing in AdjustSize, so setting it to false resizes the label to
// its text again.
void TLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  Changed(wcStyle);
  AdjustSize();
}

void TLabel::SetTransparent(bool value) {
  FTransparent = value;
  Changed(wcStyle);
}

// Registering for free notification makes Notification clear FFocusControl when that control is
// removed.
void TLabel::SetFocusControl(TWinControl* value) {
  FFocusControl = value;
  if (value) value->FreeNotification(this);
  Changed(wcStyle);
}

// Dropping the reference on removal keeps the label from holding a pointer to a destroyed control.
void TLabel::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
  TGraphicControl::Notification(component, operation);
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustSize();
}

// AdjustSize is skipped while loading, so this call applies the size once all stored properties,
// including the geometry, have been read.
void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustSize();
}

void TLabel::AdjustSize() {
  // The size follows the text only once the stored geometry has been read.
  if (!FAutoSize || FWordWrap || ComponentState().Contains(csLoading)) return;
  String shown = DisplayText();
  // The label keeps its left and top. An empty caption is measured with "X" for height, so the
  // label keeps one line of height while its width becomes 0.
  SetBounds(FLeft, FTop, Canvas().TextWidth(shown), Canvas().TextHeight(shown.empty() ? "X" : shown));
}

// ---------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  // Buttons take part in tab order by default.
  FTabStop = true;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { TControl::SetBounds(0, 0, 75, 25); }

void TButton::SetDefault(bool value) {
  FDefault = value;
  Changed(wcStyle);
}

// The parent form's modal result is set before the base Click runs. Without a form, or with
// mrNone, only the base Click happens.
void TButton::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm()) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

// Escape is answered only by a cancel button. Return is answered by the focused button or by the
// default one. Every other key gives false.
bool TButton::AnswersDialogKey(Word key, bool focused) const {
  if (key == VK_ESCAPE) return FCancel;
  return key == VK_RETURN && (focused || FDefault);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) { TControl::SetBounds(0, 0, 97, 17); }

// Setting the same state does nothing. Click is skipped while loading, so a streamed-in state
// fires no events.
void TCheckBox::SetState(TCheckBoxState value) {
  if (value == FState) return;
  FState = value;
  Changed(wcSelection);
  if (!ComponentState().Contains(csLoading)) Click();
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  TControl::SetBounds(0, 0, 113, 17);
}

// Checking a button unchecks every other radio button with the same parent. The recursive call
// with false returns after its own Changed, so only the button being checked fires Click, and only
// after its siblings are cleared.
void TRadioButton::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  Changed(wcSelection);
  if (!value) return;
  if (FParent)
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->Controls(i)); other && other != this)
        other->SetChecked(false);
  if (!ComponentState().Contains(csLoading)) Click();
}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  TControl::SetBounds(0, 0, 185, 105);
}

// A 185x105 box, for example, gets a 181x88 client rectangle.
void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
  // The frame and the caption line.
  rect.Left += 2;
  rect.Right -= 2;
  rect.Top += 15;
  rect.Bottom -= 2;
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  // Edits use the window colour rather than the parent's.
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  TControl::SetBounds(0, 0, 121, 21);
}

// The length is in characters as CharLength counts them, not in bytes.
int TCustomEdit::TextLength() const { return CharCount(FText); }

// The start is clamped first so the length can be limited to what remains after it. With 10
// characters, a selection at 8 of length 2, and new text of 5 characters, the start becomes 5 and
// the length 0.
void TCustomEdit::AssignText(String value) {
  FText = std::move(value);
  int length = TextLength();
  FSelStart = std::min(FSelStart, length);
  FSelLength = std::min(FSelLength, length - FSelStart);
}

// Text set by the program is pushed to the window with wcText. WSTextEdited skips that step
// because the window already shows the text.
void TCustomEdit::SetText(const String& value) {
  if (value == FText) return;
  AssignText(value);
  Changed(wcText);
  Change();
}

// OnChange is held back while the component is loading.
void TCustomEdit::Change() {
  if (OnChange && !ComponentState().Contains(csLoading)) OnChange(this);
}

void TCustomEdit::WSTextEdited(const String& text) {
  if (text == FText) return;
  AssignText(text);
  Change();
}

void TCustomEdit::SetReadOnly(bool value) {
  FReadOnly = value;
  Changed(wcStyle);
}

void TCustomEdit::SetPasswordChar(char value) {
  FPasswordChar = value;
  Changed(wcStyle);
}

// Any style other than bsNone is stored as bsSingle.
void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  FBorderStyle = value == bsNone ? bsNone : bsSingle;
  Changed(wcStyle);
}

// Moving the start collapses the selection to a caret.
void TCustomEdit::SetSelStart(int value) {
  FSelStart = std::clamp(value, 0, TextLength());
  FSelLength = 0;
  Changed(wcSelection);
}

// A negative length becomes 0, and the length never runs past the end of the text.
void TCustomEdit::SetSelLength(int value) {
  FSelLength = std::clamp(value, 0, TextLength() - FSelStart);
  Changed(wcSelection);
}

// Character positions are turned into byte offsets, so a multi-byte character is never split.
String TCustomEdit::SelText() const {
  std::size_t from = ByteOffset(FText, FSelStart);
  std::size_t to = ByteOffset(FText, FSelStart + FSelLength);
  return FText.substr(from, to - from);
}

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = TextLength();
  Changed(wcSelection);
}

void TCustomEdit::ClearSelection() {
  FSelLength = 0;
  Changed(wcSelection);
}

// An empty selection copies nothing.
void TCustomEdit::CopyToClipboard() {
  if (FSelLength <= 0) return;
  // A password is never copied out of its box.
  if (FPasswordChar) return;
  Clipboard()->SetAsText(SelText());
}

// In EM_SETSEL the start is clamped to the text. An end that is negative or past the text means
// the end of the text, and a reversed pair is swapped. With 5 characters, (4,1) selects from 1
// with length 3, and (2,-1) selects from 2 with length 3. Other messages return 0 and have no
// effect.
std::intptr_t TCustomEdit::Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (msg) {
    case EM_SETSEL: {
      int total = TextLength();
      int start = static_cast<int>(std::min<std::uintptr_t>(wParam, static_cast<std::uintptr_t>(total)));
      int end = lParam < 0 || lParam > total ? total : static_cast<int>(lParam);
      if (end < start) std::swap(start, end);
      FSelStart = start;
      FSelLength = end - start;
      Changed(wcSelection);
      return 0;
    }
    case WM_COPY:
      CopyToClipboard();
      return 0;
    default:
      return 0;
  }
}

// The window's selection is recorded without Changed, since the window is already showing it.
void TCustomEdit::WSSelectionChanged(int start, int length) {
  int total = TextLength();
  FSelStart = std::clamp(start, 0, total);
  FSelLength = std::clamp(length, 0, total - FSelStart);
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner) {}

// ---------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), FLines([this] { LinesChanged(); }) {
  TControl::SetBounds(0, 0, 185, 89);
}

// FLines reports through this callback. It is ignored while SetText feeds the lines itself. The
// text is rebuilt as the CRLF join of the lines, so an edit that leaves that join unchanged sends
// no notification.
void TCustomMemo::LinesChanged() {
  if (FSettingLines) return;
  String joined = JoinLines(FLines.Lines());
  if (joined == FText) return;
  AssignText(std::move(joined));
  Changed(wcText);
  Change();
}

// The catch resets the flag before rethrowing, so later line edits still reach the text. FText
// ends as the join of the lines FLines parsed from value, which is not necessarily value itself.
void TCustomMemo::SetText(const String& value) {
  FSettingLines = true;
  try {
    FLines.SetText(value);
  } catch (...) {
    FSettingLines = false;
    throw;
  }
  FSettingLines = false;
  LinesChanged();
}

// As in SetText, but without wcText, because the window is where the text came from.
void TCustomMemo::WSTextEdited(const String& text) {
  FSettingLines = true;
  FLines.SetText(text);
  FSettingLines = false;
  String joined = JoinLines(FLines.Lines());
  if (joined == FText) return;
  AssignText(joined);
  Change();
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  Changed(wcStyle);
}

void TCustomMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  Changed(wcStyle);
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), FItems([this] { ItemsChanged(); }) {
  // Combo boxes use the window colour rather than the parent's.
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  TControl::SetBounds(0, 0, 145, 21);
}

// An index past the shrunk list is dropped. In drop-down-list style the text always mirrors the
// selected item, or is empty when nothing is selected.
void TCustomComboBox::ItemsChanged() {
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  if (FStyle == csDropDownList) FText = FItemIndex >= 0 ? FItems[FItemIndex] : String();
  Changed(wcContents);
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  FStyle = value;
  Changed(wcStyle);
}

// The selected string is remembered and looked up again after the reorder, so the selection
// follows its string to its new row.
void TCustomComboBox::SetSorted(bool value) {
  String current = FItemIndex >= 0 ? FItems[FItemIndex] : String();
  FItems.SetSorted(value);
  if (FItemIndex >= 0) FItemIndex = FItems.IndexOf(current);
  Changed(wcContents);
}

// Out-of-range values become -1. Editable styles keep their typed text when the selection is
// cleared, while drop-down-list style empties it.
void TCustomComboBox::SetItemIndex(int value) {
  if (value < -1 || value >= FItems.Count()) value = -1;
  FItemIndex = value;
  if (value >= 0)
    FText = FItems[value];
  else if (FStyle == csDropDownList)
    FText.clear();
  Changed(wcSelection);
}

// The first item equal to value is chosen. Drop-down-list style can only show an item, so text
// that matches no item clears the selection. Other styles keep any text and set the index to the
// match, or -1.
void TCustomComboBox::SetText(const String& value) {
  int index = -1;
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems[i] == value) {
      index = i;
      break;
    }
  if (FStyle == csDropDownList) {
    SetItemIndex(index);
    return;
  }
  FText = value;
  FItemIndex = index;
  Changed(wcSelection);
}

// The text and index are reset before the items are cleared, so ItemsChanged sees no selection to
// fix.
void TCustomComboBox::Clear() {
  FText.clear();
  FItemIndex = -1;
  FItems.Clear();
  Changed(wcSelection);
}

void TCustomComboBox::Change() {
  if (OnChange && !ComponentState().Contains(csLoading)) OnChange(this);
}

// Drop-down-list text cannot be typed, so edits are ignored in that style. The loop has no break,
// so with duplicate items the last match becomes the index.
void TCustomComboBox::WSTextEdited(const String& text) {
  if (FStyle == csDropDownList || text == FText) return;
  FText = text;
  FItemIndex = -1;
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems[i] == text) FItemIndex = i;
  Change();
}

// Out-of-range indices and reselecting the current item are ignored. Choosing -1 empties the text
// in every style.
void TCustomComboBox::WSItemSelected(int index) {
  if (index < -1 || index >= FItems.Count() || index == FItemIndex) return;
  FItemIndex = index;
  FText = index >= 0 ? FItems[index] : String();
  Change();
}

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), FItems([this] { ItemsChanged(); }) {
  // FSelected runs parallel to the items. Insertion shifts the current index when it sits at or
  // after the new row: current 3 with an insert at 2 becomes 4. Deleting the current row clears
  // it; deleting an earlier row moves it down by one.
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  TControl::SetBounds(0, 0, 121, 97);
  FItems.OnInserted = [this](int index) {
    FSelected.insert(FSelected.begin() + index, false);
    if (FItemIndex >= index) ++FItemIndex;
    ItemInserted(index);
  };
  FItems.OnDeleting = [this](int index) {
    ItemDeleting(index);
    FSelected.erase(FSelected.begin() + index);
    if (FItemIndex == index)
      FItemIndex = -1;
    else if (FItemIndex > index)
      --FItemIndex;
  };
  FItems.OnRowChanged = [this](TWSRowChange change, int index) { RowsChanged(change, index, 1); };
}

// Bulk changes resize the selection flags to the item count, with any new entries unselected, and
// drop a current index past the end.
void TCustomListBox::ItemsChanged() {
  FSelected.resize(static_cast<std::size_t>(FItems.Count()), false);
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  Changed(wcContents);
}

// In single selection the flags mirror the current index. When the index goes from -1 to -1 no row
// changes, so the whole selection is reported instead.
void TCustomListBox::SetItemIndex(int value) {
  if (value < -1 || value >= FItems.Count()) value = -1;
  int old = FItemIndex;
  FItemIndex = value;
  if (!FMultiSelect) {
    std::fill(FSelected.begin(), FSelected.end(), false);
    if (value >= 0) FSelected[static_cast<std::size_t>(value)] = true;
  }
  // Only the rows that change are told: the one left (whose selection the
  // window holds, single selection) and the new current one.
  if (old >= 0 && old != value) RowsChanged(rcSelection, old, 1);
  if (value >= 0)
    RowsChanged(rcSelection, value, 1);
  else if (old < 0)
    Changed(wcSelection);
}

// Leaving multi-select reapplies the current index, so at most that one row stays selected.
void TCustomListBox::SetMultiSelect(bool value) {
  FMultiSelect = value;
  if (!value) SetItemIndex(FItemIndex);
  Changed(wcStyle);
}

void TCustomListBox::SetExtendedSelect(bool value) {
  FExtendedSelect = value;
  Changed(wcStyle);
}

// Out-of-range indices throw EStringListError rather than going through IndexError.
bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return FSelected[static_cast<std::size_t>(index)];
}

// In single selection, selecting a row makes it current. Deselecting the current row clears the
// current index, and deselecting any other row leaves the index as it is.
void TCustomListBox::SetSelected(int index, bool value) {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  if (!FMultiSelect) {
    SetItemIndex(value ? index : (FItemIndex == index ? -1 : FItemIndex));
    return;
  }
  FSelected[static_cast<std::size_t>(index)] = value;
  RowsChanged(rcSelection, index, 1);
}

// -1 means single selection, where no count applies.
int TCustomListBox::SelCount() const {
  if (!FMultiSelect) return -1;
  return static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true));
}

// Select all only works in multi-select mode.
void TCustomListBox::SelectAll() {
  if (!FMultiSelect) return;
  std::fill(FSelected.begin(), FSelected.end(), true);
  Changed(wcSelection);
}

// In single selection clearing also drops the current index, matching the mirrored flags.
void TCustomListBox::ClearSelection() {
  std::fill(FSelected.begin(), FSelected.end(), false);
  if (!FMultiSelect) FItemIndex = -1;
  Changed(wcSelection);
}

void TCustomListBox::SetSorted(bool value) {
  FItems.SetSorted(value);
  Changed(wcContents);
}

void TCustomListBox::SetTabWidth(int value) {
  FTabWidth = std::max(value, 0);
  Changed(wcStyle);
}

// A TabWidth of 0 means 32 units. With "x" 8 pixels wide, 32 units give 32*8/4 = 64 pixels. Both
// the width of "x" and the result are at least 1.
int TCustomListBox::TabStopPixels() const {
  // Dialog units across: a quarter of the average character width, which
  // for the platform's dialog font is taken from the width of "x".
  TCanvas canvas;
  canvas.Font() = FFont;
  int average = std::max(canvas.TextWidth("x"), 1);
  int width = FTabWidth > 0 ? FTabWidth : 32;
  return std::max(width * average / 4, 1);
}

void TCustomListBox::SetItemHeight(int value) {
  FItemHeight = std::max(value, 1);
  Changed(wcStyle);
}

// An empty list pins the top row to 0.
void TCustomListBox::SetTopIndex(int value) {
  FTopIndex = std::clamp(value, 0, std::max(Count() - 1, 0));
  Changed(wcSelection);
}

// The scroll position goes back to 0 when it lies beyond the new extent.
void TCustomListBox::SetHorizontalExtent(int value) {
  FHorizontalExtent = std::max(value, 0);
  if (FHorizontalPosition > FHorizontalExtent) FHorizontalPosition = 0;
  Changed(wcStyle);
}

void TCustomListBox::Clear() {
  FItems.Clear();
  FItemIndex = -1;
  FTopIndex = 0;
  Changed(wcContents);
}

// Only the low 16 bits of wParam are read. SB_LEFT scrolls back to the left edge, other scroll
// codes are ignored, and LB_GETHORIZONTALEXTENT is the only message that returns a value.
std::intptr_t TCustomListBox::Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t) {
  switch (msg) {
    case LB_SETHORIZONTALEXTENT:
      SetHorizontalExtent(static_cast<int>(wParam & 0xFFFF));
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return FHorizontalExtent;
    case WM_HSCROLL:
      if ((wParam & 0xFFFF) == SB_LEFT) {
        FHorizontalPosition = 0;
        Changed(wcSelection);
      }
      return 0;
    default:
      return 0;
  }
}

// Indices outside the list are skipped, and an invalid current index becomes -1. No Changed is
// sent, because the window reported this selection, but Click runs.
void TCustomListBox::WSSelectionChanged(const std::vector<int>& selected, int current) {
  std::fill(FSelected.begin(), FSelected.end(), false);
  for (int index : selected)
    if (index >= 0 && index < Count()) FSelected[static_cast<std::size_t>(index)] = true;
  FItemIndex = current >= -1 && current < Count() ? current : -1;
  Click();
}

// Scroll positions from the window are stored as given, with negatives raised to 0.
void TCustomListBox::WSScrolled(int topIndex, int horizontalPosition) {
  FTopIndex = std::max(topIndex, 0);
  FHorizontalPosition = std::max(horizontalPosition, 0);
}

// ---------------------------------------------------------------------------
// Published properties

void RegisterStdControls() {
  // The static flag makes repeated calls, including the one from kRegistered, register only once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlClasses();
  RegisterEnumIdents<TAlignment>(
      {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}});
  RegisterEnumIdents<TTextLayout>({{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}});
  RegisterEnumIdents<TScrollStyle>(
      {{"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}});
  RegisterEnumIdents<TComboBoxStyle>({{"csDropDown", csDropDown},
                                      {"csSimple", csSimple},
                                      {"csDropDownList", csDropDownList},
                                      {"csOwnerDrawFixed", csOwnerDrawFixed},
                                      {"csOwnerDrawVariable", csOwnerDrawVariable}});
  RegisterEnumIdents<TListBoxStyle>({{"lbStandard", lbStandard},
                                     {"lbOwnerDrawFixed", lbOwnerDrawFixed},
                                     {"lbOwnerDrawVariable", lbOwnerDrawVariable},
                                     {"lbVirtual", lbVirtual}});
  RegisterEnumIdents<TCheckBoxState>({{"cbUnchecked", cbUnchecked}, {"cbChecked", cbChecked}, {"cbGrayed", cbGrayed}});

  // Each class is registered under its base class, with its published properties and their default
  // values.
  RegisterClass<TLabel, TGraphicControl>("TLabel")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true)
      .Prop("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify)
      .Prop("Layout", &TLabel::Layout, &TLabel::SetLayout).Default(tlTop)
      .Prop("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false)
      .Prop("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false)
      .Prop("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
  PublishedProperties<TButtonControl, TWinControl>();
  RegisterClass<TButton, TButtonControl>("TButton")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Default", &TButton::Default, &TButton::SetDefault).Default(false)
      .Prop("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false)
      .Prop("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0).Idents(ModalResultIdents());
  RegisterClass<TCheckBox, TButtonControl>("TCheckBox")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false)
      .Prop("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
  RegisterClass<TRadioButton, TButtonControl>("TRadioButton")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
  PublishedProperties<TCustomGroupBox, TCustomControl>().Prop("Caption", &TControl::Caption,
                                                              &TControl::SetCaption);
  RegisterClass<TGroupBox, TCustomGroupBox>("TGroupBox");

  // PasswordChar is published as a string of zero or one character. An empty string sets 0, which
  // is also the value that lets CopyToClipboard copy.
  PublishedProperties<TCustomEdit, TWinControl>()
      .Prop("Text", &TControl::Text, &TCustomEdit::SetText)
      .Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false)
      .Prop("PasswordChar", [](const TCustomEdit& e) { return String(e.PasswordChar() ? 1 : 0, e.PasswordChar()); },
            [](TCustomEdit& e, const String& v) { e.SetPasswordChar(v.empty() ? 0 : v[0]); })
      .Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle)
      .Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0)
      .Prop("OnChange", &TCustomEdit::OnChange);
  RegisterClass<TEdit, TCustomEdit>("TEdit");
  PublishedProperties<TCustomMemo, TCustomEdit>()
      .Prop("Lines.Strings", &TCustomMemo::LinesStrings, &TCustomMemo::SetLinesStrings)
      .Prop("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone)
      .Prop("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true)
      .Prop("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true)
      .Prop("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
  RegisterClass<TMemo, TCustomMemo>("TMemo");

  PublishedProperties<TCustomComboBox, TWinControl>()
      .Prop("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown)
      .Prop("Items.Strings", &TCustomComboBox::ItemsStrings, &TCustomComboBox::SetItemsStrings)
      .Prop("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false)
      .Prop("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1)
      .Prop("Text", &TControl::Text, &TCustomComboBox::SetText)
      .Prop("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8)
      .Prop("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight)
      .Prop("OnChange", &TCustomComboBox::OnChange);
  RegisterClass<TComboBox, TCustomComboBox>("TComboBox");
  PublishedProperties<TCustomListBox, TWinControl>()
      .Prop("Items.Strings", &TCustomListBox::ItemsStrings, &TCustomListBox::SetItemsStrings)
      .Prop("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false)
      .Prop("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true)
      .Prop("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false)
      .Prop("TabWidth", &TCustomListBox::TabWidth, &TCustomListBox::SetTabWidth).Default(0)
      .Prop("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight)
      .Prop("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard)
      .Prop("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex).NotStored();
  RegisterClass<TListBox, TCustomListBox>("TListBox");
}

namespace {
// The comma expression runs the registration while this file's statics are initialised.
[[maybe_unused]] const bool kRegistered = (RegisterStdControls(), true);
}  // namespace
