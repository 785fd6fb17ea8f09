// A list box's window follows its items row by row: inserts, deletes and
// selection changes reach the Qt view as the rows they touch (no model
// reset), and the view always shows the rows, order, selection and current
// row the control holds. Also how a row with line breaks is drawn.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <functional>

#include "CheckLst.h"
#include "gui_fixture.h"

namespace {

// The Qt list view behind a control is found through its "vclControl" property, which holds the
// control's address. Every top-level widget's children are searched, and the result is null when
// nothing matches, for example before the form is shown.
QListView* ViewOf(const TControl& control) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QListView* view : top->findChildren<QListView*>())
      if (view->property("vclControl").value<void*>() == &control) return view;
  return nullptr;
}

// Counts the model's announcements.
struct TModelSignals {
  // LastFirst and LastCount describe the latest insert or remove; rows 3 to 5 give a first of 3
  // and a count of 3.
  explicit TModelSignals(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++Resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
      ++Inserts;
      LastFirst = first;
      LastCount = last - first + 1;
    });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
      ++Removes;
      LastFirst = first;
      LastCount = last - first + 1;
    });
  }
  int Resets = 0;
  int Inserts = 0;
  int Removes = 0;
  int LastFirst = -1;
  int LastCount = 0;
};

// What the view shows is what the control holds: row texts in order, the
// selection of each row, and the current row.
void ExpectViewMatches(TCustomListBox& list, QListView* view) {
  QAbstractItemModel* model = view->model();
  // Asking the model for its rowCount is one way the view asks for its rows, so held-back appends
  // get announced by this line.
  ASSERT_EQ(model->rowCount(), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    QModelIndex row = model->index(i, 0);
    EXPECT_EQ(row.data().toString().toStdString(), list.Items()[i]) << "row " << i;
    EXPECT_EQ(view->selectionModel()->isSelected(row), list.Selected(i)) << "row " << i;
  }
  QModelIndex current = view->selectionModel()->currentIndex();
  // A missing current index counts as -1, the ItemIndex for no current row.
  EXPECT_EQ(current.isValid() ? current.row() : -1, list.ItemIndex());
}

class ListRows : public ::testing::Test {
 protected:
  // The list needs its parent set and the form shown before ViewOf can find its view.
  void SetUp() override {
    List.SetParent(&Form);
    List.SetBounds(0, 0, 200, 150);
    Form.Show();
    View = ViewOf(List);
    ASSERT_NE(View, nullptr);
  }
  void TearDown() override { Form.Hide(); }
  // Form is declared before List, so List, which Form owns, is built after it and destroyed first.
  TForm Form{nullptr};
  TListBox List{&Form};
  QListView* View = nullptr;
};

TEST_F(ListRows, AppendingWithTheNewestCurrentInsertsRowsWithoutAReset) {
  TModelSignals announced(View->model());
  for (int i = 0; i < 50; ++i) {
    List.Items().Add("entry " + std::to_string(i));
    // Making each new row current forces it to be announced at once, as one insertion per row: 50
    // in all, the last at row 49.
    List.SetItemIndex(List.Count() - 1);
  }
  EXPECT_EQ(announced.Resets, 0);
  EXPECT_EQ(announced.Inserts, 50);
  EXPECT_EQ(announced.LastFirst, 49);
  ExpectViewMatches(List, View);
  // Without multi-select, only the current row is selected.
  EXPECT_EQ(View->selectionModel()->selectedIndexes().size(), 1);
  // The newest row is scrolled into sight once the waiting events ran.
  QApplication::processEvents();
  // Row 49 must meet the viewport and row 0 must not, so the 50 rows overflow the 150-pixel list
  // and it scrolled down to the end.
  EXPECT_TRUE(View->viewport()->rect().intersects(View->visualRect(View->model()->index(49, 0))));
  EXPECT_FALSE(View->viewport()->rect().intersects(View->visualRect(View->model()->index(0, 0))));
}

// One table case: Setup runs on the empty list before a, b, c and d are added, and Act runs
// afterwards; Rows, ItemIndex and Selected give the expected end state.
struct TRowCase {
  const char* Name;
  std::function<void(TListBox&)> Setup;  // before the rows a, b, c, d
  std::function<void(TListBox&)> Act;
  std::vector<String> Rows;
  int ItemIndex;
  std::vector<int> Selected;
};

