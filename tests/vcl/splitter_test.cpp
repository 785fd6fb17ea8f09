// The splitter as the user meets it: a bar inside its form's window, not a
// window of its own, that resizes the control it borders while it is
// dragged, never below the splitter's smallest size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "gui_fixture.h"

namespace {

QWidget* WidgetOf(const TControl& control) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->property("vclControl").value<void*>() == &control) return top;
    for (QWidget* w : top->findChildren<QWidget*>())
      if (w->property("vclControl").value<void*>() == &control) return w;
  }
  return nullptr;
}

void RunWaitingEvents() {
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

// Sends a mouse event of `type` at `global` (screen pixels) to the bar.
void Mouse(QWidget* bar, QEvent::Type type, QPoint global) {
  Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(bar->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(bar, &event);
}

TEST(Splitter, IsABarInsideItsFormsWindow) {
  Tf_probe_layout form(nullptr);
  form.Show();
  RunWaitingEvents();
  auto* splitter = form.Find<TSplitter>("Splitter1");
  QWidget* bar = WidgetOf(*splitter);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isWindow()) << "the splitter is a window of its own";
  EXPECT_EQ(bar->window(), WidgetOf(form));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry(), QRect(splitter->Left(), splitter->Top(), splitter->Width(), splitter->Height()));
  form.Hide();
}

// The memo below the bar (aligned to the bottom) grows as the bar is
// dragged up and shrinks as it is dragged down, while the mouse moves.
struct TDragCase {
  const char* Name;
  std::vector<int> Moves;  // pointer offsets from the press, in order
  int MemoHeightAfter;     // the memo starts 62 high; MinSize is 30
};

class SplitterDrag : public ::testing::TestWithParam<TDragCase> {};

TEST_P(SplitterDrag, ResizesTheBorderedControlWhileTheMouseMoves) {
  const TDragCase& c = GetParam();
  Tf_probe_layout form(nullptr);
  form.Show();
  RunWaitingEvents();
  auto* splitter = form.Find<TSplitter>("Splitter1");
  auto* memo = form.Find<TMemo>("m_sql");
  ASSERT_EQ(memo->Height(), 62);
  ASSERT_EQ(splitter->MinSize(), 30);
  QWidget* bar = WidgetOf(*splitter);
  ASSERT_NE(bar, nullptr);
  QPoint start = bar->mapToGlobal(bar->rect().center());
  Mouse(bar, QEvent::MouseButtonPress, start);
  for (int offset : c.Moves) Mouse(bar, QEvent::MouseMove, start + QPoint(0, offset));
  EXPECT_EQ(memo->Height(), c.MemoHeightAfter) << "before the button is released";
  EXPECT_EQ(splitter->Top() + splitter->Height(), memo->Top()) << "the bar did not follow";
  Mouse(bar, QEvent::MouseButtonRelease, start + QPoint(0, c.Moves.back()));
  EXPECT_EQ(memo->Height(), c.MemoHeightAfter);
  RunWaitingEvents();
  EXPECT_EQ(WidgetOf(*memo)->height(), c.MemoHeightAfter) << "the memo's window kept its size";
  form.Hide();
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SplitterDrag,
    ::testing::Values(TDragCase{"Up", {-5, -20, -40}, 102}, TDragCase{"DownToTheSmallestSize", {10, 60}, 30},
                      // Past the smallest size and back: the memo grows again
                      // only once the pointer is back where it stopped.
                      TDragCase{"PastTheSmallestSizeAndBack", {60, 40, 32, 20}, 42},
                      TDragCase{"UpAndBack", {-30, 0}, 62}),
    [](const ::testing::TestParamInfo<TDragCase>& info) { return std::string(info.param.Name); });

}  // namespace
