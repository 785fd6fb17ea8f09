// Rich edit, tool bar and tool buttons.
#include "ComCtrls.h"

#include <algorithm>

#include "Printers.h"

TCustomRichEdit::TCustomRichEdit(TComponent* owner) : TCustomMemo(owner) {}

// The font is copied onto the printer before BeginDoc, so the whole job prints in this control's
// font.
void TCustomRichEdit::Print(const String& caption) {
  TPrinter* printer = Printer();
  printer->SetTitle(caption);
  printer->Font() = FFont;
  printer->BeginDoc();
  try {
    for (const String& line : LinesStrings()) printer->WriteLine(line);
  } catch (...) {
    printer->Abort();
    throw;
  }
  printer->EndDoc();
}

// ---------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  // This calls TControl::SetBounds directly, bypassing the override below. The size 23×22 matches
  // the tool bar's default button size.
  TControl::SetBounds(0, 0, 23, 22);
}

// Null when the parent is not a tool bar, so callers check before relaying out.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(FParent); }

void TToolButton::SetStyle(TToolButtonStyle value) {
  FStyle = value;
  // Only a width still at the button default shrinks to 8. A width chosen before the style change
  // is kept.
  if (IsSeparator() && FWidth == 23) FWidth = 8;
  Changed(wcStyle);
  if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetImageIndex(int value) {
  FImageIndex = value;
  Changed(wcContents);
}

void TToolButton::SetDown(bool value) {
  if (value == FDown) return;
  FDown = value;
  Changed(wcSelection);
}

void TToolButton::Click() {
  // The toggle happens before the inherited click, so OnClick already sees the new Down.
  if (FStyle == tbsCheck) SetDown(!FDown);
  TGraphicControl::Click();
}

void TToolButton::SetParent(TWinControl* parent) {
  TGraphicControl::SetParent(parent);
  // The tool bar ToolBar() finds now is the new parent, so the bar the button joins is the one
  // laid out again.
  if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetBounds(int left, int top, int width, int height) {
  TToolBar* bar = ToolBar();
  TGraphicControl::SetBounds(left, top, width, height);
  // LayoutButtons itself calls SetBounds on each button, so FLayingOut stops the recursion. Moving
  // a button outside a layout re-sorts the row by its new Left.
  if (bar && !bar->FLayingOut) bar->LayoutButtons();
}

// ---------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  FAlign = alTop;
  TControl::SetBounds(0, 0, 150, 29);
}

int TToolBar::ButtonCount() const {
  int count = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TToolButton*>(Controls(i))) ++count;
  return count;
}

TToolButton* TToolBar::Buttons(int index) const {
  std::vector<TToolButton*> buttons;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) buttons.push_back(b);
  // The sort is stable, so buttons with equal Left keep their order among the controls. An
  // out-of-range index throws std::out_of_range from at().
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](TToolButton* a, TToolButton* b) { return a->Left() < b->Left(); });
  return buttons.at(static_cast<std::size_t>(index));
}

void TToolBar::LayoutButtons() {
  // This is skipped while the form is being read, because Loaded lays the buttons out once every
  // property is set.
  if (FLayingOut || ComponentState().Contains(csLoading)) return;
  FLayingOut = true;
  int edge = FEdgeBorders.Contains(ebLeft) ? 2 : 0;
  int top = FEdgeBorders.Contains(ebTop) ? 2 : 0;
  int x = edge;
  // For example, with ebLeft and ebTop set, a button, a separator of width 8 and another button
  // land at x = 2, 25 and 33, all at top 2.
  for (int i = 0, n = ButtonCount(); i < n; ++i) {
    TToolButton* b = Buttons(i);
    // A hidden button keeps its bounds and takes no room in the row.
    if (!b->Visible()) continue;
    int width = b->IsSeparator() ? b->Width() : FButtonWidth;
    b->SetBounds(x, top, width, FButtonHeight);
    x += width;
  }
  // The flag is cleared before SetHeight, so the bar's own resize is not mistaken for a layout in
  // progress.
  FLayingOut = false;
  if (FAutoSize) {
    int bottom = FEdgeBorders.Contains(ebBottom) ? 2 : 0;
    // With the default borders (ebTop only) and button height 22, the height becomes 2 + 22 + 0 =
    // 24. ebRight does not enter either sum.
    SetHeight(top + FButtonHeight + bottom);
  }
}

void TToolBar::Loaded() {
  TWinControl::Loaded();
  LayoutButtons();
}

void TToolBar::SetFlat(bool value) {
  FFlat = value;
  Changed(wcStyle);
}

void TToolBar::SetButtonHeight(int value) {
  // The size is clamped to at least 1, so 0 or a negative value gives 1.
  FButtonHeight = std::max(value, 1);
  LayoutButtons();
}

void TToolBar::SetButtonWidth(int value) {
  FButtonWidth = std::max(value, 1);
  LayoutButtons();
}

void TToolBar::SetImages(TCustomImageList* value) {
  FImages = value;
  // The freeing of the list is then reported through Notification, which drops the pointer.
  if (value) value->FreeNotification(this);
  Changed(wcContents);
}

void TToolBar::SetEdgeBorders(TEdgeBorders value) {
  FEdgeBorders = value;
  Changed(wcStyle);
  LayoutButtons();
}

void TToolBar::SetAutoSize(bool value) {
  FAutoSize = value;
  LayoutButtons();
}

void TToolBar::SetShowCaptions(bool value) {
  FShowCaptions = value;
  Changed(wcStyle);
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == FImages) {
    // The pointer is cleared before the inherited call, so no later step sees a freed list.
    FImages = nullptr;
    Changed(wcContents);
  }
  TWinControl::Notification(component, operation);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  RegisterStdControls();
  RegisterEnumIdents<TToolButtonStyle>({{"tbsButton", tbsButton}, {"tbsCheck", tbsCheck},
                                        {"tbsDropDown", tbsDropDown}, {"tbsSeparator", tbsSeparator},
                                        {"tbsDivider", tbsDivider}});
  RegisterEnumIdents<TEdgeBorder>({{"ebLeft", ebLeft}, {"ebTop", ebTop}, {"ebRight", ebRight}, {"ebBottom", ebBottom}});
  RegisterEnumIdents<TEdgeStyle>({{"esNone", esNone}, {"esRaised", esRaised}, {"esLowered", esLowered}});
  PublishedProperties<TCustomRichEdit, TCustomMemo>()
      .Prop("PlainText", &TCustomRichEdit::PlainText, &TCustomRichEdit::SetPlainText).Default(false)
      .Prop("HideSelection", &TCustomRichEdit::HideSelection, &TCustomRichEdit::SetHideSelection).Default(true);
  RegisterClass<TRichEdit, TCustomRichEdit>("TRichEdit");
  RegisterClass<TToolButton, TGraphicControl>("TToolButton")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton)
      .Prop("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1)
      .Prop("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false)
      .Prop("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false)
      .Prop("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  RegisterClass<TToolBar, TWinControl>("TToolBar")
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(false)
      .Prop("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22)
      .Prop("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23)
      .Prop("Images", &TToolBar::Images, &TToolBar::SetImages)
      .Prop("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders)
      .Prop("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner).Default(esRaised)
      .Prop("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter).Default(esLowered)
      .Prop("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize).Default(false)
      .Prop("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions).Default(false);
  return true;
}();
}  // namespace