// gtest calls PrintTo to show a failing parameter, here by its name.
void PrintTo(const TRowCase& c, std::ostream* os) { *os << c.Name; }

class ListRowCases : public ListRows, public ::testing::WithParamInterface<TRowCase> {};

TEST_P(ListRowCases, TheViewFollowsTheControl) {
  const TRowCase& c = GetParam();
  c.Setup(List);
  for (const char* s : {"a", "b", "c", "d"}) List.Items().Add(s);
  // The counter starts after the four rows, so only Act's changes are checked for a reset.
  TModelSignals announced(View->model());
  c.Act(List);
  EXPECT_EQ(List.ItemsStrings(), c.Rows);
  EXPECT_EQ(List.ItemIndex(), c.ItemIndex);
  for (int i = 0; i < List.Count(); ++i)
    EXPECT_EQ(List.Selected(i), std::find(c.Selected.begin(), c.Selected.end(), i) != c.Selected.end()) << i;
  ExpectViewMatches(List, View);
  EXPECT_EQ(announced.Resets, 0) << "a row change reset the whole model";
}

void PlainList(TListBox&) {}
void MultiSelectList(TListBox& l) { l.SetMultiSelect(true); }

const TRowCase kRowCases[] = {
    {"InsertBeforeTheCurrentRowMovesIt", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(2);
       l.Items().Insert(0, "x");
       // Two inserts in front move the current "c" from 2 to 4.
       l.Items().Insert(1, "y");
     },
     {"x", "y", "a", "b", "c", "d"}, 4, {4}},
    {"InsertAfterTheCurrentRowKeepsIt", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(1);
       l.Items().Insert(3, "x");
     },
     {"a", "b", "c", "x", "d"}, 1, {1}},
    {"DeletingTheCurrentRowLeavesNone", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(1);
       // Deleting the current row leaves no current row rather than moving to a neighbour.
       l.Items().Delete(1);
     },
     {"a", "c", "d"}, -1, {}},
    {"DeletingBeforeTheCurrentRowMovesItUp", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(3);
       l.Items().Delete(0);
       // Two deletions in front move the current "d" from 3 to 1.
       l.Items().Delete(0);
     },
     {"c", "d"}, 1, {1}},
    {"MovingTheCurrentRowMovesTheSelection", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(0);
       l.SetItemIndex(3);
       // Each new ItemIndex replaces the single selection, so only row 2 stays selected.
       l.SetItemIndex(2);
     },
     {"a", "b", "c", "d"}, 2, {2}},
    {"NoCurrentRowClearsTheSelection", PlainList,
     [](TListBox& l) {
       l.SetItemIndex(2);
       l.SetItemIndex(-1);
     },
     {"a", "b", "c", "d"}, -1, {}},
    {"MultiSelectionMovesWithInsertsAndDeletes", MultiSelectList,
     [](TListBox& l) {
       l.SetSelected(1, true);
       l.SetSelected(3, true);
       l.SetItemIndex(3);
       l.Items().Insert(0, "x");
       l.Items().Delete(3);  // "c", unselected
       // "b" and "d" start selected at 1 and 3; the insert moves them to 2 and 4, deleting "c"
       // brings "d" back to 3, and "e" changes nothing, giving {2, 3} with 3 current.
       l.Items().Add("e");
     },
     {"x", "a", "b", "d", "e"}, 3, {2, 3}},
    {"MultiSelectionKeepsItsRowsWhileTheCurrentOneMoves", MultiSelectList,
     [](TListBox& l) {
       l.SetSelected(0, true);
       l.SetSelected(2, true);
       l.SetSelected(0, false);
       l.SetItemIndex(1);
       // In multi-select mode, moving the current row leaves the selection alone, so only row 2
       // remains selected.
       l.SetItemIndex(3);
     },
     {"a", "b", "c", "d"}, 3, {2}},
    {"SortedInsertsLandInOrder", [](TListBox& l) { l.SetSorted(true); },
     [](TListBox& l) {
       l.SetItemIndex(3);
       l.Items().Add("bb");
       // Sorted adds place "bb" after "b" and "0" first, which moves the current "d" from 3 to 5.
       l.Items().Add("0");
     },
     {"0", "a", "b", "bb", "c", "d"}, 5, {5}},
};

