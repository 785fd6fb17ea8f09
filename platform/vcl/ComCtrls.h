// Common controls: the rich edit (a memo that prints itself) and the tool
// bar with its buttons. Tool-bar buttons are laid out by the tool bar from
// left to right in the order of their Left, separators at their own width;
// a check button toggles Down on each click before OnClick. Relies on
// StdCtrls.h and ImgList.h.
#pragma once

#include "ImgList.h"
#include "StdCtrls.h"

class TCustomRichEdit : public TCustomMemo {
 public:
  explicit TCustomRichEdit(TComponent* owner);
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool value) { FPlainText = value; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool value) { FHideSelection = value; }
  // Prints the text, one line after the other and a new page when one is
  // full, as a print job of that title on the printer chosen last.
  void Print(const String& caption);

 private:
  bool FPlainText = false;
  bool FHideSelection = true;
};

class TRichEdit : public TCustomRichEdit {
 public:
  using TCustomRichEdit::TCustomRichEdit;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
enum TEdgeBorder { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = Set<TEdgeBorder>;
enum TEdgeStyle { esNone, esRaised, esLowered };

class TToolBar;

class TToolButton : public TGraphicControl {
 public:
  explicit TToolButton(TComponent* owner);
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  // The pressed state of a check button.
  bool Down() const { return FDown; }
  void SetDown(bool value);
  bool Grouped() const { return FGrouped; }
  void SetGrouped(bool value) { FGrouped = value; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value) { FAllowAllUp = value; }
  bool IsSeparator() const { return FStyle == tbsSeparator || FStyle == tbsDivider; }
  TToolBar* ToolBar() const;
  // A check button toggles first; then OnClick.
  void Click() override;
  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;

 private:
  TToolButtonStyle FStyle = tbsButton;
  int FImageIndex = -1;
  bool FDown = false;
  bool FGrouped = false;
  bool FAllowAllUp = false;
};

class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* owner);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int value);
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* value);
  TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
  void SetEdgeBorders(TEdgeBorders value);
  TEdgeStyle EdgeInner() const { return FEdgeInner; }
  void SetEdgeInner(TEdgeStyle value) { FEdgeInner = value; }
  TEdgeStyle EdgeOuter() const { return FEdgeOuter; }
  void SetEdgeOuter(TEdgeStyle value) { FEdgeOuter = value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool value);
  int ButtonCount() const;
  TToolButton* Buttons(int index) const;
  // Places the buttons from left to right.
  void LayoutButtons();
  void Loaded() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TToolButton;
  bool FFlat = false;
  int FButtonHeight = 22;
  int FButtonWidth = 23;
  TCustomImageList* FImages = nullptr;
  TEdgeBorders FEdgeBorders{ebTop};
  TEdgeStyle FEdgeInner = esRaised;
  TEdgeStyle FEdgeOuter = esLowered;
  bool FAutoSize = false;
  bool FShowCaptions = false;
  bool FLayingOut = false;
};
