// Menu items, menus and their published properties.
#include "Menus.h"

#include <algorithm>

#include "DialogSeam.h"
#include "Forms.h"

// A doubled mark keeps one ampersand and a single mark is skipped, including a trailing one. For
// example, "Save &As && Exit" becomes "Save As & Exit".
String StripHotkey(const String& caption) {
  String shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += caption[i];
  }
  return shown;
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted, because their owners delete them. Clearing each child's
// FParent keeps a child destroyed later from calling Remove on this freed item.
TMenuItem::~TMenuItem() {
  Destroying();
  for (TMenuItem* item : FItems) item->FParent = nullptr;
  FItems.clear();
  if (FParent) FParent->Remove(this);
}

// The walk climbs FParent links to the topmost item. Only a menu's root item has FMenu set, so an
// item outside any menu yields null.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

// Items that are not in a menu change silently. In a menu, every setter below ends up in
// TMenu::MenuChanged.
void TMenuItem::Changed() {
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged();
}

void TMenuItem::SetCaption(const String& value) {
  FCaption = value;
  Changed();
}

void TMenuItem::SetChecked(bool value) {
  FChecked = value;
  Changed();
}

void TMenuItem::SetEnabled(bool value) {
  FEnabled = value;
  Changed();
}

void TMenuItem::SetVisible(bool value) {
  FVisible = value;
  Changed();
}

void TMenuItem::SetImageIndex(int value) {
  FImageIndex = value;
  Changed();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// A null item, or the item itself, is ignored. A child of another parent is moved, not shared.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  // The item leaves its old parent first, which may be this item. Count() then shrinks before the
  // clamp, so the index is measured against the list without the item.
  if (item->FParent) item->FParent->Remove(item);
  // Any index is accepted: with 2 children, -1 inserts first and 9 inserts last.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  Changed();
}

// Removing an item that is not a direct child does nothing.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
  // No notification is sent while this item is itself being destroyed.
  if (!ComponentState().Contains(csDestroying)) Changed();
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

// While a form resource is read, a parent that is neither an item nor a menu leaves the item
// detached.
void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(this);
  else if (auto* menu = dynamic_cast<TMenu*>(parent))
    menu->Items()->Add(this);
}

// ---------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) {
  // The root item has no owner; the menu deletes it in its destructor.
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  Destroying();
  // Items owned by the form outlive the menu without a parent.
  FItems->FMenu = nullptr;
  // Deleting the root detaches the top-level entries. Because FMenu was cleared first, nothing
  // reaches the widget set.
  delete FItems;
}

// Changes during destruction are dropped, so the widget set never sees a half-destroyed menu.
void TMenu::MenuChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  WidgetSet().MenuChanged(*this);
}

// This is a linear scan of the screen's forms. A menu bar that no form uses yields null.
TCustomForm* TMainMenu::Form() const {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->Menu() == this) return Screen->Forms(i);
  return nullptr;
}

// OnPopup fires before the menu shows in both paths, so a handler can still adjust the items.
void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  // With a recorder present, the request records the position and is answered with 0, and the
  // widget set is never called.
  if (TDialogRecorder* recorder = CurrentDialogRecorder()) {
    TDialogRequest request;
    request.Kind = dkPopupMenu;
    request.Menu = this;
    request.ClassName = ClassName();
    request.X = x;
    request.Y = y;
    recorder->Answer(request, 0);
    return;
  }
  WidgetSet().Popup(*this, x, y);
}

namespace {
// TMenu gets an entry without a name, so it cannot be created by name. The two menu kinds can be.
// The Checked, Enabled, Visible and ImageIndex defaults match the field initialisers.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterClass<TMenuItem, TComponent>("TMenuItem")
      .Prop("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
      .Prop("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false)
      .Prop("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true)
      .Prop("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true)
      .Prop("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
      .Prop("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1)
      .Prop("OnClick", &TMenuItem::OnClick);
  PublishedProperties<TMenu, TComponent>();
  RegisterClass<TMainMenu, TMenu>("TMainMenu");
  RegisterClass<TPopupMenu, TMenu>("TPopupMenu").Prop("OnPopup", &TPopupMenu::OnPopup);
  return true;
}();
}  // namespace
