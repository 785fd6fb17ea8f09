// What the Qt windows show of the controls' state, and the user's typing
// coming back into the controls: the seam seen from the toolkit's side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QListView>
#include <QTableView>
#include <QWidget>

#include <QClipboard>
#include <QMimeData>
#include <QTextCursor>

#include "Clipbrd.h"
#include "DialogSeam.h"
#include "Grids.h"
#include "gui_fixture.h"

namespace {

// Hidden windows left by earlier tests with the same title are skipped. The function returns
// nullptr when no window matches, which is why each caller asserts.
QWidget* WindowTitled(const char* title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

// Each widget carries its control's address in the "vclControl" property, and the first widget of
// type W holding this control is returned. The template keyword is needed because the type of w
// depends on W.
template <class W>
W* ChildNamedBy(QWidget* window, const TControl* control) {
  for (W* w : window->findChildren<W*>())
    if (w->property("vclControl").template value<void*>() == control) return w;
  return nullptr;
}

TEST(QtWindows, ShowTheFormsStateAndGeometry) {
  Tf_probe_login form(nullptr);
  form.Show();
  QWidget* window = WindowTitled("Login");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(222, 155));
  auto* password = ChildNamedBy<QLineEdit>(window, form.Password());
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->geometry(), QRect(74, 62, 137, 21));
  auto* label = ChildNamedBy<QLabel>(window, form.Label1());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Password");
  EXPECT_TRUE(label->font().bold());

  // Changes made after Show must reach the live window at once.
  form.SetCaption("Login to SYBASE");
  EXPECT_EQ(window->windowTitle(), "Login to SYBASE");
  form.Password()->SetEnabled(false);
  EXPECT_FALSE(password->isEnabled());
  form.SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // In Qt, changing a window's flags hides it, so this checks that the seam shows the form again.
  EXPECT_TRUE(window->isVisible());
  form.SetFormStyle(fsNormal);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  form.Hide();
  EXPECT_FALSE(window->isVisible());
}

TEST(QtWindows, TypingReachesTheControlsAndFiresOnChange) {
  Tf_probe_login form(nullptr);
  TDialogRecorder dialogs;
  int changes = 0;
  form.username()->OnChange = [&](TObject*) { ++changes; };
  // The answer runs while ShowModal's loop is active, as the user would type. The text ends as
  // "sa" with OnChange fired once per character, and Return ends the loop with mrOk.
  dialogs.SetAnswer([&](TDialogRequest&) {
    form.username()->SetFocus();
    for (char c : String("SA")) SendKey(*form.username(), static_cast<Word>(c));
    SendKey(*form.username(), VK_RETURN);
    return 0;
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.username()->Text(), "sa");
  EXPECT_EQ(changes, 2);
}

TEST(QtWindows, EnterInAMemoIsALineBreakNotTheDefaultButton) {
  Tf_probe_login form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(0, 0, 100, 50);
  memo->SetTabStop(true);
  TDialogRecorder dialogs;
  // In a memo, Return inserts a line break, stored as "\r\n", instead of pressing the default
  // button, so the modal result stays mrNone. The answer's mrIgnore is then what ShowModal
  // returns.
  dialogs.SetAnswer([&](TDialogRequest& request) {
    memo->SetFocus();
    SendKey(*memo, 'A');
    SendKey(*memo, VK_RETURN);
    SendKey(*memo, 'B');
    EXPECT_EQ(request.Form->ModalResult(), mrNone);
    return int(mrIgnore);
  });
  EXPECT_EQ(form.ShowModal(), mrIgnore);
  EXPECT_EQ(memo->Text(), "a\r\nb");
  EXPECT_EQ(memo->Lines().Count(), 2);
}

TEST(QtWindows, AnOnEnterHandlerMovesTheFocusOn) {
  // The message window's text area hands the focus to its OK button.
  Tf_probe_login form(nullptr);
  form.username()->OnEnter = [&](TObject*) { form.OKBtn()->SetFocus(); };
  TDialogRecorder dialogs;
  String focused;
  dialogs.SetAnswer([&](TDialogRequest&) {
    form.username()->SetFocus();
    // Lets the focus change requested by OnEnter take effect before ActiveControl is read.
    Application->ProcessMessages();
    focused = form.ActiveControl()->Name();
    return 0;
  });
  form.ShowModal();
  EXPECT_EQ(focused, "OKBtn");
  QWidget* focus = QApplication::focusWidget();
  (void)focus;
}

TEST(QtWindows, ATextAreaShowsItsCursorOverItsText) {
  TForm form(nullptr);
  form.SetCaption("Cursor probe");
  auto* edit = new TRichEdit(&form);
  edit->SetParent(&form);
  edit->SetCursor(crArrow);
  form.Show();
  QWidget* window = WindowTitled("Cursor probe");
  ASSERT_NE(window, nullptr);
  auto* area = ChildNamedBy<QPlainTextEdit>(window, edit);
  ASSERT_NE(area, nullptr);
  // The cursor is read from the viewport, which is the part of a Qt text area that lies over the
  // text. The change after Show must reach it live.
  EXPECT_EQ(area->viewport()->cursor().shape(), Qt::ArrowCursor);
  edit->SetCursor(crHandPoint);
  EXPECT_EQ(area->viewport()->cursor().shape(), Qt::PointingHandCursor);
  form.Hide();
}

// Bytes that are not UTF-8 show as one replacement character each; a
// selection the user makes over them gives back the bytes the memo was
// given, and the clipboard carries them unchanged.
TEST(QtWindows, ASelectionOverBytesThatAreNotUtf8GivesBackTheBytes) {
  TForm form(nullptr);
  form.SetCaption("Bytes probe");
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetReadOnly(true);
  const String text = "a\xFF" "b\xE2\x82" "c\x80\xC3\xA9\xED\xA0\x80" "d\xF0\x9F\x98\x80";
  memo->SetText(text);
  form.Show();
  auto* area = ChildNamedBy<QPlainTextEdit>(WindowTitled("Bytes probe"), memo);
  ASSERT_NE(area, nullptr);
  QString shown = area->toPlainText();
  // The window shows Qt's decoding of the same bytes.
  EXPECT_EQ(shown, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // TextLength counts characters as the window shows them, in UCS-4 units, not bytes.
  EXPECT_EQ(static_cast<int>(shown.toUcs4().size()), memo->TextLength());

  struct Case {
    int from, to;  // in the window's UTF-16 positions
    String bytes;
  } cases[] = {
      {1, 2, "\xFF"},
      {2, 5, "b\xE2\x82"},
      {6, 8, "\x80\xC3\xA9"},
      {8, 12, "\xED\xA0\x80" "d"},
      {12, 14, "\xF0\x9F\x98\x80"},
      {0, static_cast<int>(shown.size()), text},
  };
  // Each case selects a range in the window's own positions, and SelText must map it back to the
  // bytes the memo holds under that range. The last case selects the whole text.
  for (const Case& c : cases) {
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);  // as the user's drag leaves it
    EXPECT_EQ(memo->SelText(), c.bytes) << c.from << ".." << c.to;
    memo->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), c.bytes);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard's text/plain data carries the raw bytes, not a re-encoding of what is shown.
    EXPECT_EQ(data->data("text/plain"), QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
    // A program that reads the clipboard as text sees what the window shows.
    EXPECT_EQ(data->text(), shown.mid(c.from, c.to - c.from));
  }
  form.Hide();
}

