// A maximised form on a windowing system that does nothing of its own for
// the maximised state: the window takes the work area of its screen, the
// form hears its real size and its aligned controls follow; restored, the
// form is back at its designed bounds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include "gui_fixture.h"

namespace {

QWidget* WindowOf(const TControl& control) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->property("vclControl").value<void*>() == &control) return top;
  return nullptr;
}

void RunWaitingEvents() {
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

int MenuHeight(QWidget* window) {
  QMenuBar* bar = window->findChild<QMenuBar*>();
  return bar && !bar->isHidden() ? bar->height() : 0;
}

// The monitor-like probe: tool bar and panel at the top, the list filling
// the middle, splitter and memo at the bottom.
void ExpectLaidOutTo(Tf_probe_layout& form, int width, int height) {
  auto* list = form.Find<TListBox>("lb");
  auto* memo = form.Find<TMemo>("m_sql");
  auto* splitter = form.Find<TSplitter>("Splitter1");
  EXPECT_EQ(form.ClientWidth(), width);
  EXPECT_EQ(form.ClientHeight(), height);
  EXPECT_EQ(form.Find<TToolBar>("ToolBar1")->Width(), width);
  EXPECT_EQ(list->Width(), width);
  EXPECT_EQ(memo->Width(), width);
  EXPECT_EQ(memo->Top() + memo->Height(), height) << "the memo is not at the bottom";
  EXPECT_EQ(memo->Height(), 62);
  EXPECT_EQ(splitter->Top() + splitter->Height(), memo->Top());
  EXPECT_EQ(list->Top() + list->Height(), splitter->Top()) << "the list does not fill the middle";
}

TEST(MaximisedForm, TakesTheWorkAreaOfItsScreenAndItsControlsFollow) {
  Tf_probe_layout form(nullptr);
  ASSERT_EQ(form.ClientWidth(), 400);
  form.SetWindowState(wsMaximized);
  form.Show();
  RunWaitingEvents();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isMaximized());
  QRect area = window->screen()->availableGeometry();
  ASSERT_GT(area.width(), 400);
  // The platform may keep a few pixels for a frame it draws itself.
  EXPECT_GE(window->width(), area.width() - 16);
  EXPECT_LE(window->width(), area.width());
  EXPECT_GE(window->height(), area.height() - 40);
  EXPECT_LE(window->height(), area.height());
  ExpectLaidOutTo(form, window->width(), window->height() - MenuHeight(window));
  QMenuBar* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->width(), window->width()) << "the menu bar kept the designed width";
  form.Hide();
}

TEST(MaximisedForm, RestoredItIsBackAtItsDesignedBounds) {
  Tf_probe_layout form(nullptr);
  form.SetWindowState(wsMaximized);
  form.Show();
  RunWaitingEvents();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  ASSERT_GT(form.ClientWidth(), 400);
  form.SetWindowState(wsNormal);
  RunWaitingEvents();
  EXPECT_FALSE(window->isMaximized());
  ExpectLaidOutTo(form, 400, 300);
  EXPECT_EQ(window->width(), 400);
  // Maximised again while shown, it fills the screen once more.
  form.SetWindowState(wsMaximized);
  RunWaitingEvents();
  EXPECT_GT(form.ClientWidth(), 400);
  ExpectLaidOutTo(form, window->width(), window->height() - MenuHeight(window));
  form.Hide();
}

// What the window shows of the client area: the form's client area sits
// under the menu bar and reaches the window's bottom edge, and each aligned
// control's window is where the control is, so nothing at the bottom is cut
// off, in each state the window passes through.
QWidget* ShownBy(QWidget* window, const TControl* control) {
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->property("vclControl").value<void*>() == control) return w;
  return nullptr;
}

