// The Qt widget set: a Qt widget for each control, created when its form's
// window is, fed from the control's state, and reporting the user's actions
// back through the control's WS... entry points. Every call from Qt into
// control code is guarded: an exception goes to the application's handler,
// never through Qt's event loop. Texts become UTF-16 only here.
//
// This unit is the dispatcher: it picks each control's adapter from the
// control families' units (QtWidgetSetInt.h), hands every change to it, and
// runs the event loop, the text measures, the clipboard and the feed of
// this process's window connections.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextOption>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "../ComCtrls.h"
#include "../ExtCtrls.h"
#include "../Menus.h"
#include "../StdCtrls.h"
#include "../WidgetSetInt.h"
#include "QtWidgetSetInt.h"
#include "Thread.h"
#include "WindowMessages.h"

using namespace qt_internal;

namespace {

// Events every control's widget reports.
class TEventFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override;
};

TEventFilter* Filter() {
  static auto* filter = new TEventFilter;
  return filter;
}

TControl* ControlOf(QObject* object) {
  QVariant value = object->property("vclControl");
  return value.isValid() ? static_cast<TControl*>(value.value<void*>()) : nullptr;
}

bool TEventFilter::eventFilter(QObject* object, QEvent* event) {
  // Most events concern no control code: the control is looked up (a
  // property lookup by name) only for the few that do.
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu: break;
    default: return false;
  }
  TControl* control = ControlOf(object);
  if (!control || Dying(control)) return false;
  switch (event->type()) {
    case QEvent::FocusIn:
      if (auto* windowed = dynamic_cast<TWinControl*>(control))
        Guard(control, [&] { windowed->WSFocused(); });
      return false;
    case QEvent::KeyPress:
      return HandleKey(control, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonDblClick:
      Guard(control, [&] { control->WSDblClick(); });
      return false;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      bool plain = dynamic_cast<TLabel*>(control) || dynamic_cast<TImage*>(control) ||
                   dynamic_cast<TCustomPanel*>(control) || dynamic_cast<TBevel*>(control);
      auto* widget = static_cast<QWidget*>(object);
      if (plain && mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
        Guard(control, [&] { control->Click(); });
      return false;
    }
    case QEvent::ContextMenu:
      if (TPopupMenu* menu = control->PopupMenu()) {
        QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guard(control, [&] {
          menu->SetPopupComponent(control);
          menu->Popup(at.x(), at.y());
        });
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The adapter of a control: the first family that claims it, else a plain
// widget. The families are asked from the most derived classes they know
// to the most general.
std::vector<TAdapterFamily>& RegisteredFamilies() {
  static std::vector<TAdapterFamily> families;
  return families;
}

TQtAdapter& AdapterFor(TControl& control) {
  for (TAdapterFamily family : RegisteredFamilies())
    if (TQtAdapter* adapter = family(control)) return *adapter;
  using TFamily = TQtAdapter* (*)(TControl&);
  static const TFamily kFamilies[] = {FormAdapterFor, GridAdapterFor, ToolBarAdapterFor, ExtCtrlsAdapterFor,
                                      StdCtrlsAdapterFor};
  for (TFamily family : kFamilies)
    if (TQtAdapter* adapter = family(control)) return *adapter;
  return PlainAdapter();
}

// Quick bounds of a text's width in one font, as QFontMetrics measures it:
// the advances of its characters one by one (kept per character), each TAB
// moving on to the next multiple of the default tab distance, as the
// measure moves it, and for each run between TABs a margin for what shaping
// does to a run (kerning pairs, ligatures): up to about a tenth of a pixel
// a character in the fonts at hand, allowed twice over. A text holding
// characters beyond the Latin ones, or control characters other than TAB,
// whose shaping this cannot bound, gets no range.
class TWidthEstimate {
 public:
  void Reset(const QFont& font) {
    FMetrics.emplace(font);
    // Every printable ASCII character is measured once here: a fill
    // measures thousands of lines, nearly all of them ASCII.
    FAscii.fill(-1);
    for (char16_t c = 0x20; c < 0x7F; ++c) FAscii[c] = FMetrics->horizontalAdvance(QChar(c));
    FLatin.clear();
    // A text option without a distance of its own (the measure's) leaves
    // tabs at the layout's default, 80 pixels.
    const qreal distance = QTextOption().tabStopDistance();
    FTabDistance = distance > 0 ? distance : 80;
    FMarginPerChar = 0.02 * FMetrics->height();
  }
  std::optional<TTextWidthRange> Range(const String& text) {
    qreal low = 0, high = 0;  // where the text has got to, at the least and the most
    qreal run = 0;            // advances of the run since the last TAB
    int runChars = 0;
    auto endRun = [&] {
      const qreal margin = 1 + FMarginPerChar * runChars;
      low += std::max<qreal>(run - margin, 0);
      high += run + margin;
      run = 0;
      runChars = 0;
    };
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
      const auto byte = static_cast<unsigned char>(text[i]);
      qreal advance;
      if (byte == '\t') {
        ++i;
        endRun();
        low = NextTabStop(low);
        high = NextTabStop(high);
        continue;
      }
      if (byte < 0x80) {
        ++i;
        advance = FAscii[byte];
      } else {
        advance = Advance(NextCodePoint(text, i));
      }
      if (advance < 0) return std::nullopt;
      run += advance;
      ++runChars;
    }
    endRun();
    return TTextWidthRange{static_cast<int>(std::floor(low)), static_cast<int>(std::ceil(high))};
  }

 private:
  qreal NextTabStop(qreal x) const { return (std::floor(x / FTabDistance) + 1) * FTabDistance; }
  // The code point at `i` (moved past it); 0xFFFD for a byte that begins none.
  static char32_t NextCodePoint(const String& text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
      c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c;
  }
  // The advance of one character; -1 for one whose shaping is not bounded.
  qreal Advance(char32_t c) {
    if (c < 0x80) return FAscii[c];
    if (c < 0xA0 || c > 0x24F) return -1;
    auto [it, added] = FLatin.try_emplace(c, 0);
    if (added) it->second = FMetrics->horizontalAdvance(QChar(static_cast<char16_t>(c)));
    return it->second;
  }
  std::optional<QFontMetricsF> FMetrics;
  std::array<qreal, 128> FAscii{};
  std::unordered_map<char32_t, qreal> FLatin;
  qreal FTabDistance = 80;
  qreal FMarginPerChar = 0;
};

// How a windowed control takes the focus: by Tab when it is a tab stop, and
// by a click unless a click must leave the focus where it is (Qt gives a
// click's focus to the nearest parent that takes it, so a control that must
// not take it from a click is neither clicked into nor clicked through).
Qt::FocusPolicy FocusPolicyOf(const TWinControl& control) {
  const bool click = control.TakesFocusOnClick();
  if (control.TabStop()) return click ? Qt::StrongFocus : Qt::TabFocus;
  return click ? Qt::ClickFocus : Qt::NoFocus;
}
}  // namespace

void qt_internal::RegisterAdapterFamily(TAdapterFamily family) { RegisteredFamilies().push_back(family); }

void qt_internal::WatchControlEvents(QWidget* widget, TControl& control) {
  widget->setProperty("vclControl", QVariant::fromValue<void*>(&control));
  widget->installEventFilter(Filter());
}

namespace {

class TQtWidgetSet : public TWidgetSet {
 public:
  bool Active() const override { return true; }
  void CreateHandle(TControl& control) override;
  void DestroyHandle(TControl& control) override;
  void Changed(TControl& control, TWSChange change) override;
  void RowsChanged(TControl& control, TWSRowChange change, int first, int count) override;
  void SetFocus(TWinControl& control) override {
    if (TWSHandle* h = control.WSHandle(); h && h->Widget) h->Widget->setFocus(Qt::OtherFocusReason);
  }
  void SendKey(TWinControl& control, Word key, bool shift) override;
  void BringToFront(TCustomForm& form) override {
    if (TWSHandle* h = form.WSHandle(); h && h->Widget) {
      h->Widget->raise();
      h->Widget->activateWindow();
    }
  }
  void RunUntil(const std::function<bool()>& done) override;
  void WakeUp() override {
    if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) dispatcher->wakeUp();
  }
  void ProcessMessages() override {
    QCoreApplication::processEvents();
    if (IsMainThread()) CheckSynchronize(0);
  }
  int TextWidth(const TFont& font, const String& text) override {
    std::lock_guard lock(FMetricsLock);
    return Metrics(font).horizontalAdvance(Q(text));
  }
  TTextWidthRange TextWidthRange(const TFont& font, const String& text) override {
    std::lock_guard lock(FMetricsLock);
    const QFontMetrics& metrics = Metrics(font);
    if (std::optional<TTextWidthRange> range = FEstimate.Range(text)) return *range;
    const int width = metrics.horizontalAdvance(Q(text));
    return {width, width};
  }
  int TextHeight(const TFont& font, const String&) override {
    std::lock_guard lock(FMetricsLock);
    return Metrics(font).height();
  }
  void SetScreenCursor(TCursor cursor) override {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(ToQCursor(cursor)));
  }
  int ScreenWidth() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
  }
  int ScreenHeight() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
  }
  // The clipboard holds a text as the program holds it, its bytes as plain
  // text: bytes that are not UTF-8 (a text as it was received) reach the
  // program that pastes unchanged, and only a reader that decodes them as
  // UTF-8 sees replacement characters, as the windows show them.
  String ClipboardText() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(PlainText)) return S(QGuiApplication::clipboard()->text());
    QByteArray bytes = data->data(PlainText);
    return String(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  void SetClipboardText(const String& text) override {
    auto* data = new QMimeData;
    data->setData(PlainText, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    QGuiApplication::clipboard()->setMimeData(data);
  }
  void MenuChanged(TMenu& menu) override {
    if (TCustomForm* form = menu.Form())
      if (TWSHandle* h = form->WSHandle(); h && h->Widget) h->Adapter->ApplyMenu(*form, *h);
  }
  void Popup(TPopupMenu& menu, int x, int y) override { PopupMenuAt(menu, x, y); }
  bool ExecuteDialog(TCommonDialog& dialog) override { return ExecuteQtDialog(dialog); }
  int ShowMessageBox(const TMessageBoxRequest& box) override { return ShowQtMessageBox(box); }
  void Beep(UINT) override { QApplication::beep(); }
  std::unique_ptr<TPrintJob> StartPrintJob(const TPrintJobSettings& settings) override {
    return StartQtPrintJob(settings);
  }
  std::vector<String> PrinterNames() override { return QtPrinterNames(); }

 private:
  static constexpr const char* PlainText = "text/plain";
  void ApplyAll(TControl& control);
  void ApplyTabOrder(TControl& control);
  // The metrics of the font measured last: a list or grid measures many
  // texts in one font, and making a QFont and its metrics costs more than
  // most measures.
  const QFontMetrics& Metrics(const TFont& font) {
    if (!FMetrics || !(FMeasuredFont == font)) {
      FMeasuredFont = font;
      const QFont qfont = ToQFont(font);
      FMetrics.emplace(qfont);
      FEstimate.Reset(qfont);
    }
    return *FMetrics;
  }
  std::mutex FMetricsLock;
  TFont FMeasuredFont;
  std::optional<QFontMetrics> FMetrics;
  TWidthEstimate FEstimate;  // in the font of FMetrics
};

TQtWidgetSet& QtWidgetSet() {
  static auto* widgetSet = new TQtWidgetSet;
  return *widgetSet;
}

void TQtWidgetSet::CreateHandle(TControl& control) {
  QWidget* parent = control.Parent() ? ClientOf(control.Parent()) : nullptr;
  auto* handle = new TWSHandle;
  handle->Control = &control;
  handle->Adapter = &AdapterFor(control);
  QWidget* widget = handle->Adapter->MakeWidget(control, parent, *handle);
  handle->Widget = widget;
  WatchControlEvents(widget, control);
  // Mouse events of a scrolling view (memo, list, grid) reach its viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) WatchControlEvents(area->viewport(), control);
  control.SetWSHandle(handle);
  ApplyAll(control);
}

void TQtWidgetSet::DestroyHandle(TControl& control) {
  TWSHandle* handle = control.WSHandle();
  control.SetWSHandle(nullptr);
  if (!handle) return;
  if (QWidget* widget = handle->Widget) {
    widget->setProperty("vclControl", QVariant());
    widget->removeEventFilter(Filter());
    widget->blockSignals(true);
    for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
    widget->hide();
    delete widget;
  }
  delete handle;
}

void TQtWidgetSet::ApplyAll(TControl& control) {
  TWSHandle& h = *control.WSHandle();
  TQtAdapter& adapter = *h.Adapter;
  bool form = dynamic_cast<TCustomForm*>(&control) != nullptr;
  h.Applying = true;
  adapter.ApplyStyle(control, h);
  adapter.ApplyText(control, h);
  adapter.ApplyColor(control, h);
  h.Widget->setFont(ToQFont(control.Font()));
  h.Widget->setToolTip(control.ShowHint() ? Q(control.Hint()) : QString());
  adapter.ApplyCursor(control, h);
  h.Widget->setEnabled(control.Enabled());
  adapter.ApplyContents(control, h);
  adapter.ApplySelection(control, h);
  adapter.ApplyBounds(control, h);
  if (auto* windowed = dynamic_cast<TWinControl*>(&control); windowed && !form)
    h.Widget->setFocusPolicy(FocusPolicyOf(*windowed));
  else if (!form)
    h.Widget->setFocusPolicy(Qt::NoFocus);
  h.Applying = false;
  if (!form) adapter.ApplyVisible(control, h);
}

void TQtWidgetSet::Changed(TControl& control, TWSChange change) {
  TWSHandle* handle = control.WSHandle();
  if (!handle || !handle->Widget) return;
  TWSHandle& h = *handle;
  TQtAdapter& adapter = *h.Adapter;
  h.Applying = true;
  switch (change) {
    case wcBounds: adapter.ApplyBounds(control, h); break;
    case wcVisible:
      h.Applying = false;
      adapter.ApplyVisible(control, h);
      break;
    case wcEnabled: h.Widget->setEnabled(control.Enabled()); break;
    case wcText: adapter.ApplyText(control, h); break;
    case wcColor: adapter.ApplyColor(control, h); break;
    case wcFont:
      h.Widget->setFont(ToQFont(control.Font()));
      adapter.ApplyColor(control, h);
      break;
    case wcHint: h.Widget->setToolTip(control.ShowHint() ? Q(control.Hint()) : QString()); break;
    case wcCursor: adapter.ApplyCursor(control, h); break;
    case wcTabOrder: ApplyTabOrder(control); break;
    case wcContents: adapter.ApplyContents(control, h); break;
    case wcSelection: adapter.ApplySelection(control, h); break;
    case wcStyle: adapter.ApplyStyle(control, h); break;
    case wcMenu: adapter.ApplyMenu(control, h); break;
    case wcRepaint: adapter.Repaint(control, h); break;
  }
  h.Applying = false;
}

void TQtWidgetSet::RowsChanged(TControl& control, TWSRowChange change, int first, int count) {
  TWSHandle* handle = control.WSHandle();
  if (handle && handle->Widget && handle->Adapter->RowsChanged(control, *handle, change, first, count)) return;
  Changed(control, change == rcSelection ? wcSelection : wcContents);
}

void TQtWidgetSet::ApplyTabOrder(TControl& control) {
  auto* parent = dynamic_cast<TWinControl*>(&control);
  if (!parent) return;
  QWidget* previous = nullptr;
  for (TWinControl* child : parent->TabList()) {
    QWidget* widget = HandleOf(child) ? HandleOf(child)->Widget.data() : nullptr;
    if (!widget) continue;
    widget->setFocusPolicy(FocusPolicyOf(*child));
    if (previous && child->TabStop()) QWidget::setTabOrder(previous, widget);
    if (child->TabStop()) previous = widget;
  }
}

void TQtWidgetSet::SendKey(TWinControl& control, Word key, bool shift) {
  TWSHandle* h = control.WSHandle();
  if (!h || !h->Widget) {
    InactiveWidgetSet().SendKey(control, key, shift);
    return;
  }
  int qtKey = key == VK_RETURN   ? int(Qt::Key_Return)
              : key == VK_ESCAPE ? int(Qt::Key_Escape)
              : key == VK_SPACE  ? int(Qt::Key_Space)
                                 : int(key);
  Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
  // A printable key types its character, as the keyboard would.
  QString text = key >= 0x20 && key < 0x7F ? QString(QChar(key)) : QString();
  if (key >= 'A' && key <= 'Z' && !shift) text = text.toLower();
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  if (key == VK_TAB) {
    // Qt moves the focus on Tab through the window, not the widget.
    if (TCustomForm* form = control.GetParentForm()) form->SelectNext(!shift);
    return;
  }
  // A window made of several widgets takes keys where it takes the focus.
  QWidget* target = h->Widget->focusProxy() ? h->Widget->focusProxy() : h->Widget.data();
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

void TQtWidgetSet::RunUntil(const std::function<bool()>& done) {
  // A safety tick: done() is looked at even if a wake-up were missed.
  QTimer tick;
  tick.start(100);
  while (!done()) {
    try {
      CheckSynchronize(0);
    } catch (...) {
      Application->HandleException(Application);
    }
    if (done()) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

// Set when the program ends: Qt's own static data may already be gone when
// the application object frees the last forms, so from then on their
// windows are left to the end of the process instead of being destroyed.
namespace {
std::atomic<bool> ShuttingDown{false};
}  // namespace

// Messages to this process's windows are read by the event loop itself:
// a sender's line reaches its handler without waking a second thread first.
void WatchWindowConnections() {
  SetWindowConnectionWatch([](TWindowConnection* connection, int fd) {
    // On the listener thread: the notifier is made on the user-interface
    // thread, in its next turn.
    QMetaObject::invokeMethod(
        qApp,
        [connection, fd] {
          auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
          // Whether the connection's handler runs, and whether the notifier
          // was set aside meanwhile. Changing what the loop watches wakes
          // the loop each time, so it is done only when an event loop
          // inside the handler comes back to the same connection.
          auto serving = std::make_shared<bool>(false);
          auto parked = std::make_shared<bool>(false);
          QObject::connect(notifier, &QSocketNotifier::activated, notifier, [connection, notifier, serving, parked] {
            if (*serving) {
              notifier->setEnabled(false);
              *parked = true;
              return;
            }
            *serving = true;
            bool sound = ServeWindowConnection(connection);
            *serving = false;
            if (sound) {
              if (*parked) notifier->setEnabled(true);
              *parked = false;
              return;
            }
            notifier->setEnabled(false);
            notifier->deleteLater();
            EndWindowConnection(connection);
          });
        },
        Qt::QueuedConnection);
  });
}

TWidgetSet& WidgetSet() {
  if (!ShuttingDown && QCoreApplication::instance() &&
      qobject_cast<QApplication*>(QCoreApplication::instance()))
    return QtWidgetSet();
  return InactiveWidgetSet();
}

void StartWidgetSet() {
  if (!QCoreApplication::instance()) {
    // Without a display the windows go to the offscreen platform, so a
    // program started without one still runs instead of aborting.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::atexit([] { ShuttingDown = true; });
    // The forms freed after that give their handles to the inactive widget
    // set, which frees the records only: the widgets stay, as said above.
    SetWSHandleRelease([](TWSHandle* handle) { delete handle; });
    WatchWindowConnections();
  }
  KeepQtSettingsOut();
  InstallQtMessageBoxSeam();
}