TEST(QtWindows, ARightClickOnAListOpensItsPopupMenu) {
  Tf_probe_layout form(nullptr);
  form.Show();
  auto* list = form.Find<TListBox>("lb");
  TDialogRecorder dialogs;
  int copies = 0;
  form.Find<TMenuItem>("Copy1")->OnClick = [&](TObject*) { ++copies; };
  dialogs.SetAnswer([](TDialogRequest& request) {
    // Clicking the menu's first item stands in for the user's choice.
    if (request.Kind == dkPopupMenu) request.Menu->Items()->Items(0)->Click();
    return 0;
  });
  QWidget* window = WindowTitled("Kestrune");
  ASSERT_NE(window, nullptr);
  auto* view = ChildNamedBy<QListView>(window, list);
  ASSERT_NE(view, nullptr);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
  // sendEvent delivers the event synchronously, so the popup has been answered and the click
  // counted by the next line.
  QApplication::sendEvent(view->viewport(), &event);
  EXPECT_EQ(copies, 1);
  auto records = dialogs.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, dkPopupMenu);
  EXPECT_EQ(form.Find<TPopupMenu>("PopupMenu1")->PopupComponent(), list);
  form.Hide();
}

// A grid whose rows are computed, as a data-aware grid reads its dataset.
class TSquareGrid : public TDrawGrid {
 public:
  using TDrawGrid::TDrawGrid;
  int Offset = 0;
  // Changed(wcContents) tells the view that the contents changed, so it reads the cells again and
  // does not keep the old texts.
  void Shift(int offset) {
    Offset = offset;
    Changed(wcContents);
  }

 protected:
  // Cells are computed on demand, so a million rows need no storage. For example, column 5 of row
  // 999999 gives 4999995, and after Shift(1), column 4 of row 3 gives 13.
  String CellText(int col, int row) const override { return std::to_string(col * row + Offset); }
};

TEST(QtWindows, AGridShowsTheRowsItsDescendantGives) {
  TForm form(nullptr);
  form.SetCaption("Grid probe");
  auto* grid = new TSquareGrid(&form);
  grid->SetParent(&form);
  grid->SetRowCount(1000000);
  grid->SetColCount(6);
  form.Show();
  QWidget* window = WindowTitled("Grid probe");
  ASSERT_NE(window, nullptr);
  auto* view = ChildNamedBy<QTableView>(window, grid);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->model()->rowCount(), 1000000);
  EXPECT_EQ(view->model()->data(view->model()->index(999999, 5)).toString(), "4999995");
  grid->Shift(1);
  // Lets the change notice reach the view before it is read.
  Application->ProcessMessages();
  EXPECT_EQ(view->model()->data(view->model()->index(3, 4)).toString(), "13");
  form.Hide();
}

