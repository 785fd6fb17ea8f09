// TControl and TWinControl: state, parentage, alignment, tab order and focus,
// and the registration of their published properties.
#include "Controls.h"

#include <algorithm>
#include <cassert>

#include "Forms.h"
#include "Menus.h"
#include "Thread.h"
#include "WindowMessages.h"

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // Any edit made through the font's OnChange counts as the control's own font: FontChanged clears
  // FParentFont, so later font changes on the parent no longer overwrite it.
  FFont.OnChange = [this] { FontChanged(); };
}

// Windows go first, while the control is still in its parent's lists; removal from the parent
// comes last, so the parent's tab list and alignment drop this control and the form hears of it
// through ControlRemoved.
TControl::~TControl() {
  Destroying();
  DestroyHandles();
  if (FParent) FParent->RemoveControl(this);
}

// Setting the same parent again returns early, so the control is not moved to the end of the child
// and tab lists. The old parent must let go first because InsertControl asserts that the control
// has no parent.
void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  assert(parent != this);
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// A parent that is not windowed is ignored, and the control keeps the parent it had.
void TControl::SetParentComponent(TComponent* parent) {
  if (auto* windowed = dynamic_cast<TWinControl*>(parent)) SetParent(windowed);
}

// Walks up to the root of the parent chain. The result is null when that root is not a form, for
// example a control that is not yet placed on one.
TCustomForm* TControl::GetParentForm() const {
  const TControl* control = this;
  while (control->FParent) control = control->FParent;
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Geometry from a resource is outside input: kept within a range where
  // sums of positions and sizes cannot overflow.
  constexpr int kLimit = 1 << 24;
  left = std::clamp(left, -kLimit, kLimit);
  top = std::clamp(top, -kLimit, kLimit);
  width = std::clamp(width, 0, kLimit);
  height = std::clamp(height, 0, kLimit);
  // An unchanged rectangle after clamping stops here, so it sends no wcBounds and causes no
  // layout. For example, width -5 becomes 0 and left 20000000 becomes 16777216.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(wcBounds);
  // AlignControls sets FAligning and calls SetBounds on each aligned child, so this test stops a
  // nested layout of the same parent. An aligned child moved by other code makes the parent lay
  // out again.
  if (FParent && FAlign != alNone && !FParent->FAligning) FParent->AlignControls();
  // Only a size change lays out this control's own children, because they are placed in its client
  // rectangle, and moving the control does not change that rectangle.
  if (resized)
    if (auto* windowed = dynamic_cast<TWinControl*>(this)) windowed->AlignControls();
}

// Adds the Left and Top of this control and of each ancestor up to the root. Point (5,5) in a
// control at (10,20) on a form at (100,200) gives (115,225).
TPoint TControl::ClientToScreen(TPoint point) const {
  for (const TControl* c = this; c; c = c->FParent) {
    point.X += c->FLeft;
    point.Y += c->FTop;
  }
  return point;
}

// The parent lays out again even on a change to alNone, so the remaining aligned siblings take
// back the freed space.
void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  FAlign = value;
  if (FParent) FParent->AlignControls();
}

// AlignControls skips hidden controls, so hiding or showing an aligned control frees or takes back
// its space.
void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Changed(wcVisible);
  if (FParent && FAlign != alNone) FParent->AlignControls();
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Changed(wcEnabled);
}

void TControl::SetText(const String& value) {
  if (value == FText) return;
  FText = value;
  Changed(wcText);
}

// Any explicit colour unlinks the control from its parent's colour, even when the value is
// unchanged. The children are told, and those that follow the parent take the new colour.
void TControl::SetColor(TColor value) {
  FParentColor = false;
  if (value == FColor) return;
  FColor = value;
  Changed(wcColor);
  if (auto* windowed = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < windowed->ControlCount(); ++i) windowed->Controls(i)->ParentColorChanged();
}

// Turning ParentColor off keeps the current colour; turning it on copies the parent's colour at
// once.
void TControl::SetParentColor(bool value) {
  FParentColor = value;
  if (value) ParentColorChanged();
}

// Returns when the control does not follow its parent, has no parent, or already has the same
// colour, so no redundant wcColor is sent.
void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent || FParent->FColor == FColor) return;
  FColor = FParent->FColor;
  Changed(wcColor);
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent || FParent->FFont == FFont) return;
  // Taking the parent's font is no change of the control's own font.
  FFont.OnChange = nullptr;
  FFont.Assign(FParent->FFont);
  // Reinstalls the same hook as the constructor, so the control's own font edits mark it as
  // unlinked again.
  FFont.OnChange = [this] { FontChanged(); };
  Changed(wcFont);
}

