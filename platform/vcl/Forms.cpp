// TApplication, TCustomForm and TScreen.
#include "Forms.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include "DialogSeam.h"
#include "Menus.h"
#include "Thread.h"
#include "WindowMessages.h"

namespace {

// The current observer of form windows. It is null until Initialize installs the publisher, unless
// SetTopLevelWindowObserver set one first. Every notification in this file checks it for null.
TTopLevelWindowObserver* WindowObserver = nullptr;

// Publishes every top-level form to the window-lookup layer, so that other
// processes find it by class and caption and send it WM_COPYDATA, which
// reaches the form's WndProc on the user-interface thread.
class TWindowPublisher : public TTopLevelWindowObserver {
 public:
  void WindowCreated(TCustomForm& form, HWND window) override {
    TCustomForm* target = &form;
    RegisterTopLevelWindow(window, form.WindowClassName(), form.Caption(),
                           [target](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                             TMessage message;
                             message.Msg = msg;
                             message.WParam = wParam;
                             message.LParam = lParam;
                             target->WndProc(message);
                             // The form's WndProc fills Result; TCustomForm's own version sets it
                             // to 0.
                             return message.Result;
                           });
  }
  void WindowShown(TCustomForm&, HWND, bool) override {}
  void WindowCaptionChanged(TCustomForm& form, HWND window) override { SetWindowCaption(window, form.Caption()); }
  void WindowDestroyed(TCustomForm&, HWND window) override { UnregisterTopLevelWindow(window); }
  // Clears the global only while it still points here, so no later static destruction notifies a
  // destroyed object.
  ~TWindowPublisher() override {
    if (WindowObserver == this) WindowObserver = nullptr;
  }
};

// The objects behind Application and Screen, and the publisher of their
// windows. Constructed before main by this file's static initialisation, in
// this order, and destroyed in the reverse order at exit: the forms the
// application still owns then are destroyed while the screen's list of
// forms and the publisher that withdraws their windows are alive. Code that
// runs in other files' static initialisers must not use them.
TWindowPublisher ThePublisher;
TScreen TheScreen;
// The application has no owner of its own.
TApplication TheApplication(nullptr);

// Compares addresses against the screen's list, so a form destroyed while a modal loop ran is
// never touched.
bool IsLiveForm(TCustomForm* form) {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) == form) return true;
  return false;
}

// The focusable controls under `parent` in tab order, nested ones in place.
void CollectTabStops(const TWinControl& parent, std::vector<TWinControl*>& out) {
  // A hidden or disabled control is skipped together with its whole subtree. A control without
  // TabStop is not a stop itself, but its children are still visited.
  for (TWinControl* child : parent.TabList()) {
    if (!child->Visible() || !child->Enabled()) continue;
    if (child->TabStop()) out.push_back(child);
    CollectTabStops(*child, out);
  }
}

// Finds a control under `parent` that answers a dialog key (a default or
// cancel button).
TWinControl* FindDialogButton(const TWinControl& parent, Word key) {
  // Searches the child list depth-first, testing each control before its children; the first
  // visible, enabled control that answers wins. Controls that are not TWinControl are skipped.
  for (int i = 0; i < parent.ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(parent.Controls(i));
    if (!child || !child->Visible() || !child->Enabled()) continue;
    // Called with false here, while DialogKey calls it with true for the active control.
    if (child->AnswersDialogKey(key, false)) return child;
    if (TWinControl* found = FindDialogButton(*child, key)) return found;
  }
  return nullptr;
}

}  // namespace

TApplication* const Application = &TheApplication;
TScreen* const Screen = &TheScreen;

