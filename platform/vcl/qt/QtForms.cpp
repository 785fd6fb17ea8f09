// The windows of forms: a top-level Qt window with a client area for the
// form's controls and its menu bar above, the window's flags from the
// form's border style and icons, and its states (normal, maximised,
// minimised). What the window manager or the user does to the window's
// place and size reaches the form through WSMovedOrResized.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

// The window of a form.
class TFormWindow : public QWidget {
 public:
  explicit TFormWindow(TCustomForm* form) : FForm(form) { setAttribute(Qt::WA_DeleteOnClose, false); }
  TCustomForm* FForm;
  bool FUpdating = false;
  // Where the window was, and the size of its inside, before it was
  // maximised: what it goes back to when it is restored.
  QRect FNormal;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The size the window got on its way to the screen reaches the form.
    Report();
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!Dying(FForm)) Guard(FForm, [&] { FForm->WSCloseRequested(); });
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) KeepFromMinimised();
    if (event->type() == QEvent::ActivationChange && !Dying(FForm) && isVisible()) {
      Guard(FForm, [&] {
        if (isActiveWindow())
          FForm->WSActivated();
        else
          FForm->WSDeactivated();
      });
    }
    QWidget::changeEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    Report();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    Report();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!HandleKey(FForm, event)) QWidget::keyPressEvent(event);
  }

 private:
  // Some window managers (openbox) draw a minimise button on every window
  // with a title bar, whatever it asks for. A window without one that is
  // minimised all the same comes straight back: a modal dialog minimised
  // where no task bar shows it would hold its program with nothing to see.
  void KeepFromMinimised() {
    if (!(windowState() & Qt::WindowMinimized) || (windowFlags() & Qt::WindowMinimizeButtonHint)) return;
    if (Dying(FForm) || FForm->WindowState() == wsMinimized) return;
    QPointer<TFormWindow> guard(this);
    QTimer::singleShot(0, this, [guard] {
      if (!guard || !(guard->windowState() & Qt::WindowMinimized)) return;
      guard->setWindowState(guard->windowState() & ~Qt::WindowMinimized);
      guard->show();
      guard->activateWindow();
    });
  }

  void Report() {
    if (FUpdating || Dying(FForm) || !isVisible()) return;
    TWSHandle* handle = FForm->WSHandle();
    int menu = handle && handle->MenuBar && !handle->MenuBar->isHidden() ? handle->MenuBar->height() : 0;
    // The menu bar spans the window's width, whoever sized the window.
    if (menu > 0 && handle->MenuBar->width() != width()) handle->MenuBar->setGeometry(0, 0, width(), menu);
    if (handle && handle->Client) handle->Client->setGeometry(0, menu, width(), std::max(height() - menu, 0));
    Guard(FForm, [&] { FForm->WSMovedOrResized(x(), y(), width(), std::max(height() - menu, 0)); });
  }
};