// Serves the event loop until the view shows `rows` rows (the view catches
// up at most once a frame, and only once it has been told of a change).
bool ViewReaches(QTableView* view, int rows) {
  QElapsedTimer timer;
  timer.start();
  while (view->model()->rowCount() != rows && timer.elapsed() < 2000) Application->ProcessMessages();
  return view->model()->rowCount() == rows;
}

// A fill that grows the row count with each row it writes (one change notice
// a row) reaches the view whole: every row, its texts, and the row count
// rules of SetRowCount (the fixed rows and the current row follow a shrink).
TEST(QtWindows, RowsWrittenWithTheirRowCountReachTheView) {
  TForm form(nullptr);
  form.SetCaption("Fill probe");
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->SetColCount(3);
  grid->SetRowCount(2);
  form.Show();
  QWidget* window = WindowTitled("Fill probe");
  ASSERT_NE(window, nullptr);
  auto* view = ChildNamedBy<QTableView>(window, grid);
  ASSERT_NE(view, nullptr);
  for (int row = 1; row <= 5000; ++row)
    grid->SetRows(row, {std::to_string(row), "v" + std::to_string(row)}, row + 2);
  EXPECT_EQ(grid->RowCount(), 5002);
  ASSERT_TRUE(ViewReaches(view, 5002));
  EXPECT_EQ(view->model()->data(view->model()->index(4321, 1)).toString(), "v4321");
  EXPECT_EQ(view->model()->data(view->model()->index(5000, 0)).toString(), "5000");

  // Only the row count changes: the view still hears of it.
  grid->SetRows(9000, {}, 3);
  EXPECT_TRUE(ViewReaches(view, 3));
  // Column 1 of row 2 survived the shrink to three rows.
  EXPECT_EQ(grid->Cells(1, 2), "v2");
  grid->SetFixedRows(2);
  grid->SetRow(2);
  // Shrinking to one row pulls FixedRows down from 2 to 1 and the current row from 2 to 0, and the
  // written row is padded to the three columns.
  grid->SetRows(0, {"top"}, 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->Row(), 0);
  EXPECT_EQ(grid->Rows(0), (std::vector<String>{"top", "", ""}));
  // A negative row is refused with EStringListError before the count changes, so the grid keeps
  // its one row.
  EXPECT_THROW(grid->SetRows(-1, {"x"}, 4), EStringListError);
  EXPECT_EQ(grid->RowCount(), 1);
  form.Hide();
}

TEST(QtWindows, ARadioGroupShowsItsItemsAndTakesTheUsersChoice) {
  TForm form(nullptr);
  form.SetCaption("Direction probe");
  auto* group = new TRadioGroup(&form);
  group->SetParent(&form);
  group->SetBounds(8, 8, 185, 105);
  // The newline splits the text into two items, and item 1 starts checked.
  group->Items().SetText("In\nOut");
  group->SetItemIndex(1);
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  form.Show();
  QWidget* window = WindowTitled("Direction probe");
  ASSERT_NE(window, nullptr);
  auto radios = window->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  EXPECT_EQ(radios[0]->text(), "In");
  EXPECT_FALSE(radios[0]->isChecked());
  EXPECT_TRUE(radios[1]->isChecked());
  // Clicking a radio button updates ItemIndex, fires OnClick once, and unchecks the other button.
  radios[0]->click();
  EXPECT_EQ(group->ItemIndex(), 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(radios[0]->isChecked());
  EXPECT_FALSE(radios[1]->isChecked());
  form.Hide();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    // Returns false so the paint still reaches the widget, which is only counted.
    return false;
  }
};

TEST(QtWindows, AnEditRepaintedAfterEveryChangeIsPaintedAtMostOnceAFrame) {
  Tf_probe_login form(nullptr);
  form.Show();
  QWidget* window = WindowTitled("Login");
  ASSERT_NE(window, nullptr);
  TEdit* edit = form.username();
  auto* line = ChildNamedBy<QLineEdit>(window, edit);
  ASSERT_NE(line, nullptr);
  edit->SetText("first");
  EXPECT_EQ(line->text(), "first") << "a text set without repaints shows at once";

  for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the window is exposed
  PaintCounter counter;
  line->installEventFilter(&counter);
  QElapsedTimer clock;
  clock.start();
  constexpr int kChanges = 2000;
  for (int i = 1; i <= kChanges; ++i) {
    edit->SetText(IntToStr(i));
    // Each change asks for a repaint. The seam paints the first at once and coalesces the rest to
    // frames, so 2000 changes do not give 2000 paints.
    edit->Repaint();
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(edit->Text(), IntToStr(kChanges)) << "the control holds every text";
  EXPECT_GE(counter.Paints, 1) << "the first repaint paints at once";
  // A frame is taken as 16 ms, with room for two extra paints at the start and end of the loop.
  EXPECT_LE(counter.Paints, elapsed / 16 + 2) << "at most one paint a frame";
  // The last text reaches the window when the event loop runs again.
  while (line->text() != QString::number(kChanges) && clock.elapsed() < elapsed + 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(line->text(), QString::number(kChanges));
  line->removeEventFilter(&counter);
  form.Hide();
}

}  // namespace