// Returns the previous observer so a caller can put it back. Passing null stops every window
// notification.
TTopLevelWindowObserver* SetTopLevelWindowObserver(TTopLevelWindowObserver* observer) {
  return std::exchange(WindowObserver, observer);
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

// The forms the application owns go while it is still the application:
// a form's destructor asks it for its main form.
TApplication::~TApplication() {
  Destroying();
  DestroyComponents();
}

// The publisher is installed only when no observer is set yet, so one installed through
// SetTopLevelWindowObserver before Initialize is kept.
void TApplication::Initialize() {
  SetMainThread();
  StartWidgetSet();
  WakeMainThread = [] { WidgetSet().WakeUp(); };
  if (!WindowObserver) WindowObserver = &ThePublisher;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  // Clears the pointer when the main form is freed, so Run's loop condition and later MainForm
  // calls never see a freed form.
  if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
  TComponent::Notification(component, operation);
}

void TApplication::Run() {
  // With no main form Run returns at once. A failure while showing is reported, and the loop still
  // runs until Terminate, the main form's destruction or its hiding.
  if (!FMainForm) return;
  FTerminated = false;
  try {
    FMainForm->Show();
  } catch (...) {
    HandleException(this);
  }
  WidgetSet().RunUntil([this] { return FTerminated || !FMainForm || !FMainForm->Visible(); });
}

void TApplication::Terminate() {
  FTerminated = true;
  // The wake-up makes the RunUntil loop test its condition again and see FTerminated.
  WidgetSet().WakeUp();
  ReleaseSynchronizeWaiters();
}

String TApplication::Title() const {
  if (!FTitle.empty()) return FTitle;
  // "demo.bin" gives "demo". ".profile" stays whole because its only dot is at position 0, and a
  // name without a dot stays as it is.
  String name = program_invocation_short_name;
  auto dot = name.rfind('.');
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

void TApplication::HandleException(TObject* Sender) {
  // Useful only inside a catch handler. Outside one there is no current exception and the call
  // returns at once.
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    // The silent exception: whoever raised it has told the user already.
  } catch (const Exception& e) {
    if (OnException)
      OnException(Sender, e);
    else
      ShowException(e);
  } catch (const std::exception& e) {
    // Foreign exceptions are wrapped so OnException and ShowException always receive an Exception.
    Exception wrapped(e.what());
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  }
}

void TApplication::ShowException(const Exception& E) {
  String text = E.Message();
  // The platform ends the sentence for the user unless it ends in a full stop
  // or another mark that needs none.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBoxA(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::ProcessMessages() {
  // The pump hook runs on any thread; widget-set events are processed only on the user-interface
  // thread.
  if (FMessagePump) FMessagePump();
  // Events belong to the user-interface thread.
  if (!IsMainThread()) return;
  WidgetSet().ProcessMessages();
}

// ---------------------------------------------------------------------------
// TScreen

void TScreen::SetCursor(TCursor value) {
  if (!IsMainThread()) {
    // From another thread the same call is run again on the user-interface thread through
    // Synchronize.
    TThread::Synchronize(nullptr, [this, value] { SetCursor(value); });
    return;
  }
  // An unchanged cursor skips the widget-set call.
  if (value == FCursor) return;
  FCursor = value;
  WidgetSet().SetScreenCursor(value);
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FParentFont = false;
  FParentColor = false;
  FTabStop = false;
  FColor = clBtnFace;
  // The constructor calls the base SetBounds directly and sets the client size by hand. With a
  // sizeable frame and no menu, the 320×240 client area gives an outer size of 328×267.
  TControl::SetBounds(0, 0, 320 + FrameWidth(), 240 + FrameHeight());
  FClientWidth = 320;
  FClientHeight = 240;
  // The form joins the screen's list here and leaves it in the destructor.
  Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  if (OnDestroy) {
    // A failing OnDestroy is reported through the application instead of leaving the destructor.
    try {
      OnDestroy(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
  if (FActive) FActive = false;
  // Activation is cleared before the handles go, and the observer hears of the window only after
  // DestroyHandles.
  if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
  if (GetActiveWindow() == FWindow && FWindow) SetActiveWindow(nullptr);
  DestroyHandles();
  if (FWindow && WindowObserver) WindowObserver->WindowDestroyed(*this, FWindow);
  auto& forms = Screen->FForms;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // Clears the application's main form pointer so Run and Close do not use a destroyed form.
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
}

int TCustomForm::FrameWidth() const {
  switch (FBorderStyle) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return 8;
    default: return 6;
  }
}

// The frame width is added to the height, plus a title bar and a menu bar. bsSingle with a menu
// gives 6 + 19 + 19 = 44, bsToolWindow without one gives 6 + 16 = 22, and bsNone with a menu gives
// 19.
int TCustomForm::FrameHeight() const {
  int height = FrameWidth();
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) height += 16;
  else if (FBorderStyle != bsNone) height += 19;
  if (FMenu) height += 19;
  return height;
}

int TCustomForm::ClientWidth() const { return FClientWidth; }
int TCustomForm::ClientHeight() const { return FClientHeight; }

void TCustomForm::SetClientWidth(int value) {
  // The client value is clamped to 0 through 2^24, and the frame is added to give the outer width;
  // the height stays as it is.
  SetBounds(FLeft, FTop, std::clamp(value, 0, 1 << 24) + FrameWidth(), FHeight);
}

void TCustomForm::SetClientHeight(int value) {
  SetBounds(FLeft, FTop, FWidth, std::clamp(value, 0, 1 << 24) + FrameHeight());
}

// Both sizes are clamped to 0 through 2^24 before the client size is derived. With a sizeable
// frame and no menu, 400×300 gives a client of 392×273, and an outer size smaller than the frame
// gives a client of 0.
void TCustomForm::SetBounds(int left, int top, int width, int height) {
  constexpr int kLimit = 1 << 24;
  width = std::clamp(width, 0, kLimit);
  height = std::clamp(height, 0, kLimit);
  FClientWidth = std::max(width - FrameWidth(), 0);
  FClientHeight = std::max(height - FrameHeight(), 0);
  // Compared before TControl::SetBounds stores the new FWidth and FHeight.
  bool resized = width != FWidth || height != FHeight;
  TControl::SetBounds(left, top, width, height);
  // The client size may change with the same outer size (a new frame).
  if (!resized) AlignControls();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (value == FBorderStyle) return;
  // The client size is saved before FBorderStyle changes, because FrameWidth and FrameHeight read
  // it. A 320×240 client keeps its size: from sizeable to bsNone the outer size goes from 328×267
  // to 320×240.
  int clientWidth = FClientWidth, clientHeight = FClientHeight;
  FBorderStyle = value;
  SetBounds(FLeft, FTop, clientWidth + FrameWidth(), clientHeight + FrameHeight());
  Changed(wcStyle);
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
  FBorderIcons = value;
  Changed(wcStyle);
}

void TCustomForm::SetWindowState(TWindowState value) {
  FWindowState = value;
  Changed(wcStyle);
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (value == FFormStyle) return;
  FFormStyle = value;
  Changed(wcStyle);
}

void TCustomForm::SetMenu(TMainMenu* value) {
  if (value == FMenu) return;
  int clientWidth = FClientWidth, clientHeight = FClientHeight;
  FMenu = value;
  // FreeNotification lets Notification clear FMenu if the menu is freed. The menu adds 19 to the
  // frame height, so the outer height grows to keep the client size.
  if (value) value->FreeNotification(this);
  SetBounds(FLeft, FTop, clientWidth + FrameWidth(), clientHeight + FrameHeight());
  Changed(wcMenu);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) {
    if (component == FMenu) {
      FMenu = nullptr;
      Changed(wcMenu);
    }
    if (component == FActiveControl) FActiveControl = nullptr;
  }
  TWinControl::Notification(component, operation);
}

void TCustomForm::ControlRemoved(TControl* control) {
  // Walks up from the active control through its parents. If the removed control is the active one
  // or an ancestor of it, the form loses its active control.
  for (TControl* c = FActiveControl; c; c = c->Parent())
    if (c == control) {
      FActiveControl = nullptr;
      break;
    }
}

void TCustomForm::SetText(const String& value) {
  // An equal caption returns early, so the observer hears only of real changes.
  if (value == FText) return;
  TWinControl::SetText(value);
  if (FWindow && WindowObserver) WindowObserver->WindowCaptionChanged(*this, FWindow);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == this) control = nullptr;
  // While the form is hidden or loading, the control is only stored; SetVisible gives it focus
  // later.
  if (!FVisible || ComponentState().Contains(csLoading)) {
    FActiveControl = control;
    return;
  }
  if (control == FActiveControl) {
    if (control && control->HandleAllocated()) WidgetSet().SetFocus(*control);
    return;
  }
  TWinControl* previous = FActiveControl;
  FActiveControl = control;
  if (previous) previous->DoExit();
  // Tests FActiveControl again, because an OnExit handler may have moved the focus elsewhere.
  if (control && FActiveControl == control) control->DoEnter();
  // An OnEnter handler may have moved the focus on already.
  if (FActiveControl && FActiveControl->HandleAllocated()) WidgetSet().SetFocus(*FActiveControl);
}