// The window's type and the title-bar buttons it asks for, as the platform
// draws them: a close button and the window menu with biSystemMenu, and
// beside them minimise and maximise with their icons, on a window with a
// full frame only (a dialog or a tool window never has them).
Qt::WindowFlags WindowFlagsFor(const TCustomForm& form) {
  TFormBorderStyle style = form.BorderStyle();
  Qt::WindowFlags flags = style == bsDialog                                 ? Qt::Dialog
                          : style == bsToolWindow || style == bsSizeToolWin ? Qt::Tool
                                                                            : Qt::Window;
  if (style == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    TBorderIcons icons = form.BorderIcons();
    bool fullFrame = style == bsSingle || style == bsSizeable;
    if (icons.Contains(biSystemMenu)) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (fullFrame && icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
      if (fullFrame && icons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    }
  }
  if (form.FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

int MenuHeight(TWSHandle& h) { return h.MenuBar && !h.MenuBar->isHidden() ? h.MenuBar->sizeHint().height() : 0; }

class TFormAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget*, TWSHandle& handle) override {
    auto* window = new TFormWindow(static_cast<TCustomForm*>(&control));
    window->setWindowFlag(Qt::Window);
    handle.Client = new QWidget(window);
    return window;
  }

  void ApplyBounds(TControl& control, TWSHandle& h) override {
    auto& form = static_cast<TCustomForm&>(control);
    auto* window = static_cast<TFormWindow*>(h.Widget.data());
    window->FUpdating = true;
    int menu = MenuHeight(h);
    if (h.MenuBar) h.MenuBar->setGeometry(0, 0, form.ClientWidth(), menu);
    if (form.WindowState() != wsMaximized) {
      // The form keeps the size it was given; the real window is held to the
      // largest a window system accepts (X11 sizes are 16-bit), so a form of
      // absurd size does not allocate a backing store of gigabytes.
      constexpr int kMaxWindowExtent = 32767;
      int width = std::min(form.ClientWidth(), kMaxWindowExtent);
      int height = std::min(form.ClientHeight() + menu, kMaxWindowExtent);
      window->move(form.Left(), form.Top());
      window->resize(width, height);
      if (form.BorderStyle() != bsSizeable && form.BorderStyle() != bsSizeToolWin)
        window->setFixedSize(width, height);
      else
        window->setMinimumSize(0, 0), window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (h.Client) h.Client->setGeometry(0, menu, window->width(), std::max(window->height() - menu, 0));
    window->FUpdating = false;
  }

  void ApplyVisible(TControl& control, TWSHandle& h) override {
    auto& form = static_cast<TCustomForm&>(control);
    if (!form.Visible()) {
      h.Widget->hide();
      return;
    }
    h.Widget->setWindowModality(form.Modal() ? Qt::ApplicationModal : Qt::NonModal);
    ApplyBounds(control, h);
    if (form.WindowState() == wsMaximized)
      Maximise(form, h);
    else if (form.WindowState() == wsMinimized)
      h.Widget->showMinimized();
    else
      h.Widget->show();
  }

  void ApplyText(TControl& control, TWSHandle& h) override { h.Widget->setWindowTitle(Q(control.Caption())); }

  void ApplyColor(TControl& control, TWSHandle& h) override {
    if (h.Client) SetColors(h.Client, control, false, true);
  }

  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& form = static_cast<TCustomForm&>(control);
    QWidget* w = h.Widget;
    Qt::WindowFlags flags = WindowFlagsFor(form);
    if (w->windowFlags() != flags) {
      bool visible = w->isVisible();
      bool wasActive = w->isActiveWindow();
      w->setWindowFlags(flags);
      if (visible) {
        h.Applying = false;
        ApplyVisible(control, h);
        if (wasActive) Reactivate(w);
      }
    }
    if (w->isVisible()) {
      bool maximized = form.WindowState() == wsMaximized;
      if (maximized && !w->isMaximized())
        Maximise(form, h);
      else if (!maximized && w->isMaximized())
        Restore(form, h);
    }
  }

  void ApplyMenu(TControl& control, TWSHandle& h) override {
    ApplyMenuBar(static_cast<TCustomForm&>(control), h);
    ApplyBounds(control, h);
  }

 private:
  // A window made again for new flags (stay on top) is active again if it
  // was: the window system is asked to focus it (without a window manager
  // nobody else would), and the application is told, since Qt keeps the
  // window's QWindow and the focus with it, so that no change of focus
  // tells it. A window that is not active shows no hints.
  static void Reactivate(QWidget* w) {
    w->activateWindow();
    if (QGuiApplication::focusWindow() == w->windowHandle() && !w->isActiveWindow()) QApplication::setActiveWindow(w);
  }

  // A maximised window is placed at its normal bounds and asks for the
  // maximised state: a window manager then knows those bounds as the ones
  // to restore and gives the window the work area itself. Where nothing
  // acts on the state (a bare X server) the window would keep its designed
  // size: if it still has it a moment later, it takes the work area of its
  // screen itself. The form hears the size from the window's resize, and
  // its controls follow.
  void Maximise(TCustomForm& form, TWSHandle& h) {
    auto* window = static_cast<TFormWindow*>(h.Widget.data());
    if (!window->isMaximized()) {
      window->FNormal = QRect(form.Left(), form.Top(), form.ClientWidth(), form.ClientHeight() + MenuHeight(h));
      PlaceNormal(*window);
    }
    window->showMaximized();
    QPointer<TFormWindow> guard(window);
    QTimer::singleShot(WindowManagerGrace, window, [guard] {
      if (!guard || !guard->isMaximized() || guard->size() != guard->FNormal.size()) return;
      QScreen* screen = guard->screen() ? guard->screen() : QGuiApplication::primaryScreen();
      if (screen) guard->setGeometry(screen->availableGeometry());
    });
  }

  // How long a window manager is given to maximise a window, in milliseconds.
  static constexpr int WindowManagerGrace = 250;

  // Back from maximised: the window returns to where it was before,
  // whether or not a window manager remembered it.
  void Restore(TCustomForm&, TWSHandle& h) {
    auto* window = static_cast<TFormWindow*>(h.Widget.data());
    window->showNormal();
    if (window->FNormal.isValid()) PlaceNormal(*window);
  }

  // A form's Left and Top place its frame, as ApplyBounds does: moving the
  // window (not setting its client geometry) keeps a form designed at 0,0
  // with its title bar on the screen under a window manager.
  static void PlaceNormal(TFormWindow& window) {
    window.resize(window.FNormal.size());
    window.move(window.FNormal.topLeft());
  }
};

}  // namespace

namespace qt_internal {

TQtAdapter* FormAdapterFor(TControl& control) {
  static TFormAdapter adapter;
  return dynamic_cast<TCustomForm*>(&control) ? &adapter : nullptr;
}

}  // namespace qt_internal
