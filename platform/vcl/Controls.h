// Controls: the visible components of a form, with the platform's names and
// pixel geometry. TControl holds position, size, alignment, visibility,
// caption, colour, font, hint, cursor and pop-up menu; TWinControl adds child
// controls, the tab order and the input focus, and lays out its aligned
// children itself (alTop, alBottom, alLeft, alRight, then alClient in what is
// left), so geometry is the same with or without windows.
//
// A control's window exists from the moment its form's window is created
// (TCustomForm::Show) and every change is handed on to it through the widget
// set (WidgetSet.h); controls hold no toolkit code. The toolkit reports user
// actions through the WS... entry points. Relies on Component.h, Published.h,
// Graphics.h and WidgetSet.h.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Component.h"
#include "Graphics.h"
#include "Published.h"
#include "WidgetSet.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;
struct TWSHandle;  // the widget set's window of a control

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The border of a form; an edit or a panel takes bsNone or bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

const TIdentMap& ModalResultIdents();

// Virtual key codes the controls act on.
constexpr Word VK_BACK = 0x08;
constexpr Word VK_TAB = 0x09;
constexpr Word VK_RETURN = 0x0D;
constexpr Word VK_ESCAPE = 0x1B;
constexpr Word VK_SPACE = 0x20;
constexpr Word VK_PRIOR = 0x21;  // page up
constexpr Word VK_NEXT = 0x22;   // page down
constexpr Word VK_END = 0x23;
constexpr Word VK_HOME = 0x24;
constexpr Word VK_LEFT = 0x25;
constexpr Word VK_UP = 0x26;
constexpr Word VK_RIGHT = 0x27;
constexpr Word VK_DOWN = 0x28;
constexpr Word VK_INSERT = 0x2D;
constexpr Word VK_DELETE = 0x2E;
constexpr Word VK_F2 = 0x71;

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateFlag>;

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// A window message, as handlers of sent messages see it.
struct TMessage {
  unsigned Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  // A form resource nests a control in its parent.
  void SetParentComponent(TComponent* parent) override;
  // The form the control sits on (itself for a form), or null.
  TCustomForm* GetParentForm() const;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Moves and sizes the control (sizes below 0 become 0); the parent then
  // lays out its aligned controls again.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }
  virtual void SetClientWidth(int value) { SetWidth(value); }
  virtual void SetClientHeight(int value) { SetHeight(value); }
  TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
  // The point of this control's client area in screen co-ordinates.
  TPoint ClientToScreen(TPoint point) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so are all its parents.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);

  // The caption of a label, button or form; the text of an edit.
  const String& Caption() const { return FText; }
  void SetCaption(const String& value) { SetText(value); }
  const String& Text() const { return FText; }
  virtual void SetText(const String& value);

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);

  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  const String& Hint() const { return FHint; }
  void SetHint(const String& value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);

  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);

  // Measures text in the control's font.
  TCanvas& Canvas();

  // Paints the control again at once / when the windowing system next paints.
  void Repaint();
  void Refresh() { Repaint(); }
  void Invalidate();

  // Fires OnClick; the toolkit calls it when the user clicks.
  virtual void Click();
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  // --- toolkit side -------------------------------------------------------
  TWSHandle* WSHandle() const { return FHandle; }
  void SetWSHandle(TWSHandle* handle) { FHandle = handle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Creates the windows of this control (and its children) once its parent's
  // window exists; destroys them, children first.
  virtual void CreateHandles();
  virtual void DestroyHandles();
  virtual void WSDblClick();

 protected:
  void Changed(TWSChange change);
  void RowsChanged(TWSRowChange change, int first, int count);
  void Notification(TComponent* component, TOperation operation) override;
  // The parent's font or colour changed: controls that follow it follow.
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  // The control's font changed.
  virtual void FontChanged();
  void ApplyShowHint(bool value);
  // Whether an alClient control grows into this control's place; splitters
  // and aligned panels are laid out by the parent.
  friend class TWinControl;

  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  String FText;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TCanvas FCanvas;
  TWSHandle* FHandle = nullptr;
};

// A control without a window of its own on the platform (label, bevel,
// image); on this platform it has one all the same.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  // The position among the parent's tab stops, from 0. Setting it moves the
  // control there and renumbers the others; values above the last position
  // move it last. While a form resource is read the values are kept and the
  // order is settled once the form is loaded.
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);
  // The parent's windowed children in tab order.
  std::vector<TWinControl*> TabList() const;

  // Visible, enabled and on a visible, enabled parent chain.
  virtual bool CanFocus() const;
  // Gives this control the input focus (it becomes its form's ActiveControl).
  void SetFocus();
  bool Focused() const;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;

  // Lays out the aligned children: alTop from the top down in the order of
  // their tops, alBottom from the bottom up in the order of their bottoms,
  // then alLeft, alRight, and alClient in the rest.
  void AlignControls();
  // The part of the client area aligned children share (a panel keeps its
  // bevels out of it).
  virtual void AdjustClientRect(TRect& rect) const {}
  void Loaded() override;

  void CreateHandles() override;
  void DestroyHandles() override;

  // The control's window handle, unique among the windows of all processes
  // of the machine; null until HandleNeeded gives it one (a form gets its
  // own when it is first shown). Senders of window messages name it.
  HWND Handle() const { return FWindow; }
  // Gives the control its handle; does nothing when it has one already.
  virtual void HandleNeeded();

  // --- toolkit side -------------------------------------------------------
  // The user gave this control the focus.
  virtual void WSFocused();
  // A key the control's window did not take; true when it was used.
  virtual bool WSKeyDown(Word key, TShiftState shift);
  virtual void WSKeyPress(char key);

  // Called by the form when the focus enters or leaves this control.
  virtual void DoEnter();
  virtual void DoExit();

  // Whether a click gives this control the focus. A control that only
  // commands another (the buttons of a data navigator) leaves the focus
  // where it is, so that the control it commands keeps its editing.
  virtual bool TakesFocusOnClick() const { return true; }
  // Whether Enter on this control is its own (a multi-line text, a button).
  virtual bool WantsReturn() const { return false; }
  // Whether the control takes Enter or Escape as its own click: a default or
  // cancel button, or (focused) a focused button.
  virtual bool AnswersDialogKey(Word key, bool focused) const { return false; }

 protected:
  void ParentFontChanged() override;
  void ParentColorChanged() override;
  void FixupTabList();
  bool FTabStop = false;
  HWND FWindow = nullptr;

 private:
  friend class TControl;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int FTabOrder = -1;  // while loading: the stored value
  bool FAligning = false;
};

// A windowed control that paints itself (panels, grids).
class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

// Registers the published properties of TControl and TWinControl on a class
// builder chain; used by the control units for their base classes.
void RegisterControlClasses();