void TCustomForm::FocusChanged(TWinControl* control) {
  if (control != FActiveControl) SetActiveControl(control);
}

void TCustomForm::SelectFirst() {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  SetActiveControl(stops.empty() ? nullptr : stops.front());
}

// With stops A, B and C and B active, forward gives C and backward gives A; forward from C wraps
// to A. An active control that is not a stop starts from the first stop, or from the last when
// going backward.
void TCustomForm::SelectNext(bool forward) {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), FActiveControl);
  std::size_t index;
  if (it == stops.end())
    index = forward ? 0 : stops.size() - 1;
  else if (forward)
    index = (std::size_t(it - stops.begin()) + 1) % stops.size();
  else
    index = (std::size_t(it - stops.begin()) + stops.size() - 1) % stops.size();
  SetActiveControl(stops[index]);
}

bool TCustomForm::DialogKey(Word key, TShiftState shift) {
  // Tab is always consumed here. For Return or Escape the active control answers first, then
  // Return is left to a control that wants it, then the first answering button found is clicked.
  if (key == VK_TAB) {
    SelectNext(!shift.Contains(ssShift));
    return true;
  }
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  if (FActiveControl && FActiveControl->AnswersDialogKey(key, true)) {
    FActiveControl->Click();
    return true;
  }
  if (key == VK_RETURN && FActiveControl && FActiveControl->WantsReturn()) return false;
  if (TWinControl* button = FindDialogButton(*this, key)) {
    button->Click();
    return true;
  }
  return false;
}

