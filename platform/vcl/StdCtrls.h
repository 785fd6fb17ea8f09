// The standard controls: label, button, check box, radio button, group box,
// edit, memo, combo box and list box. Each keeps its whole state (caption,
// text and selection, items and selected items) so that code and tests read
// it without windows; the user's changes reach it through the WS... entry
// points of the widget set.
//
// Texts are UTF-8 bytes. Text positions (SelStart, SelLength) count
// characters of Text, in which every line break of a memo is CR LF (two
// characters). Relies on Controls.h and rtl's TStrings.
#pragma once

#include <vector>

#include "Classes.h"
#include "Controls.h"

// Edit messages that Perform understands.
constexpr unsigned EM_SETSEL = 0x00B1;
constexpr unsigned WM_COPY = 0x0301;

// List-box messages that Perform understands.
constexpr unsigned LB_GETHORIZONTALEXTENT = 0x0193;
constexpr unsigned LB_SETHORIZONTALEXTENT = 0x0194;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned SB_LEFT = 6;

// The lines of a control: a string list that tells its control of each
// change (once per BeginUpdate/EndUpdate pair), so the window follows.
class TControlStrings : public TStrings {
 public:
  explicit TControlStrings(std::function<void()> changed) : FChanged(std::move(changed)) {}
  int Count() const override { return static_cast<int>(FItems.size()); }
  int AddObject(const String& s, TObject* object) override;
  void Insert(int index, const String& s) override;
  void Delete(int index) override;
  void Clear() override;
  // A sorted list keeps its lines in the order of CompareText.
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  const std::vector<String>& Lines() const { return FItems; }
  void SetLines(const std::vector<String>& lines);

  // Called before a line is deleted / after one is inserted (selection).
  std::function<void(int index)> OnDeleting;
  std::function<void(int index)> OnInserted;
  // When set, one line inserted or deleted outside BeginUpdate/EndUpdate is
  // told through this (after the change) instead of the whole-list change,
  // so that a long list's window follows row by row.
  std::function<void(TWSRowChange change, int index)> OnRowChanged;

 protected:
  String Get(int index) const override;
  void Put(int index, const String& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;

 private:
  void Changed();
  void RowChanged(TWSRowChange change, int index);
  void Check(int index) const;
  std::vector<String> FItems;
  std::vector<TObject*> FObjects;
  std::function<void()> FChanged;
  bool FSorted = false;
  bool FPending = false;
};

// ---------------------------------------------------------------------------

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner);
  void SetText(const String& value) override;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* value);
  // The caption as shown: "&&" becomes "&", a single "&" marks the next
  // character and is dropped.
  String DisplayText() const;
  void Loaded() override;

 protected:
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AdjustSize();
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  TWinControl* FFocusControl = nullptr;
};

class TButtonControl : public TWinControl {
 public:
  explicit TButtonControl(TComponent* owner);
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  // Sets the form's ModalResult to the button's (when not mrNone), then
  // fires OnClick.
  void Click() override;
  bool AnswersDialogKey(Word key, bool focused) const override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  // Fires OnClick when the state changes.
  void SetState(TCheckBoxState value);
  // The user toggled the box.
  void WSToggled(bool checked) { SetChecked(checked); }

 private:
  TCheckBoxState FState = cbUnchecked;
};

class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const { return FChecked; }
  // Checking one clears the other radio buttons of the same parent and
  // fires OnClick.
  void SetChecked(bool value);
  void WSToggled(bool checked) {
    if (checked) SetChecked(true);
  }

 private:
  bool FChecked = false;
};

class TCustomGroupBox : public TCustomControl {
 public:
  explicit TCustomGroupBox(TComponent* owner);
  void AdjustClientRect(TRect& rect) const override;
};

class TGroupBox : public TCustomGroupBox {
 public:
  using TCustomGroupBox::TCustomGroupBox;
};

// ---------------------------------------------------------------------------
// Edits

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);

  // Replaces the text; OnChange fires (also for a change made by code).
  void SetText(const String& value) override;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value) { FMaxLength = value; }

  // The selection, in characters of Text.
  int SelStart() const { return FSelStart; }
  void SetSelStart(int value);
  int SelLength() const { return FSelLength; }
  void SetSelLength(int value);
  String SelText() const;
  void SelectAll();
  void ClearSelection();
  // Copies the selected text to the clipboard; with nothing selected the
  // clipboard keeps what it holds.
  void CopyToClipboard();
  void Clear() { SetText(String()); }
  // Characters in Text (not bytes).
  int TextLength() const;
  // EM_SETSEL (start in wParam, end in lParam; an end of -1 is the end of
  // the text) and WM_COPY; other messages give 0.
  std::intptr_t Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

  TNotifyEvent OnChange;

  // The user typed: the new text.
  virtual void WSTextEdited(const String& text);
  // The user moved the selection.
  void WSSelectionChanged(int start, int length);

 protected:
  virtual void Change();
  void AssignText(String value);

  bool FReadOnly = false;
  char FPasswordChar = 0;
  TBorderStyle FBorderStyle = bsSingle;
  int FMaxLength = 0;
  int FSelStart = 0;
  int FSelLength = 0;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner);
};