// Each case's Name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, ListRowCases, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Rows added one by one with no current row reach the view in one
// insertion, made when the view next asks for its rows; whatever asks then
// sees every row.
TEST_F(ListRows, RowsAppendedOneByOneAreAnnouncedOnceWhenTheViewAsks) {
  TModelSignals announced(View->model());
  // With no current row, the 50 appends are held back and nothing is announced yet.
  for (int i = 0; i < 50; ++i) List.Items().Add("row " + std::to_string(i));
  EXPECT_EQ(announced.Inserts, 0);
  ExpectViewMatches(List, View);
  // A single insertion covers rows 0 through 49.
  EXPECT_EQ(announced.Inserts, 1);
  EXPECT_EQ(announced.LastFirst, 0);
  EXPECT_EQ(announced.LastCount, 50);
  EXPECT_EQ(announced.Resets, 0);
  List.Items().Add("late");
  List.Items().Insert(0, "first");
  // "late" is held back like the others; Insert(0) first announces it and then its own row, making
  // 3 insertions in all.
  EXPECT_EQ(announced.Inserts, 3) << "an insert before the end announces the rows appended before it";
  ExpectViewMatches(List, View);
}

TEST_F(ListRows, WholeListChangesStillResetTheView) {
  for (const char* s : {"a", "b", "c"}) List.Items().Add(s);
  List.SetItemIndex(1);
  TModelSignals announced(View->model());
  // Changes made between BeginUpdate and EndUpdate send no insert signals; the view is reset
  // instead.
  List.Items().BeginUpdate();
  List.Items().Add("d");
  List.Items().Insert(0, "z");
  List.Items().EndUpdate();
  ExpectViewMatches(List, View);
  EXPECT_EQ(announced.Inserts, 0);
  EXPECT_GE(announced.Resets, 1);
  // The current item stays "b", though the insert moved it to index 2.
  EXPECT_EQ(List.Items()[List.ItemIndex()], "b");
  List.Clear();
  ExpectViewMatches(List, View);
  EXPECT_EQ(View->model()->rowCount(), 0);
  List.Items().Add("again");
  List.SetItemIndex(0);
  ExpectViewMatches(List, View);
}

TEST_F(ListRows, TheUsersSelectionComesBackAndStaysInStepWithInserts) {
  List.SetMultiSelect(true);
  for (const char* s : {"a", "b", "c"}) List.Items().Add(s);
  QAbstractItemModel* model = View->model();
  // Selecting through Qt's selection model, as a user would, reaches the control.
  View->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
  // NoUpdate moves the current index without changing the selection.
  View->selectionModel()->setCurrentIndex(model->index(2, 0), QItemSelectionModel::NoUpdate);
  View->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
  EXPECT_TRUE(List.Selected(0));
  EXPECT_TRUE(List.Selected(2));
  // The insert moves the selected "c" to 3, and the new row comes in unselected.
  List.Items().Insert(1, "new");
  EXPECT_TRUE(List.Selected(3));
  EXPECT_FALSE(List.Selected(1));
  ExpectViewMatches(List, View);
}

TEST(CheckListRows, ACheckMarkFollowsItsItemThroughInserts) {
  TForm form(nullptr);
  TCheckListBox list(&form);
  list.SetParent(&form);
  form.Show();
  QListView* view = ViewOf(list);
  ASSERT_NE(view, nullptr);
  for (const char* s : {"a", "b", "c"}) list.Items().Add(s);
  list.SetChecked(1, true);
  // The check mark travels with "b", which moves from row 1 to row 2.
  list.Items().Insert(0, "x");
  QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(model->index(i, 0).data(Qt::CheckStateRole).toInt(), i == 2 ? Qt::Checked : Qt::Unchecked) << i;
  // Checking a row through CheckStateRole in the model reaches the control.
  model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(list.Checked(3));
  // After row 0 is deleted, the checks at 2 and 3 move to 1 and 2.
  list.Items().Delete(0);
  EXPECT_TRUE(list.Checked(1));
  EXPECT_TRUE(list.Checked(2));
  EXPECT_FALSE(list.Checked(0));
  form.Hide();
}

void Click(QListView* view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The click goes to the centre of the row's rectangle, so the row should be in sight for the
  // press to land on it.
  QPoint at = view->visualRect(view->model()->index(row, 0)).center();
  QPoint global = view->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(view->viewport(), &press);
  QApplication::sendEvent(view->viewport(), &release);
}