void TCustomForm::Centre() {
  // Only these two positions are centred. Integer halving is used, so a form wider than the screen
  // gets a negative left.
  if (FPosition == poScreenCenter || FPosition == poDesktopCenter)
    TControl::SetBounds((Screen->Width() - FWidth) / 2, (Screen->Height() - FHeight) / 2, FWidth,
                        FHeight);
}

void TCustomForm::CreateHandles() {
  TWinControl::CreateHandles();
  // The menu is announced again once a handle exists, since an earlier SetMenu may have come
  // before any handle.
  if (HandleAllocated() && FMenu) Changed(wcMenu);
}

void TCustomForm::DestroyHandles() { TWinControl::DestroyHandles(); }

void TCustomForm::SetVisible(bool value) {
  if (value == FVisible) return;
  if (value) {
    // The form is centred only on its first showing. OnShow runs before FVisible is set.
    if (!FShown) {
      Centre();
      FShown = true;
    }
    DoShow();
    FVisible = true;
    HandleNeeded();
    CreateHandles();
    Changed(wcVisible);
    if (WindowObserver) WindowObserver->WindowShown(*this, FWindow, true);
    TWinControl* target = FActiveControl;
    // Clearing the field makes SetActiveControl see a change, so the target gets OnEnter and the
    // focus.
    FActiveControl = nullptr;
    if (target && target->CanFocus())
      SetActiveControl(target);
    else
      SelectFirst();
    WSActivated();
  } else {
    // A visible form that is active is deactivated before it hides.
    if (FActive) WSDeactivated();
    FVisible = false;
    Changed(wcVisible);
    if (FWindow && WindowObserver) WindowObserver->WindowShown(*this, FWindow, false);
    DoHide();
  }
}