// A multi-line text: Lines holds the lines, Text joins them with CR LF (and
// reads CR, LF and CR LF as line breaks when set).
class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* owner);
  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }
  std::vector<String> LinesStrings() const { return FLines.Lines(); }
  void SetLinesStrings(const std::vector<String>& lines) { FLines.SetLines(lines); }
  void SetText(const String& value) override;
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool value) { FWantReturns = value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  bool WantsReturn() const override { return FWantReturns && !FReadOnly; }
  void WSTextEdited(const String& text) override;

 private:
  void LinesChanged();
  TControlStrings FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FWantTabs = false;
  bool FSettingLines = false;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
};

// ---------------------------------------------------------------------------
// Lists

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* owner);
  TStrings& Items() { return FItems; }
  const TStrings& Items() const { return FItems; }
  std::vector<String> ItemsStrings() const { return FItems.Lines(); }
  void SetItemsStrings(const std::vector<String>& lines) { FItems.SetLines(lines); }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle value);
  bool Sorted() const { return FItems.Sorted(); }
  void SetSorted(bool value);
  // -1 for none; setting it shows the item's text without firing OnChange.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int value);
  // An editable box takes any text; a list-only one only an item's text
  // (another text selects nothing). No OnChange.
  void SetText(const String& value) override;
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int value) { FDropDownCount = value; }
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value) { FItemHeight = value; }
  // Empties the text and the items.
  virtual void Clear();

  TNotifyEvent OnChange;

  void WSTextEdited(const String& text);
  void WSItemSelected(int index);

 protected:
  virtual void Change();

 private:
  void ItemsChanged();
  TControlStrings FItems;
  TComboBoxStyle FStyle = csDropDown;
  int FItemIndex = -1;
  int FDropDownCount = 8;
  int FItemHeight = 13;
};

class TComboBox : public TCustomComboBox {
 public:
  using TCustomComboBox::TCustomComboBox;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual };

class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* owner);
  // The view asks the box for its rows while it goes, so it goes while the
  // box is still whole, not from the base destructor.
  ~TCustomListBox() override { DestroyHandles(); }
  TStrings& Items() { return FItems; }
  const TStrings& Items() const { return FItems; }
  std::vector<String> ItemsStrings() const { return FItems.Lines(); }
  void SetItemsStrings(const std::vector<String>& lines) { FItems.SetLines(lines); }
  int Count() const { return FItems.Count(); }

  // Single selection: the selected item. Multiple selection: the current
  // (focused) item, which setting moves without changing the selection.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  // With MultiSelect: Shift and Ctrl extend the selection (else each click
  // toggles an item).
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool value);
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  int SelCount() const;
  void SelectAll();
  void ClearSelection();
  bool Sorted() const { return FItems.Sorted(); }
  void SetSorted(bool value);
  // Tab stops every TabWidth dialog units (a dialog unit across is a quarter
  // of the font's average character width); 0: the default stops.
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int value);
  // Tab stops in pixels.
  int TabStopPixels() const;
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle value) { FStyle = value; }
  int TopIndex() const { return FTopIndex; }
  void SetTopIndex(int value);
  // The width in pixels the list scrolls across (0: no horizontal scroll
  // bar), and how far it is scrolled.
  int HorizontalExtent() const { return FHorizontalExtent; }
  void SetHorizontalExtent(int value);
  int HorizontalPosition() const { return FHorizontalPosition; }
  virtual void Clear();
  // The list-box messages LB_SETHORIZONTALEXTENT, LB_GETHORIZONTALEXTENT and
  // WM_HSCROLL with SB_LEFT; other messages give 0.
  std::intptr_t Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

  // The user changed the selection (the whole set) and the current item;
  // fires OnClick.
  void WSSelectionChanged(const std::vector<int>& selected, int current);
  void WSScrolled(int topIndex, int horizontalPosition);

 protected:
  // An item was inserted at / is about to leave `index`, so that state kept
  // per item follows its item.
  virtual void ItemInserted(int index) {}
  virtual void ItemDeleting(int index) {}

 private:
  void ItemsChanged();
  TControlStrings FItems;
  std::vector<bool> FSelected;
  int FItemIndex = -1;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  int FTabWidth = 0;
  int FItemHeight = 13;
  TListBoxStyle FStyle = lbStandard;
  int FTopIndex = 0;
  int FHorizontalExtent = 0;
  int FHorizontalPosition = 0;
};

class TListBox : public TCustomListBox {
 public:
  using TCustomListBox::TCustomListBox;
};

// Registers the classes of this unit; each unit of controls registers its
// own when the library loads.
void RegisterStdControls();