void TControl::FontChanged() {
  FParentFont = false;
  Changed(wcFont);
}

void TControl::SetHint(const String& value) {
  FHint = value;
  Changed(wcHint);
}

// An explicit value unlinks the control from the parent. ApplyShowHint then passes the value on to
// children that still follow.
void TControl::SetShowHint(bool value) {
  FParentShowHint = false;
  ApplyShowHint(value);
}

// Turning ParentShowHint off keeps the current value; with no parent, turning it on changes
// nothing until InsertControl applies the parent's value.
void TControl::SetParentShowHint(bool value) {
  FParentShowHint = value;
  if (value && FParent) ApplyShowHint(FParent->FShowHint);
}

// Always sends wcHint, even when the value is unchanged.
void TControl::ApplyShowHint(bool value) {
  FShowHint = value;
  Changed(wcHint);
  // Children that follow their parent follow it down the tree.
  if (auto* windowed = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < windowed->ControlCount(); ++i)
      if (TControl* child = windowed->Controls(i); child->FParentShowHint) child->ApplyShowHint(value);
}

void TControl::SetCursor(TCursor value) {
  FCursor = value;
  Changed(wcCursor);
}

// FreeNotification lets Notification clear FPopupMenu when the menu is removed.
void TControl::SetPopupMenu(TPopupMenu* value) {
  FPopupMenu = value;
  if (value) value->FreeNotification(this);
  Changed(wcMenu);
}

// Copies the control's font on every call, so text is measured in the current font.
TCanvas& TControl::Canvas() {
  FCanvas.Font() = FFont;
  return FCanvas;
}

void TControl::Repaint() { Changed(wcRepaint); }
void TControl::Invalidate() { Changed(wcRepaint); }

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::WSDblClick() {
  if (OnDblClick) OnDblClick(this);
}

// Without a window, a change lives only in the fields.
void TControl::Changed(TWSChange change) {
  // Windows belong to the user-interface thread; code on a worker reaches
  // them through TThread::Synchronize.
  assert(!FHandle || IsMainThread());
  if (FHandle) WidgetSet().Changed(*this, change);
}

void TControl::RowsChanged(TWSRowChange change, int first, int count) {
  assert(!FHandle || IsMainThread());
  // A count of zero or less sends nothing to the widget set.
  if (FHandle && count > 0) WidgetSet().RowsChanged(*this, change, first, count);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
  TComponent::Notification(component, operation);
}

// A window is made only while the widget set is active, and only under a parent that already has a
// window. A control with no parent gets one only if it is a form.
void TControl::CreateHandles() {
  if (FHandle || !WidgetSet().Active()) return;
  if (FParent && !FParent->FHandle) return;
  if (!FParent && !dynamic_cast<TCustomForm*>(this)) return;
  WidgetSet().CreateHandle(*this);
}

void TControl::DestroyHandles() {
  if (FHandle) WidgetSet().DestroyHandle(*this);
  // FHandle is cleared after the widget set is told, so a second call does nothing.
  FHandle = nullptr;
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  Destroying();
  // Calls the TWinControl version here, so the children's windows are destroyed before this one.
  DestroyHandles();
  // Children owned elsewhere outlive their parent without one.
  for (TControl* child : FControls) child->FParent = nullptr;
  FControls.clear();
  FTabList.clear();
}