void ExpectWindowShowsTheClientArea(Tf_probe_layout& form) {
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  auto* memo = form.Find<TMemo>("m_sql");
  QWidget* memoWindow = ShownBy(window, memo);
  ASSERT_NE(memoWindow, nullptr);
  QWidget* client = memoWindow->parentWidget();
  EXPECT_EQ(client->geometry(), QRect(0, MenuHeight(window), window->width(), window->height() - MenuHeight(window)));
  EXPECT_EQ(client->height(), form.ClientHeight());
  EXPECT_EQ(client->width(), form.ClientWidth());
  for (TControl* control : {static_cast<TControl*>(memo), static_cast<TControl*>(form.Find<TListBox>("lb")),
                            static_cast<TControl*>(form.Find<TSplitter>("Splitter1"))}) {
    QWidget* shown = ShownBy(window, control);
    ASSERT_NE(shown, nullptr) << control->Name();
    EXPECT_EQ(shown->geometry(), QRect(control->Left(), control->Top(), control->Width(), control->Height()))
        << control->Name();
  }
  EXPECT_EQ(memoWindow->geometry().bottom() + 1, client->height()) << "the memo's bottom is cut off";
}

TEST(MaximisedForm, EveryStateShowsTheWholeClientArea) {
  Tf_probe_layout form(nullptr);
  form.Show();
  RunWaitingEvents();
  ExpectWindowShowsTheClientArea(form);
  form.SetWindowState(wsMaximized);
  RunWaitingEvents();
  ExpectWindowShowsTheClientArea(form);
  form.SetWindowState(wsNormal);
  RunWaitingEvents();
  ExpectWindowShowsTheClientArea(form);
  EXPECT_EQ(form.ClientHeight(), 300);
  form.Hide();
}

// The title-bar buttons a window asks for follow the form's border style
// and icons as the platform draws them.
struct TitleBarCase {
  TFormBorderStyle style;
  TBorderIcons icons;
  Qt::WindowType type;
  bool close, minimise, maximise;
};

class TitleBarButtons : public ::testing::TestWithParam<TitleBarCase> {};

TEST_P(TitleBarButtons, FollowTheBorderStyleAndIcons) {
  const TitleBarCase& c = GetParam();
  TForm form(nullptr);
  form.SetBorderStyle(c.style);
  form.SetBorderIcons(c.icons);
  form.Show();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_EQ(window->windowType(), c.type);
  // Only the buttons asked for: Qt adds its defaults unless told to customise.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.close);
  EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), c.close);
  EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimise);
  EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), c.maximise);
  form.Hide();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TitleBarButtons,
    ::testing::Values(
        // The about box: a dialog frame without any button.
        TitleBarCase{bsDialog, {}, Qt::Dialog, false, false, false},
        TitleBarCase{bsDialog, {biSystemMenu, biMinimize, biMaximize}, Qt::Dialog, true, false, false},
        TitleBarCase{bsSizeable, {biSystemMenu, biMinimize, biMaximize}, Qt::Window, true, true, true},
        TitleBarCase{bsSingle, {biSystemMenu, biMinimize}, Qt::Window, true, true, false},
        TitleBarCase{bsSizeable, {biMinimize, biMaximize}, Qt::Window, false, false, false},
        TitleBarCase{bsToolWindow, {biSystemMenu, biMaximize}, Qt::Tool, true, false, false}));

// A window manager that draws a minimise button regardless does not make a
// window without one disappear.
TEST(TitleBarButtons, AWindowWithoutMinimiseComesBackWhenMinimised) {
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetBorderIcons({});
  dialog.Show();
  QWidget* window = WindowOf(dialog);
  ASSERT_NE(window, nullptr);
  window->showMinimized();  // as the window manager's button does
  RunWaitingEvents();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());

  TForm main(nullptr);
  main.Show();
  QWidget* mainWindow = WindowOf(main);
  ASSERT_NE(mainWindow, nullptr);
  mainWindow->showMinimized();
  RunWaitingEvents();
  EXPECT_TRUE(mainWindow->isMinimized()) << "a window with a minimise button stays minimised";
  mainWindow->showNormal();
  main.Hide();
  dialog.Hide();
}

}  // namespace
