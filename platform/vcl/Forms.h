// The application object, forms and the screen.
//
// TApplication: the program's title, its handler of exceptions that reach
// the message loop, Initialize (the windowing system, the real message box
// and the user-interface thread's Synchronize queue), CreateForm, Run (the
// message loop until the main form closes or Terminate is called) and
// ProcessMessages. Application is created before main and freed after it;
// components created with it as owner are freed with it at the latest.
// An exception is shown through MessageBoxA (WinApi.h), so a test answers it
// with a TMessageBoxRecorder.
//
// TCustomForm: a top-level window built from its form resource (a form class
// calls ReadFormResource at the end of its constructor), with its border,
// position, window state, stay-on-top style, client size, active control and
// tab order, default and cancel buttons (Enter and Escape), Show, ShowModal
// with ModalResult and Close. Its window class name is its class name; a
// window observer (SetTopLevelWindowObserver) hears when a form's window is
// created, shown, re-captioned and destroyed, and hands sent messages to the
// form's WndProc. ShowModal from a worker thread runs on the user-interface
// thread through Synchronize. Relies on Controls.h and the win layer.
#pragma once

#include <functional>
#include <vector>

#include "Controls.h"
#include "WinApi.h"

// A handler of exceptions that reach the application: the sender and the
// exception.
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

class TCustomForm;
class TMainMenu;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // Starts the windowing system (unless one runs already), makes the calling
  // thread the user-interface thread, wakes the event loop for every
  // Synchronize step and installs the windowing system's message box.
  void Initialize();

  // Creates a form of class T with the application as owner and stores it
  // in `reference`; the first form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!FMainForm) FMainForm = reference;
  }
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* form) { FMainForm = form; }

  // Shows the main form and runs the message loop until it closes or
  // Terminate is called. Exceptions from event handlers reach
  // HandleException and the loop goes on.
  void Run();
  // Ends Run at its next turn.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The caption of the application's boxes; the program file's name without
  // its extension while none is set.
  String Title() const;
  void SetTitle(const String& value) { FTitle = value; }

  // Replaces the box of HandleException when assigned.
  TExceptionEvent OnException;

  // Handles the exception being caught; call it inside a catch block. EAbort
  // is swallowed without a word; any other exception goes to OnException when
  // assigned, else to ShowException. Other C++ exceptions are handled as an
  // Exception with their what() text. Outside a catch block it does nothing.
  void HandleException(TObject* Sender);

  // The box of an unhandled exception: its message, with a full stop added
  // when it does not end in one (or in another character up to '.'), under
  // the title, with MB_OK and MB_ICONSTOP.
  void ShowException(const Exception& E);

  // Runs the events waiting in the windowing system's queue (and the pump a
  // test installed) and returns.
  void ProcessMessages();

  // An extra way of running pending events for ProcessMessages; an empty
  // function removes it.
  void SetMessagePump(std::function<void()> pump) { FMessagePump = std::move(pump); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  String FTitle;
  std::function<void()> FMessagePump;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
};

// The application object of the program.
extern TApplication* const Application;

