// Menus: the menu bar of a form (TMainMenu), pop-up menus (TPopupMenu) and
// their items. A caption's "&" marks the accelerator letter ("&&" is an
// ampersand); the caption "-" is a separator line. An item with items of its
// own opens a submenu; one without fires OnClick. Every change reaches the
// window through the widget set. Relies on Component.h and Controls.h.
#pragma once

#include <vector>

#include "Component.h"
#include "Controls.h"

class TMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& value);
  bool IsLine() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& value) { FHint = value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  TMenuItem* Parent() const { return FParent; }
  // The menu the item belongs to, or null.
  TMenu* GetParentMenu() const;

  // Fires OnClick (the user chose the item).
  virtual void Click();
  TNotifyEvent OnClick;

  // A form resource nests items in items and in menus.
  void SetParentComponent(TComponent* parent) override;

 private:
  friend class TMenu;
  void Changed();
  String FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  String FHint;
  int FImageIndex = -1;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item only
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  // The root item, whose items are the menu's entries.
  TMenuItem* Items() const { return FItems; }
  // Toolkit side: the widget set's menu, and where the menu is shown.
  TWSHandle* WSHandle() const { return FHandle; }
  void SetWSHandle(TWSHandle* handle) { FHandle = handle; }
  // Some item changed; the window follows.
  void MenuChanged();
  // The form whose menu bar this is, or null.
  virtual TCustomForm* Form() const { return nullptr; }

 private:
  TMenuItem* FItems;
  TWSHandle* FHandle = nullptr;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
  TCustomForm* Form() const override;
};

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  // Shows the menu at the screen point and returns once it closes (a test's
  // TDialogRecorder gets it instead); without windows it does nothing.
  virtual void Popup(int x, int y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* value) { FPopupComponent = value; }
  TNotifyEvent OnPopup;

 private:
  TComponent* FPopupComponent = nullptr;
};

// Removes the accelerator marks of a caption: "&&" becomes "&", a single "&"
// is dropped.
String StripHotkey(const String& caption);