TControl* TWinControl::Controls(int index) const {
  assert(index >= 0 && index < ControlCount());
  return FControls[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  assert(control && !control->FParent);
  FControls.push_back(control);
  control->FParent = this;
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    FTabList.push_back(windowed);
    // While a resource is loading, a stored TabOrder of 0 or more is kept for FixupTabList.
    // Otherwise the control takes the last place; for example, the third windowed child gets 2.
    if (!windowed->ComponentState().Contains(csLoading) || windowed->FTabOrder < 0)
      windowed->FTabOrder = static_cast<int>(FTabList.size()) - 1;
  }
  // The new child takes on the parent's font, colour and ShowHint only where its Parent... flags
  // are still set.
  control->ParentFontChanged();
  control->ParentColorChanged();
  if (control->FParentShowHint) control->ApplyShowHint(FShowHint);
  // Child windows are made only when this control already has one; otherwise CreateHandles makes
  // them later.
  if (FHandle) {
    control->CreateHandles();
    Changed(wcTabOrder);
  }
  if (control->FAlign != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  // A control that is not a child is ignored.
  if (it == FControls.end()) return;
  control->DestroyHandles();
  FControls.erase(it);
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
  control->FParent = nullptr;
  // Called after FParent is cleared; GetParentForm runs on this former parent, so the form is
  // still found.
  if (TCustomForm* form = GetParentForm()) form->ControlRemoved(control);
  if (control->FAlign != alNone) AlignControls();
}

// Returns the live place in the parent's tab list rather than FTabOrder, so while loading it
// reports the insertion order until FixupTabList sorts the list.
int TWinControl::TabOrder() const {
  if (!FParent) return -1;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (ComponentState().Contains(csLoading) || !FParent) {
    FTabOrder = value;
    return;
  }
  auto& list = FParent->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // With the list [A,B,C], C.SetTabOrder(0) removes C to give [A,B], inserts it at 0 to give
  // [C,A,B], and then renumbers all three as 0, 1, 2. Negative values become 0.
  int position = std::clamp(value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + position, this);
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->FTabOrder = static_cast<int>(i);
  FParent->Changed(wcTabOrder);
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  if (FParent) FParent->Changed(wcTabOrder);
}

// Returns a copy, so callers cannot reorder the list.
std::vector<TWinControl*> TWinControl::TabList() const { return FTabList; }

void TWinControl::FixupTabList() {
  // The stable sort keeps insertion order among equal stored values. Stored values 2, 0, 0 for A,
  // B, C give B, C, A, renumbered 0, 1, 2.
  std::stable_sort(FTabList.begin(), FTabList.end(),
                   [](TWinControl* a, TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  for (std::size_t i = 0; i < FTabList.size(); ++i) FTabList[i]->FTabOrder = static_cast<int>(i);
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

// A child asks its form to make it the ActiveControl; a form with a window asks the widget set
// directly. A control that is not on a form does nothing.
void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm()) {
    if (form != this)
      form->SetActiveControl(this);
    else if (FHandle)
      WidgetSet().SetFocus(*this);
  }
}

bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm();
  // Compares with the form's ActiveControl, not with the toolkit's focus.
  return form && form->ActiveControl() == this;
}

void TWinControl::WSFocused() {
  TCustomForm* form = GetParentForm();
  if (form && form != this) form->FocusChanged(this);
}

bool TWinControl::WSKeyDown(Word key, TShiftState shift) {
  if (OnKeyDown) {
    OnKeyDown(this, key, shift);
    // A handler that sets the key to 0 has used it. Otherwise the form's DialogKey gets the key,
    // possibly changed by the handler, unless this control is the form itself.
    if (key == 0) return true;
  }
  TCustomForm* form = GetParentForm();
  return form && form != this && form->DialogKey(key, shift);
}

void TWinControl::WSKeyPress(char key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::ParentFontChanged() {
  TControl::ParentFontChanged();
  // Each windowed child passes the change on to its own children, so it reaches the whole subtree.
  for (TControl* child : FControls) child->ParentFontChanged();
}

void TWinControl::ParentColorChanged() {
  TControl::ParentColorChanged();
  for (TControl* child : FControls) child->ParentColorChanged();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Stored tab orders are settled first; then the layout runs, which AlignControls skips while
  // csLoading is set.
  FixupTabList();
  AlignControls();
}

void TWinControl::AlignControls() {
  if (FAligning || ComponentState().Contains(csLoading)) return;
  FAligning = true;
  TRect rect = ClientRect();
  AdjustClientRect(rect);
  // The controls with one alignment, sorted as AlignControls lays them out.
  auto placed = [&](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == align && c->FVisible) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        case alTop: return a->FTop < b->FTop;
        // Controls are sorted by lowest bottom edge first, so the lowest-placed control takes the
        // bottom of the remaining area.
        case alBottom: return a->FTop + a->FHeight > b->FTop + b->FHeight;
        case alLeft: return a->FLeft < b->FLeft;
        case alRight: return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
        default: return false;
      }
    });
    return list;
  };
  // In a 300x200 client area, a top child 30 high fills (0,0)-(300,30); a bottom child 20 high
  // sits at y 180; a left child 50 wide gets (0,30) with height 150; and an alClient child gets
  // the rest, (50,30) at 250x150.
  for (TControl* c : placed(alTop)) {
    c->SetBounds(rect.Left, rect.Top, rect.Width(), c->FHeight);
    rect.Top += c->FHeight;
  }
  for (TControl* c : placed(alBottom)) {
    c->SetBounds(rect.Left, rect.Bottom - c->FHeight, rect.Width(), c->FHeight);
    rect.Bottom -= c->FHeight;
  }
  for (TControl* c : placed(alLeft)) {
    // Height is kept at 0 or more when the top and bottom stacks overrun the client height.
    c->SetBounds(rect.Left, rect.Top, c->FWidth, std::max(rect.Height(), 0));
    rect.Left += c->FWidth;
  }
  for (TControl* c : placed(alRight)) {
    c->SetBounds(rect.Right - c->FWidth, rect.Top, c->FWidth, std::max(rect.Height(), 0));
    rect.Right -= c->FWidth;
  }
  for (TControl* c : placed(alClient))
    c->SetBounds(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  FAligning = false;
}