// ---------------------------------------------------------------------------
// Forms

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // The window class name: the form's class name ("Tf_main").
  String WindowClassName() const { return ClassName(); }
  // Gives the form its window handle (Handle) without showing it: the
  // window is published (found by its class name and caption) from then on,
  // as a shown one is. Does nothing when the form has its handle already.
  void HandleNeeded() override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }
  int PixelsPerInch() const { return ScreenPixelsPerInch; }
  void SetPixelsPerInch(int) {}

  // The client area; Width and Height are the outer size, which adds the
  // border and caption (and the menu bar) of the border style.
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int value) override;
  void SetClientHeight(int value) override;
  // Pixels the frame adds to the client size across and down.
  int FrameWidth() const;
  int FrameHeight() const;

  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* value);

  // The control with the input focus, or the one that gets it when the form
  // is shown. Setting it focuses the control at once when the form shows.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  // Focuses the first control of the tab order that can take the focus.
  void SelectFirst();
  // Moves the focus to the next (or previous) tab stop.
  void SelectNext(bool forward = true);

  // Shows the window (creating it first) and activates it.
  void Show();
  void SetVisible(bool value) override;
  // Shows the form modally and returns its ModalResult once it is closed:
  // through a button with a ModalResult, Close (mrCancel), Enter on the
  // default button or Escape on the cancel button. Through a TDialogRecorder
  // a test answers instead of the user. Without windows and without a
  // recorder it returns mrCancel at once.
  int ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value);
  bool Modal() const { return FModal; }
  // Asks OnCloseQuery, then OnClose: hides the form (a modal one ends with
  // mrCancel unless a result is set; the main form ends the application).
  // An OnClose that answers caFree or caMinimize hides the form too: its
  // owner frees it.
  void Close();
  // Whether the form is the active window of the application.
  bool Active() const { return FActive; }
  void BringToFront();

  void SetText(const String& value) override;
  void SetBounds(int left, int top, int width, int height) override;

  // Reads the form's compiled resource (by its class name) into it, then
  // fires OnCreate. A form class calls it at the end of its constructor;
  // EReadError when there is no resource or it cannot be read.
  void ReadFormResource();

  // Handles a message sent to the window (WM_COPYDATA ...); sets
  // Message.Result. Forms that take messages override it.
  virtual void WndProc(TMessage& Message);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnResize;

  // Enter presses the default button, Escape the cancel button; Tab moves
  // the focus. True when the key was used.
  bool DialogKey(Word key, TShiftState shift);

  // --- toolkit side -------------------------------------------------------
  // The window became the active one / lost activation.
  void WSActivated();
  void WSDeactivated();
  // The user asked to close the window (its close box).
  void WSCloseRequested() { Close(); }
  // The user moved or resized the window (outer geometry).
  void WSMovedOrResized(int left, int top, int clientWidth, int clientHeight);
  // Called by the control layer.
  void FocusChanged(TWinControl* control);
  void ControlRemoved(TControl* control);
  void CreateHandles() override;
  void DestroyHandles() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void DoShow();
  void DoHide();

 private:
  void Centre();
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  bool FKeyPreview = false;
  int FClientWidth = 0;
  int FClientHeight = 0;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FActive = false;
  bool FShown = false;  // the window has been shown once (placement done)
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// ---------------------------------------------------------------------------
// Observing top-level windows

// Hears of every top-level form's window, so that another layer can publish
// it (window lookup by class and caption). Called on the user-interface
// thread; WindowShown also when the window is hidden (visible false).
class TTopLevelWindowObserver {
 public:
  virtual ~TTopLevelWindowObserver() = default;
  virtual void WindowCreated(TCustomForm& form, HWND window) = 0;
  virtual void WindowShown(TCustomForm& form, HWND window, bool visible) = 0;
  virtual void WindowCaptionChanged(TCustomForm& form, HWND window) = 0;
  virtual void WindowDestroyed(TCustomForm& form, HWND window) = 0;
};

// Installs the observer (null: none) and returns the previous one. Windows
// that exist already are not announced again. Application->Initialize
// installs, unless one is there, the observer that publishes every form
// through the window-lookup layer (WindowMessages.h): found by its class
// name and caption, its WM_COPYDATA messages handed to WndProc.
TTopLevelWindowObserver* SetTopLevelWindowObserver(TTopLevelWindowObserver* observer);

// ---------------------------------------------------------------------------
// The screen

class TScreen {
 public:
  // The cursor shown over every window of the program; crDefault lets each
  // control show its own. Set from a worker thread, it changes on the
  // user-interface thread.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);
  TCustomForm* ActiveForm() const { return FActiveForm; }
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int index) const { return FForms.at(static_cast<std::size_t>(index)); }
  // The size of the screen in pixels (1024 by 768 without windows).
  int Width() const { return WidgetSet().ScreenWidth(); }
  int Height() const { return WidgetSet().ScreenHeight(); }

 private:
  friend class TCustomForm;
  TCursor FCursor = crDefault;
  TCustomForm* FActiveForm = nullptr;
  std::vector<TCustomForm*> FForms;
};

extern TScreen* const Screen;
