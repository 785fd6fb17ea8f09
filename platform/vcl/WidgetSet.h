// The one seam between the controls and a windowing toolkit, as a widget-set
// interface: controls keep their whole state themselves and tell the widget
// set what changed; the widget set creates a window for a control when its
// form is shown, reads the control's state through its public getters, and
// reports what the user does by calling the controls' toolkit entry points
// (the methods whose names begin with WS).
//
// Without a windowing system (no toolkit application object) every call is
// accepted and does nothing, so components and their tests run without
// windows: a form then "shows" as state only. The Qt widget set (qt/) is the
// one of this build. Relies on rtl and Graphics.h; declares no toolkit type.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Graphics.h"
#include "MessageBoxSeam.h"

class TControl;
class TWinControl;
class TCustomForm;
class TMenu;
class TPopupMenu;
class TCommonDialog;

// What of a control's state changed.
enum TWSChange {
  wcBounds,     // Left, Top, Width, Height (and a form's client size)
  wcVisible,
  wcEnabled,
  wcText,       // caption or text
  wcColor,
  wcFont,
  wcHint,       // Hint, ShowHint
  wcCursor,
  wcTabOrder,   // TabOrder or TabStop of a child of this parent
  wcContents,   // items, lines, cells, images of the control
  wcSelection,  // item index, selected items, text selection, check state
  wcStyle,      // class-specific settings (border, read-only, options, ...)
  wcMenu,       // a form's menu or a control's pop-up menu
  wcRepaint,
};

// What happened to some rows of a list control, told row by row so that a
// long list is not rebuilt for one line.
enum TWSRowChange {
  rcInserted,   // rows [first, first + count) are new; those after moved down
  rcDeleted,    // rows [first, first + count) are gone; those after moved up
  rcSelection,  // the selection of rows [first, first + count) changed, and
                // perhaps the current row
};

// A plain-text print job: lines printed top to bottom, a new page when one
// is full. Raises EInOutError when the printer or file fails.
class TPrintJob {
 public:
  virtual ~TPrintJob() = default;
  virtual void WriteLine(const String& line) = 0;
  virtual void NewPage() = 0;
  virtual int PageNumber() const = 0;
  // Ends the job; the document is complete once this returns.
  virtual void Finish() = 0;
};

struct TPrintJobSettings {
  String Title;
  String PrinterName;  // empty: the default printer
  String OutputFile;   // a PDF file; used when no printer exists or when set
  TFont Font;
};

class TWidgetSet {
 public:
  virtual ~TWidgetSet() = default;

  // Whether windows can be created (a toolkit application exists).
  virtual bool Active() const = 0;

  // Creates the window of `control` inside its parent's window (a form:
  // a top-level window) and hands it the control's whole state. Called only
  // when the parent's window exists.
  virtual void CreateHandle(TControl& control) = 0;
  // Destroys the control's window; its children's windows are destroyed
  // first by the control layer.
  virtual void DestroyHandle(TControl& control) = 0;
  virtual void Changed(TControl& control, TWSChange change) = 0;
  // Called after the control's items already show the change.
  virtual void RowsChanged(TControl& control, TWSRowChange change, int first, int count) = 0;
  virtual void SetFocus(TWinControl& control) = 0;
  // Delivers a key press to the control's window as the keyboard would;
  // without windows, straight to the control's key handling.
  virtual void SendKey(TWinControl& control, Word key, bool shift) = 0;
  // Raises and activates a shown top-level window.
  virtual void BringToFront(TCustomForm& form) = 0;

  // Runs the events of the windowing system until `done` gives true; each
  // change that may make it true calls WakeUp. `done` is tested after every
  // event and every Synchronize step.
  virtual void RunUntil(const std::function<bool()>& done) = 0;
  virtual void WakeUp() = 0;
  // Runs the events waiting now and returns.
  virtual void ProcessMessages() = 0;

  virtual int TextWidth(const TFont& font, const String& text) = 0;
  // Bounds of TextWidth(font, text) found without laying the text out, for
  // choosing, among many texts, the few worth measuring: the toolkit's
  // shaping (kerning) is taken to move a run of text by less than a small
  // part of the font's height. By default the measure itself.
  virtual TTextWidthRange TextWidthRange(const TFont& font, const String& text) {
    const int width = TextWidth(font, text);
    return {width, width};
  }
  virtual int TextHeight(const TFont& font, const String& text) = 0;

  virtual void SetScreenCursor(TCursor cursor) = 0;
  // The primary screen's size in pixels.
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual String ClipboardText() = 0;
  virtual void SetClipboardText(const String& text) = 0;

  virtual void MenuChanged(TMenu& menu) = 0;
  virtual void Popup(TPopupMenu& menu, int x, int y) = 0;

  // Shows an open, save or print dialog modally; true when confirmed, with
  // the dialog's state (file name, filter index) updated.
  virtual bool ExecuteDialog(TCommonDialog& dialog) = 0;
  virtual int ShowMessageBox(const TMessageBoxRequest& box) = 0;
  virtual void Beep(UINT type) = 0;
  virtual std::unique_ptr<TPrintJob> StartPrintJob(const TPrintJobSettings& settings) = 0;
  // The names of the printers the system offers; empty when there is none.
  virtual std::vector<String> PrinterNames() = 0;
};

// The widget set in use: the Qt one once a Qt application exists, else the
// inactive one.
TWidgetSet& WidgetSet();

// Starts the windowing system: creates the toolkit's application object when
// none exists, and installs its message box behind MessageBoxA.
void StartWidgetSet();
