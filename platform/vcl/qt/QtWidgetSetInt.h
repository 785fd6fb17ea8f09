// Internals of the Qt widget set, shared by its units: the window of a
// control (TWSHandle), the adapter a control family's windows are made and
// updated through, and the conversions and guards every adapter uses.
//
// The widget set (QtWidgetSet.cpp) is a dispatcher: it picks a control's
// adapter once, when the control's window is made, keeps it in the handle,
// and hands each change to it. Each family of controls has a unit of its
// own beside it: forms and window states (QtForms.cpp), the standard
// controls and lists (QtStdCtrls.cpp), grids (QtGrids.cpp), the splitter and
// panels (QtExtCtrls.cpp), menus and tool bars (QtMenus.cpp), dialogs and
// printing (QtDialogs.cpp). A library of controls built on this one (the
// dataset framework's data-aware grid) registers its own family.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "../Forms.h"
#include "../WidgetSet.h"

class QMenuBar;
class QMenu;
class QKeyEvent;
class QFont;
class QColor;
class QObject;

class TQtAdapter;
class TMenuItem;

// The window of a control.
struct TWSHandle {
  TControl* Control = nullptr;
  TQtAdapter* Adapter = nullptr;  // the control family's adapter, never null
  QPointer<QWidget> Widget;
  QPointer<QWidget> Client;  // where child controls go (a form's client area)
  QPointer<QMenuBar> MenuBar;
  bool Applying = false;  // the widget is being updated from the control
  // Frame pacing of a control the program repaints at once after each
  // change (a counter moved in a loop): when it was last painted at once,
  // and whether a text set since then waits for the next frame.
  std::chrono::steady_clock::time_point LastRepaint{};
  bool TextPending = false;
};

// The shortest time between two paints that a repaint asks for at once;
// a repaint within it is left to the event loop.
inline constexpr std::chrono::milliseconds RepaintFrame{16};

// Whether the control was painted at once less than a frame ago.
inline bool WithinRepaintFrame(const TWSHandle& h) {
  return std::chrono::steady_clock::now() - h.LastRepaint < RepaintFrame;
}

// How the windows of one kind of control are made and fed from the
// control's state. Each Apply step reads the control's state through its
// getters; the widget set sets `Applying` around them so that the widget's
// own signals are not taken for the user's actions.
class TQtAdapter {
 public:
  virtual ~TQtAdapter() = default;
  // The control's widget inside `parent` (null for a top-level window).
  virtual QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle);
  virtual void ApplyBounds(TControl& control, TWSHandle& h);
  virtual void ApplyVisible(TControl& control, TWSHandle& h);
  virtual void ApplyText(TControl&, TWSHandle&) {}
  virtual void ApplyColor(TControl& control, TWSHandle& h);
  virtual void ApplyCursor(TControl& control, TWSHandle& h);
  virtual void ApplyStyle(TControl&, TWSHandle&) {}
  virtual void ApplyContents(TControl&, TWSHandle&) {}
  virtual void ApplySelection(TControl&, TWSHandle&) {}
  virtual void ApplyMenu(TControl&, TWSHandle&) {}
  virtual void Repaint(TControl& control, TWSHandle& h);
  // Rows of a list control changed; false when this adapter keeps no rows,
  // and the widget set shows the change as new contents or selection.
  virtual bool RowsChanged(TControl&, TWSHandle&, TWSRowChange, int /*first*/, int /*count*/) { return false; }
};

namespace qt_internal {

// The adapters of each family: the one for `control`, or null when the
// control is not of the family.
TQtAdapter* FormAdapterFor(TControl& control);
TQtAdapter* StdCtrlsAdapterFor(TControl& control);
TQtAdapter* GridAdapterFor(TControl& control);
TQtAdapter* ExtCtrlsAdapterFor(TControl& control);
TQtAdapter* ToolBarAdapterFor(TControl& control);
// A plain widget for any other control.
TQtAdapter& PlainAdapter();

// A family of controls a library above this one brings (the data-aware
// controls): asked before the families above, in the order registered.
// Called at static initialisation.
using TAdapterFamily = TQtAdapter* (*)(TControl& control);
void RegisterAdapterFamily(TAdapterFamily family);

// Lets the widget set watch `widget` as part of `control`'s window (focus,
// keys, clicks, pop-up menus), for a control whose window is made of several
// widgets.
void WatchControlEvents(QWidget* widget, TControl& control);

inline QString Q(const String& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
String S(const QString& text);

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
Qt::CursorShape ToQCursor(TCursor cursor);

// Runs a step of control code from a Qt callback; an exception goes to the
// application's handler.
template <class F>
void Guard(TObject* sender, F step) {
  try {
    step();
  } catch (...) {
    Application->HandleException(sender);
  }
}

inline bool Dying(const TControl* control) {
  return !control || control->ComponentState().Contains(csDestroying);
}

inline TWSHandle* HandleOf(const TControl* control) { return control ? control->WSHandle() : nullptr; }
// Where the windows of `control`'s children go.
QWidget* ClientOf(const TControl* control);

// Sets the widget's colours from the control's: the window colour, and with
// `base` the colour of an editing area; with `fills` the widget paints its
// background.
void SetColors(QWidget* widget, TControl& control, bool base, bool fills);

// Our text positions count characters with CR LF line breaks; Qt's plain
// text has one '\n' per break and counts UTF-16 units.
int OurPosition(const QString& qtText, int qtPosition);
int QtPosition(const QString& qtText, int ourPosition);
QString ExpandTabs(const QString& text);

// The virtual key of a Qt key; 0 for a key without one.
Word ToVirtualKey(int key);

// Enter and Escape go to the control's key handling (dialog keys); true
// when the control used the key.
bool HandleKey(TControl* control, QKeyEvent* key);

// The menus: `item`'s children into `target`, and a form's menu bar.
void FillMenu(QMenu* target, TMenuItem* item);
void ApplyMenuBar(TCustomForm& form, TWSHandle& h);

// The menus: a pop-up menu shown at a screen position until it closes.
void PopupMenuAt(TPopupMenu& menu, int x, int y);

// Dialogs and printing.
bool ExecuteQtDialog(TCommonDialog& dialog);
int ShowQtMessageBox(const TMessageBoxRequest& box);
std::unique_ptr<TPrintJob> StartQtPrintJob(const TPrintJobSettings& settings);
std::vector<String> QtPrinterNames();
// Keeps Qt's own dialogs from keeping settings in the user's configuration.
void KeepQtSettingsOut();
// The message box behind MessageBoxA once the windowing system runs.
void InstallQtMessageBoxSeam();

}  // namespace qt_internal