void TCustomForm::HandleNeeded() {
  // The window is allocated once, and the observer hears of it once.
  if (FWindow) return;
  FWindow = AllocateWindowHandle();
  if (WindowObserver) WindowObserver->WindowCreated(*this, FWindow);
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (FHandle && FVisible) WidgetSet().BringToFront(*this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::SetModalResult(TModalResult value) {
  FModalResult = value;
  // The wake-up lets ShowModal's RunUntil loop see the new result.
  if (FModal && value != mrNone) WidgetSet().WakeUp();
}

int TCustomForm::ShowModal() {
  // From another thread the dialog runs on the user-interface thread, and its result is handed
  // back.
  if (!IsMainThread()) {
    int result = mrNone;
    TThread::Synchronize(nullptr, [&] { result = ShowModal(); });
    return result;
  }
  if (FVisible || FModal) throw Exception("Cannot make a visible window modal");
  TCustomForm* previous = Screen->FActiveForm;
  FModalResult = mrNone;
  FModal = true;
  try {
    Show();
    // A modal answer from the dialog seam ends the dialog without a loop, unless a handler already
    // set a result. With no answer and an inactive widget set the result stays mrNone and becomes
    // mrCancel below.
    if (auto answer = AnswerModalForm(*this)) {
      if (FModalResult == mrNone) FModalResult = *answer;
    } else if (WidgetSet().Active()) {
      WidgetSet().RunUntil(
          [this] { return FModalResult != mrNone || !FVisible || Application->Terminated(); });
    }
  } catch (...) {
    // On a failure the modal flag is cleared before hiding, and the exception is passed on.
    FModal = false;
    SetVisible(false);
    throw;
  }
  if (FModalResult == mrNone) FModalResult = mrCancel;
  SetVisible(false);
  FModal = false;
  // The previous form may have been destroyed during the loop; IsLiveForm checks this before
  // reactivating it.
  if (previous && previous != this && IsLiveForm(previous) && previous->Visible())
    previous->WSActivated();
  return FModalResult;
}

void TCustomForm::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  // caHide is the default. Any action other than caNone hides the form here.
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (FModal) {
    // A modal form only gets its cancel result; the ShowModal loop then ends and hides it.
    if (FModalResult == mrNone) SetModalResult(mrCancel);
    return;
  }
  SetVisible(false);
  if (Application->MainForm() == this) Application->Terminate();
}

void TCustomForm::WSActivated() {
  // The previous active form is deactivated first, so the screen points at only one active form.
  if (FActive || !FVisible) return;
  TCustomForm* previous = Screen->FActiveForm;
  if (previous && previous != this) previous->WSDeactivated();
  FActive = true;
  Screen->FActiveForm = this;
  SetActiveWindow(FWindow);
  if (OnActivate) OnActivate(this);
}

void TCustomForm::WSDeactivated() {
  if (!FActive) return;
  FActive = false;
  if (Screen->FActiveForm == this) {
    Screen->FActiveForm = nullptr;
    SetActiveWindow(nullptr);
  }
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WSMovedOrResized(int left, int top, int clientWidth, int clientHeight) {
  // The outer size is derived from the client size the widget set reports. Only a change of client
  // size aligns the controls and fires OnResize; a pure move does neither.
  bool resized = clientWidth != FClientWidth || clientHeight != FClientHeight;
  FLeft = left;
  FTop = top;
  FClientWidth = clientWidth;
  FClientHeight = clientHeight;
  FWidth = clientWidth + FrameWidth();
  FHeight = clientHeight + FrameHeight();
  if (resized) {
    AlignControls();
    if (OnResize) OnResize(this);
  }
}

void TCustomForm::WndProc(TMessage& Message) { Message.Result = 0; }

// ---------------------------------------------------------------------------
// Published properties

namespace {

// Runs once during this file's static initialisation; the flag itself is never read. The
// enumeration names are registered before the properties that use them.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterControlClasses();
  RegisterEnumIdents<TFormBorderStyle>({{"bsNone", bsNone},
                                        {"bsSingle", bsSingle},
                                        {"bsSizeable", bsSizeable},
                                        {"bsDialog", bsDialog},
                                        {"bsToolWindow", bsToolWindow},
                                        {"bsSizeToolWin", bsSizeToolWin}});
  RegisterEnumIdents<TBorderIcon>({{"biSystemMenu", biSystemMenu},
                                   {"biMinimize", biMinimize},
                                   {"biMaximize", biMaximize},
                                   {"biHelp", biHelp}});
  RegisterEnumIdents<TPosition>({{"poDesigned", poDesigned},
                                 {"poDefault", poDefault},
                                 {"poDefaultPosOnly", poDefaultPosOnly},
                                 {"poDefaultSizeOnly", poDefaultSizeOnly},
                                 {"poScreenCenter", poScreenCenter},
                                 {"poDesktopCenter", poDesktopCenter},
                                 {"poMainFormCenter", poMainFormCenter},
                                 {"poOwnerFormCenter", poOwnerFormCenter}});
  RegisterEnumIdents<TWindowState>(
      {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}});
  RegisterEnumIdents<TFormStyle>({{"fsNormal", fsNormal},
                                  {"fsMDIChild", fsMDIChild},
                                  {"fsMDIForm", fsMDIForm},
                                  {"fsStayOnTop", fsStayOnTop}});
  PublishedProperties<TCustomForm, TWinControl>()
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable)
      .Prop("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Prop("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned)
      .Prop("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal)
      .Prop("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal)
      .Prop("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false)
      .Prop("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
      .Prop("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
      .Prop("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch).NotStored()
      .WriteOnly<int>("TextHeight", [](TCustomForm&, int) {})
      .WriteOnly<bool>("OldCreateOrder", [](TCustomForm&, bool) {})
      .WriteOnly<bool>("Scaled", [](TCustomForm&, bool) {})
      .Prop("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu)
      .Prop("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
      .Prop("OnCreate", &TCustomForm::OnCreate)
      .Prop("OnDestroy", &TCustomForm::OnDestroy)
      .Prop("OnShow", &TCustomForm::OnShow)
      .Prop("OnHide", &TCustomForm::OnHide)
      .Prop("OnActivate", &TCustomForm::OnActivate)
      .Prop("OnDeactivate", &TCustomForm::OnDeactivate)
      .Prop("OnClose", &TCustomForm::OnClose)
      .Prop("OnCloseQuery", &TCustomForm::OnCloseQuery)
      .Prop("OnResize", &TCustomForm::OnResize);
  // TForm is registered under its name, with TCustomForm as its parent class.
  RegisterClass<TForm, TCustomForm>("TForm");
  return true;
}();

}  // namespace