void Press(QListView* view, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(view, &event);
}

bool InSight(QListView* view, int row) {
  // contains, not intersects: the whole row must lie inside the viewport.
  return view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0)));
}

std::vector<int> SelectedRows(const TListBox& list) {
  std::vector<int> rows;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Selected(i)) rows.push_back(i);
  return rows;
}

TEST_F(ListRows, ALongListIsScrolledClickedAndSteppedThroughRowByRow) {
  List.SetMultiSelect(true);
  // Inside BeginUpdate and EndUpdate the 100,000 adds reach the view as one whole-list change.
  List.Items().BeginUpdate();
  for (int i = 0; i < 100000; ++i) List.Items().Add("row " + std::to_string(i));
  List.Items().EndUpdate();
  List.SetItemIndex(99999);
  QApplication::processEvents();
  ASSERT_TRUE(InSight(View, 99999)) << "the current row was not scrolled into sight";
  EXPECT_FALSE(InSight(View, 0));
  // Each row is where its number puts it, also at the end of a long list.
  QRect last = View->visualRect(View->model()->index(99999, 0));
  EXPECT_EQ(last.height(), List.ItemHeight());
  // Rows lie back to back: row 99,998 ends one pixel above the top of the last row.
  EXPECT_EQ(View->visualRect(View->model()->index(99998, 0)).bottom() + 1, last.top());
  EXPECT_EQ(View->indexAt(last.center()).row(), 99999);
  // A point two pixels below the last row hits no row.
  EXPECT_FALSE(View->indexAt(QPoint(5, last.bottom() + 2)).isValid());

  Click(View, 99998);
  EXPECT_EQ(SelectedRows(List), (std::vector<int>{99998}));
  EXPECT_EQ(List.ItemIndex(), 99998);
  // Shift-click selects the range from the current row 99,998 down to 99,995, both ends included.
  Click(View, 99995, Qt::ShiftModifier);
  EXPECT_EQ(SelectedRows(List), (std::vector<int>{99995, 99996, 99997, 99998}));
  // Ctrl-click turns 99,997 off and still makes it the current row.
  Click(View, 99997, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(List), (std::vector<int>{99995, 99996, 99998}));
  EXPECT_EQ(List.ItemIndex(), 99997);

  // Up goes from 99,997 to 99,996; Home and End jump to the ends and scroll them into sight, while
  // PageDown moves more than one row.
  Press(View, Qt::Key_Up);
  EXPECT_EQ(List.ItemIndex(), 99996);
  Press(View, Qt::Key_Home);
  EXPECT_EQ(List.ItemIndex(), 0);
  EXPECT_TRUE(InSight(View, 0));
  Press(View, Qt::Key_PageDown);
  EXPECT_GT(List.ItemIndex(), 1);
  EXPECT_TRUE(InSight(View, List.ItemIndex()));
  Press(View, Qt::Key_End);
  EXPECT_EQ(List.ItemIndex(), 99999);
  EXPECT_TRUE(InSight(View, 99999));
}

TEST_F(ListRows, TheScrollRangesFollowTheItemHeightAndTheHorizontalExtent) {
  for (int i = 0; i < 100; ++i) List.Items().Add("row " + std::to_string(i));
  QApplication::processEvents();
  int height = View->viewport()->height();
  // The range is the total height less the viewport; at 13 pixels a row, 100 rows give 1300 minus
  // the viewport height.
  EXPECT_EQ(View->verticalScrollBar()->maximum(), 100 * 13 - height);
  List.SetItemHeight(20);
  EXPECT_EQ(View->verticalScrollBar()->maximum(), 100 * 20 - height);
  // Row 3's top in content coordinates is 3 * 20 = 60 once rows are 20 pixels high.
  EXPECT_EQ(View->visualRect(View->model()->index(3, 0)).top() + View->verticalScrollBar()->value(), 60);
  EXPECT_EQ(View->horizontalScrollBar()->maximum(), 0);
  List.SetHorizontalExtent(1000);
  EXPECT_EQ(View->horizontalScrollBar()->maximum(), 1000 - View->viewport()->width());
  // With an extent of 1000, each row is 1000 pixels wide.
  EXPECT_EQ(View->visualRect(View->model()->index(0, 0)).width(), 1000);
}