void TWinControl::HandleNeeded() {
  // Allocated once; later calls keep the same handle.
  if (!FWindow) FWindow = AllocateWindowHandle();
}

void TWinControl::CreateHandles() {
  if (HandleAllocated()) return;
  TControl::CreateHandles();
  // When the base version refused, for example because the parent has no window yet, no child
  // window is attempted.
  if (!HandleAllocated()) return;
  for (TControl* child : FControls) child->CreateHandles();
  // Sent after the children's windows exist, so the widget set can build the tab chain from them.
  Changed(wcTabOrder);
}

void TWinControl::DestroyHandles() {
  for (TControl* child : FControls) child->DestroyHandles();
  TControl::DestroyHandles();
}

// ---------------------------------------------------------------------------
// Published properties

const TIdentMap& ModalResultIdents() {
  // Built once, as a function-local static.
  static const TIdentMap idents = {{"mrNone", mrNone},   {"mrOk", mrOk},       {"mrCancel", mrCancel},
                                   {"mrAbort", mrAbort}, {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},
                                   {"mrYes", mrYes},     {"mrNo", mrNo},       {"mrAll", mrAll}};
  return idents;
}

void RegisterControlClasses() {
  // Makes repeated calls no-ops.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterEnumIdents<TAlign>({{"alNone", alNone},
                              {"alTop", alTop},
                              {"alBottom", alBottom},
                              {"alLeft", alLeft},
                              {"alRight", alRight},
                              {"alClient", alClient}});
  auto control = PublishedProperties<TControl, TComponent>();
  // The declared defaults match the field initialisers: 0, alNone, true and crDefault.
  control.Prop("Left", &TControl::Left, &TControl::SetLeft).Default(0)
      .Prop("Top", &TControl::Top, &TControl::SetTop).Default(0)
      .Prop("Width", &TControl::Width, &TControl::SetWidth)
      .Prop("Height", &TControl::Height, &TControl::SetHeight)
      .Prop("Align", &TControl::Align, &TControl::SetAlign).Default(alNone)
      .Prop("Visible", &TControl::Visible, &TControl::SetVisible).Default(true)
      .Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true)
      .Prop("Color", &TControl::Color, &TControl::SetColor).Idents(ColorIdents())
      .Prop("ParentColor", &TControl::ParentColor, &TControl::SetParentColor)
      .Prop("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true)
      .Prop("Hint", &TControl::Hint, &TControl::SetHint)
      .Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
      .Prop("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true)
      .Prop("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault).Idents(CursorIdents())
      .Prop("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu)
      .Prop("OnClick", &TControl::OnClick)
      .Prop("OnDblClick", &TControl::OnDblClick);
  PublishFont(control);
  // TGraphicControl and TCustomControl add no properties of their own and take the chains of their
  // bases.
  PublishedProperties<TGraphicControl, TControl>();
  PublishedProperties<TWinControl, TControl>()
      .Prop("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1)
      .Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
      .Prop("OnEnter", &TWinControl::OnEnter)
      .Prop("OnExit", &TWinControl::OnExit)
      .Prop("OnKeyDown", &TWinControl::OnKeyDown)
      .Prop("OnKeyPress", &TWinControl::OnKeyPress);
  PublishedProperties<TCustomControl, TWinControl>();
}