// Paints row `row` of the view's list through its delegate, alone, into a
// white image with the row's band at y 20..32.
QImage PaintRow(QListView* view, int row) {
  QImage image(240, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  // State is overwritten next with Enabled alone, so the row is painted neither selected nor
  // focused.
  option.initFrom(view->viewport());
  option.widget = view;
  option.font = view->font();
  option.state = QStyle::State_Enabled;
  // The band is 13 pixels high and covers rows 20 through 32 of the 60-pixel image.
  option.rect = QRect(0, 20, 240, 13);
  view->itemDelegate()->paint(&painter, option, view->model()->index(row, 0));
  painter.end();
  return image;
}

// Scans rows fromY to toY - 1 for any pixel that is not white.
bool Painted(const QImage& image, int fromY, int toY) {
  for (int y = fromY; y < toY; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

TEST_F(ListRows, ARowWithLineBreaksIsDrawnOnOneLineInsideItsRow) {
  List.Items().Add("select 1\nfrom t\r\nwhere 2 = 2\rorder by 1");
  // Each \r and each \n became one space here, so "\r\n" shows as two spaces.
  List.Items().Add("select 1 from t  where 2 = 2 order by 1");
  QImage broken = PaintRow(View, 0);
  QImage spaced = PaintRow(View, 1);
  EXPECT_TRUE(Painted(broken, 20, 33));
  EXPECT_FALSE(Painted(broken, 0, 20)) << "drawn above its row";
  EXPECT_FALSE(Painted(broken, 33, 60)) << "drawn into the rows below";
  EXPECT_TRUE(broken == spaced) << "the line breaks were not drawn as spaces";
}

}  // namespace

namespace {

// A row of many megabytes is drawn as its beginning is, inside its row:
// what lies past the row's width is never read for painting.
TEST_F(ListRows, ARowOfMegabytesIsDrawnAsItsBeginningInsideItsRow) {
  const String start = "1\t12:00:00\tselect ";
  // 15 MiB of 'x' follow the same beginning the next row has.
  List.Items().Add(start + String(15 * 1024 * 1024, 'x'));
  List.Items().Add(start + String(2000, 'x'));
  QImage huge = PaintRow(View, 0);
  QImage shorter = PaintRow(View, 1);
  EXPECT_TRUE(Painted(huge, 20, 33));
  EXPECT_FALSE(Painted(huge, 0, 20)) << "drawn above its row";
  EXPECT_FALSE(Painted(huge, 33, 60)) << "drawn into the rows below";
  // Both rows run past the 240-pixel band, so equal images show that only the beginning was
  // painted.
  EXPECT_TRUE(huge == shorter) << "the long row is drawn otherwise than its beginning";
  QString shown = View->model()->data(View->model()->index(0, 0)).toString();
  // The model's display text for the huge row stays under 64 KiB, well short of its full length.
  EXPECT_LT(shown.size(), 64 * 1024) << "the whole row was read to be shown";
  EXPECT_EQ(List.Items()[0].size(), start.size() + 15 * 1024 * 1024) << "the control keeps the whole row";
}

// A read-only memo shows the beginning of a text of megabytes and keeps the
// whole of it; an editable one shows everything, since edits are written
// back.
TEST(LongMemoText, AReadOnlyMemoShowsTheBeginningAndKeepsTheWhole) {
  TForm form(nullptr);
  TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetBounds(0, 0, 300, 100);
  // ReadOnly is set before the text, so the memo shows only the beginning.
  memo.SetReadOnly(true);
  form.Show();
  const String text = "select " + String(4 * 1024 * 1024, 'y');
  memo.SetText(text);
  QPlainTextEdit* edit = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QPlainTextEdit* w : top->findChildren<QPlainTextEdit*>())
      if (w->property("vclControl").value<void*>() == &memo) edit = w;
  ASSERT_NE(edit, nullptr);
  QString shown = edit->toPlainText();
  EXPECT_TRUE(shown.startsWith("select yyy"));
  EXPECT_LT(shown.size(), 1024 * 1024) << "the whole text was laid out";
  EXPECT_EQ(memo.Text(), text) << "the control keeps the whole text";
  memo.SetReadOnly(false);
  memo.SetText("short\r\ntext");
  // Once the memo is editable it shows all of its text, with "\r\n" shown as "\n" in the Qt
  // widget.
  EXPECT_EQ(edit->toPlainText(), QString("short\ntext"));
  form.Hide();
}

}  // namespace
