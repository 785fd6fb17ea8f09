// The data-aware grid and navigator on a shown form, over the record-cache
// dataset against the embedded server, as the table browser uses them: a
// big table opens without being read, the grid shows the dataset's buffers
// and no more (never the provisional count, no empty row past the last),
// keys and the scroll bar move the dataset, a cell's editor edits the field
// and leaving the row posts, an insert shows at its place, a delete asks
// first; the navigator's buttons follow the dataset's state and act on it;
// both come from a form resource.
#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include "CTTable.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "DataSetFixture.h"
#include "FormReader.h"
#include "Forms.h"
#include "MessageBoxSeam.h"
#include "Published.h"
#include "qt/QtWidgetSetInt.h"

namespace cp {
namespace {

// Title row and frame around ten rows of the default height.
constexpr int TenRowsHigh = 18 * 11 + 21;

// Adds to the dataset fixture a form holding a grid ten rows high and a navigator, both on the
// fixture's data source. Tests open the dataset through OpenOn and show the form through ShowForm.
class DBControlsTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    grid = new TDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 500, TenRowsHigh);
    grid->SetDataSource(source.get());
    nav = new TDBNavigator(form.get());
    nav->SetParent(form.get());
    nav->SetBounds(0, 300, 300, 25);
    nav->SetDataSource(source.get());
  }
  void TearDown() override {
    // The form and its controls are destroyed before the base teardown, while the data source they
    // point at still exists.
    form.reset();
    DataSetTest::TearDown();
  }
  void OpenOn(const String& sql) {
    ds->SetSql(sql);
    ds->Open();
  }
  // Pending events are processed so the shown form is in place before the next step reads it.
  void ShowForm() {
    form->Show();
    Application->ProcessMessages();
  }
  // The grid's widget holds a QTableView named "view" and a QScrollBar named "rows", and these
  // accessors find them by those names.
  QTableView* View() const { return grid->WSHandle()->Widget->findChild<QTableView*>("view"); }
  QScrollBar* Bar() const { return grid->WSHandle()->Widget->findChild<QScrollBar*>("rows"); }
  // The texts of a column as the window shows them.
  std::vector<String> ShownColumn(int col) const {
    std::vector<String> texts;
    // The model's rowCount is what the window shows, so reading every row gives exactly the shown
    // texts.
    QAbstractItemModel* model = View()->model();
    for (int r = 0; r < model->rowCount(); ++r)
      texts.push_back(qt_internal::S(model->data(model->index(r, col)).toString()));
    return texts;
  }
  // The vertical header's text for a row is that row's record indicator.
  String Indicator(int row) const {
    return qt_internal::S(View()->model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString());
  }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent delivers the key straight to the view, so it is handled before Press returns,
    // without the event loop.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(View(), &press);
  }
  // Range(1, 3) gives "1", "2", "3"; when from is past to the list is empty, as Range(1, 0) for an
  // empty table.
  static std::vector<String> Range(int from, int to) {
    std::vector<String> texts;
    for (int k = from; k <= to; ++k) texts.push_back(IntToStr(k));
    return texts;
  }

  std::unique_ptr<TForm> form;
  TDBGrid* grid = nullptr;  // owned by form
  TDBNavigator* nav = nullptr;
};

TEST_F(DBControlsTest, ABigTableOpensWithoutBeingReadAndShowsItsFirstRows) {
  // Past the dataset's provisional count of 1000: 10 rows doubled seven
  // times, keys 1..1280.
  MakeTable("t_big", 10);
  // The loop runs with n = 10, 20, 40, 80, 160, 320 and 640, each time copying the table with keys
  // shifted by n, so 10 rows become 1280 with keys 1 to 1280.
  for (int n = 10; n < 1280; n *= 2) Run("insert t_big select k + " + IntToStr(n) + ", name from t_big");
  ShowForm();
  OpenOn("select k, name from t_big order by k");
  Application->ProcessMessages();
  // The grid's height, TenRowsHigh, fits ten rows, so at most one row beyond them may have been
  // fetched.
  EXPECT_EQ(grid->VisibleRowCount(), 10);
  EXPECT_LE(ds->FetchedCount(), 11) << "a screenful of rows, not the table";
  EXPECT_EQ(View()->model()->rowCount(), 10) << "the buffers' records, not the provisional count";
  EXPECT_EQ(View()->model()->columnCount(), 2);
  EXPECT_EQ(ShownColumn(0), Range(1, 10));
  EXPECT_EQ(qt_internal::S(View()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()), "name");
  // The current row shows the arrow indicator and the other rows show none.
  EXPECT_EQ(Indicator(0), "\u25B6");
  EXPECT_EQ(Indicator(1), "");
  EXPECT_EQ(Bar()->value(), Bar()->minimum()) << "at the top";

  // Last reads to the end. The window then shows keys 1271 to 1280, the current record sits on its
  // tenth row, and the scroll bar is at its maximum.
  ds->Last();
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(0), Range(1271, 1280)) << "the last rows, and none after them";
  EXPECT_EQ(View()->currentIndex().row(), 9);
  EXPECT_EQ(Bar()->value(), Bar()->maximum()) << "at the bottom";
}

TEST_F(DBControlsTest, AShortTableShowsItsRowsOnly) {
  const struct {
    int rows;
    int shown;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {10, 10}, {11, 10}};
  ShowForm();
  for (const auto& c : cases) {
    const String table = "t_short" + IntToStr(c.rows);
    // Each case has its own table, t_short0 to t_short11, so no case sees another's rows.
    MakeTable(table, c.rows);
    OpenOn("select k, name from " + table + " order by k");
    Application->ProcessMessages();
    EXPECT_EQ(grid->RowCount(), c.shown) << c.rows;
    EXPECT_EQ(View()->model()->rowCount(), c.shown) << c.rows;
    EXPECT_EQ(ShownColumn(0), Range(1, c.shown)) << c.rows;
    // After Close the model must drop to no rows before the next case opens.
    ds->Close();
    Application->ProcessMessages();
    EXPECT_EQ(View()->model()->rowCount(), 0) << "a closed dataset shows nothing";
  }
}

TEST_F(DBControlsTest, KeysWheelAndScrollBarMoveTheDataSet) {
  MakeTable("t_keys", 50);
  ShowForm();
  OpenOn("select k, name from t_keys order by k");
  Application->ProcessMessages();
  View()->setFocus();
  // Fifty rows, ten shown. Down from 1 goes to 2 within 1–10; PageDown goes ten records to 12 and
  // scrolls to 3–12; Up goes to 11 and keeps the window. Ctrl+End shows 41–50; PageUp goes to 40
  // with 40–49; the wheel by -3 goes to 37 with 37–46.
  const struct {
    const char* what;
    std::function<void()> act;
    int key;
    std::vector<String> shown;
  } steps[] = {
      {"down", [&] { Press(Qt::Key_Down); }, 2, Range(1, 10)},
      {"page down", [&] { Press(Qt::Key_PageDown); }, 12, Range(3, 12)},
      {"up", [&] { Press(Qt::Key_Up); }, 11, Range(3, 12)},
      {"ctrl+end", [&] { Press(Qt::Key_End, Qt::ControlModifier); }, 50, Range(41, 50)},
      {"page up", [&] { Press(Qt::Key_PageUp); }, 40, Range(40, 49)},
      {"wheel towards the top", [&] { grid->WSWheel(-3); }, 37, Range(37, 46)},
      {"ctrl+home", [&] { Press(Qt::Key_Home, Qt::ControlModifier); }, 1, Range(1, 10)},
      {"line down past the window", [&] { Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 11,
       Range(2, 11)},
      {"scroll bar to the bottom", [&] { Bar()->triggerAction(QAbstractSlider::SliderToMaximum); }, 50,
       Range(41, 50)},
      {"scroll bar to the top", [&] { Bar()->triggerAction(QAbstractSlider::SliderToMinimum); }, 1,
       Range(1, 10)},
  };
  // One step down of the scroll bar from the top moves the record to 11, one past the window,
  // which shifts to 2–11. The ends of the bar go to 50 and to 1.
  for (const auto& step : steps) {
    step.act();
    Application->ProcessMessages();
    EXPECT_EQ(ds->FieldByName("k")->AsInteger(), step.key) << step.what;
    EXPECT_EQ(ShownColumn(0), step.shown) << step.what;
    EXPECT_EQ(qt_internal::S(View()->currentIndex().data().toString()), IntToStr(step.key)) << step.what;
  }
  // A click on a shown row makes it the dataset's record.
  View()->setCurrentIndex(View()->model()->index(6, 1));
  // Row 6 of the window 1–10 holds k = 7, and column 1 selects the name field.
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 7);
  EXPECT_EQ(grid->SelectedField()->FieldName(), "name");
}

TEST_F(DBControlsTest, EditingACellEditsTheFieldAndLeavingTheRowPosts) {
  MakeTable("t_edit", 5);
  ShowForm();
  OpenOn("select k, name from t_edit order by k");
  Application->ProcessMessages();
  QAbstractItemModel* model = View()->model();
  View()->setCurrentIndex(model->index(2, 1));
  ASSERT_EQ(ds->FieldByName("k")->AsInteger(), 3);
  EXPECT_TRUE(model->flags(model->index(2, 1)) & Qt::ItemIsEditable);

  // An editor closed on the same text leaves the dataset browsing.
  EXPECT_TRUE(model->setData(model->index(2, 1), QString("name3")));
  EXPECT_EQ(ds->State(), dsBrowse);

  // A different text puts the dataset in dsEdit with the new name in the field. Once events are
  // processed, the row's indicator reads "I".
  EXPECT_TRUE(model->setData(model->index(2, 1), QString("changed")));
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "changed");
  Application->ProcessMessages();
  EXPECT_EQ(Indicator(2), "I");
  EXPECT_EQ(ShownColumn(1)[2], "changed");

  // Moving the current cell to row 4 posts the edit and moves the dataset to k = 5. Reading the
  // third record back shows the posted name.
  View()->setCurrentIndex(model->index(4, 1));
  EXPECT_EQ(ds->State(), dsBrowse) << "moving off the row posts";
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 5);
  ds->First();
  ds->MoveBy(2);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "changed");

  // Escape cancels an edit.
  EXPECT_TRUE(model->setData(model->index(2, 1), QString("again")));
  ASSERT_EQ(ds->State(), dsEdit);
  Press(Qt::Key_Escape);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "changed");
}

// A cell is editable only when the grid and the dataset are both writable and dgEditing is on.
// Each case also tries setData and checks whether an edit started.
TEST_F(DBControlsTest, ACellIsReadOnlyWhereTheGridOrDataSetIs) {
  MakeTable("t_readonly", 3);
  ShowForm();
  const struct {
    const char* what;
    bool gridReadOnly;
    bool dataSetReadOnly;
    bool editingOption;
    bool editable;
  } cases[] = {
      {"editable", false, false, true, true},
      {"grid read-only", true, false, true, false},
      {"dataset read-only", false, true, true, false},
      {"editing option off", false, false, false, false},
  };
  for (const auto& c : cases) {
    grid->SetReadOnly(c.gridReadOnly);
    // The dataset is closed here, as SetReadOnly needs, because each case ends with Close.
    ds->SetReadOnly(c.dataSetReadOnly);
    TDBGridOptions options = grid->Options();
    if (c.editingOption)
      options.Include(dgEditing);
    else
      options.Exclude(dgEditing);
    grid->SetOptions(options);
    OpenOn("select k, name from t_readonly order by k");
    Application->ProcessMessages();
    QAbstractItemModel* model = View()->model();
    EXPECT_EQ(bool(model->flags(model->index(0, 1)) & Qt::ItemIsEditable), c.editable) << c.what;
    model->setData(model->index(0, 1), QString("x"));
    EXPECT_EQ(ds->State(), c.editable ? dsEdit : dsBrowse) << c.what;
    // Cancel ends the edit of the editable case before Close; on a browsing dataset it changes
    // nothing.
    ds->Cancel();
    ds->Close();
  }
}

TEST_F(DBControlsTest, AnInsertedRecordShowsAtItsPlaceAndPostsWhenLeft) {
  MakeTable("t_insert", 5);
  ShowForm();
  OpenOn("select k, name from t_insert order by k");
  Application->ProcessMessages();
  View()->setFocus();
  // Insert on row 2 (k = 3) shows a blank record at row 2, before key 3, marked with "*".
  View()->setCurrentIndex(View()->model()->index(2, 0));
  Press(Qt::Key_Insert);
  ASSERT_EQ(ds->State(), dsInsert);
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(0), (std::vector<String>{"1", "2", "", "3", "4", "5"}));
  EXPECT_EQ(Indicator(2), "*");
  QAbstractItemModel* model = View()->model();
  EXPECT_TRUE(model->setData(model->index(2, 0), QString("25")));
  EXPECT_TRUE(model->setData(model->index(2, 1), QString("new")));
  // Down leaves the new record and posts it with k = 25, between keys 2 and 3.
  Press(Qt::Key_Down);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 25, 3, 4, 5}));

  // Down on the last record appends; Up from the untouched new record
  // takes it away again.
  ds->Last();
  // Down on the last record starts an append with a blank row at the end. Up from that untouched
  // row cancels it, and the six keys stay.
  Press(Qt::Key_Down);
  EXPECT_EQ(ds->State(), dsInsert);
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(0).back(), "");
  Press(Qt::Key_Up);
  EXPECT_EQ(ds->State(), dsBrowse);
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(0), (std::vector<String>{"1", "2", "25", "3", "4", "5"}));

  // Leaving the grid takes an untouched new record away, unless the
  // option says otherwise.
  for (bool cancelOnExit : {true, false}) {
    // With dgCancelOnExit, DoExit cancels the untouched insert. Without it the dataset stays in
    // dsInsert, and the test cancels the insert itself.
    TDBGridOptions options = grid->Options();
    if (cancelOnExit)
      options.Include(dgCancelOnExit);
    else
      options.Exclude(dgCancelOnExit);
    grid->SetOptions(options);
    Press(Qt::Key_Insert);
    ASSERT_EQ(ds->State(), dsInsert);
    grid->DoExit();
    EXPECT_EQ(ds->State(), cancelOnExit ? dsBrowse : dsInsert) << cancelOnExit;
    ds->Cancel();
  }
}

TEST_F(DBControlsTest, CtrlDeleteDeletesAfterAskingAndOnlyWhenConfirmed) {
  MakeTable("t_delete", 4);
  ShowForm();
  OpenOn("select k, name from t_delete order by k");
  Application->ProcessMessages();
  View()->setCurrentIndex(View()->model()->index(1, 0));
  TMessageBoxRecorder boxes;
  // The recorder answers Cancel, so Ctrl+Delete asks with one OK/Cancel question box and deletes
  // nothing.
  boxes.AnswerAlways(IDCANCEL);
  Press(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, "Delete record?");
  EXPECT_EQ(boxes.Boxes()[0].Caption, "Confirm");
  EXPECT_EQ(boxes.Boxes()[0].Flags, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3, 4}));

  // First then Next stands on k = 2 again. Answered OK, the delete removes it, and the window
  // shows 1, 3, 4.
  ds->First();
  ds->Next();
  boxes.AnswerAlways(IDOK);
  Press(Qt::Key_Delete, Qt::ControlModifier);
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(0), (std::vector<String>{"1", "3", "4"}));
  EXPECT_EQ(Keys(), (std::vector<int>{1, 3, 4}));

  // Without the confirmation option the record goes at once.
  grid->SetOptions(grid->Options() - TDBGridOptions{dgConfirmDelete});
  boxes.Clear();
  ds->First();
  Press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Keys(), (std::vector<int>{3, 4}));
}

// ---------------------------------------------------------------------------
// The navigator

using TEnabled = std::vector<TNavigateBtn>;

// Walks the buttons in enum order, so the result comes out in that order, and each expected list
// below is written the same way.
TEnabled EnabledButtons(const TDBNavigator& nav) {
  TEnabled enabled;
  for (int i = 0; i < NavigateButtonCount; ++i)
    if (nav.Buttons(static_cast<TNavigateBtn>(i))->Enabled()) enabled.push_back(static_cast<TNavigateBtn>(i));
  return enabled;
}

TEST_F(DBControlsTest, NavigatorButtonsFollowTheDataSetsState) {
  MakeTable("t_nav", 3);
  Run("create table t_nav_empty (k int, name varchar(20) null)");
  const String rows = "select k, name from t_nav order by k";
  const String none = "select k, name from t_nav_empty";
  // Every button but Post and Cancel: the set for a browsing record with records on both sides.
  const TEnabled all{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh};
  // At the first record First and Prior are off, at the last Next and Last. Editing and inserting
  // turn Post and Cancel on and Edit off. An empty result leaves Insert, Edit and Refresh; a
  // read-only dataset leaves only moving and Refresh.
  const struct {
    const char* what;
    std::function<void()> set;
    TEnabled enabled;
  } cases[] = {
      {"closed", [] {}, {}},
      {"at the first record", [&] { OpenOn(rows); }, {nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}},
      {"in the middle", [&] { OpenOn(rows); ds->Next(); }, all},
      {"at the last record", [&] { OpenOn(rows); ds->Last(); },
       {nbFirst, nbPrior, nbInsert, nbDelete, nbEdit, nbRefresh}},
      {"editing", [&] { OpenOn(rows); ds->Next(); ds->Edit(); },
       {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel, nbRefresh}},
      {"inserting", [&] { OpenOn(rows); ds->Next(); ds->Insert(); },
       {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel, nbRefresh}},
      {"empty", [&] { OpenOn(none); }, {nbInsert, nbEdit, nbRefresh}},
      {"read-only dataset", [&] { ds->SetReadOnly(true); OpenOn(rows); ds->Next(); },
       {nbFirst, nbPrior, nbNext, nbLast, nbRefresh}},
      {"navigator disabled", [&] { nav->SetEnabled(false); OpenOn(rows); ds->Next(); }, {}},
      {"data source disabled", [&] { source->SetEnabled(false); OpenOn(rows); ds->Next(); }, {}},
  };
  // Each case sets its state on a closed dataset and compares the enabled buttons. It then undoes
  // the state, closes, and checks that nothing is enabled again.
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(EnabledButtons(*nav), c.enabled) << c.what;
    // Cancel runs only on an open dataset, ending the edit or insert of those cases before Close.
    if (ds->Active()) ds->Cancel();
    ds->Close();
    ds->SetReadOnly(false);
    nav->SetEnabled(true);
    source->SetEnabled(true);
    EXPECT_EQ(EnabledButtons(*nav), TEnabled{}) << c.what << ", closed again";
  }
}

TEST_F(DBControlsTest, NavigatorButtonsActOnTheDataSet) {
  MakeTable("t_nav_act", 4);
  OpenOn("select k, name from t_nav_act order by k");
  TMessageBoxRecorder boxes;
  std::vector<TNavigateBtn> before, after;
  nav->BeforeAction = [&](TObject*, TNavigateBtn b) { before.push_back(b); };
  nav->OnNavClick = [&](TObject*, TNavigateBtn b) { after.push_back(b); };
  auto click = [&](TNavigateBtn b) { nav->Buttons(b)->Click(); };
  auto key = [&] { return ds->FieldByName("k")->AsInteger(); };

  // The moves go 4, 3, 1, 2 through Last, Prior, First and Next. The edit posts on k = 2, and the
  // insert is cancelled back to k = 2.
  click(nbLast);
  EXPECT_EQ(key(), 4);
  click(nbPrior);
  EXPECT_EQ(key(), 3);
  click(nbFirst);
  EXPECT_EQ(key(), 1);
  click(nbNext);
  EXPECT_EQ(key(), 2);
  click(nbEdit);
  EXPECT_EQ(ds->State(), dsEdit);
  ds->FieldByName("name")->SetAsString("edited");
  click(nbPost);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "edited");
  click(nbInsert);
  EXPECT_EQ(ds->State(), dsInsert);
  click(nbCancel);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(key(), 2);

  // An answer of Cancel keeps all four keys. After First and OK, k = 1 goes, and the box count
  // reaches 2.
  boxes.AnswerAlways(IDCANCEL);
  click(nbDelete);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3, 4})) << "not confirmed";
  ds->First();
  boxes.AnswerAlways(IDOK);
  click(nbDelete);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].Text, "Delete record?");
  EXPECT_EQ(Keys(), (std::vector<int>{2, 3, 4}));
  // With ConfirmDelete off, the next delete on k = 2 asks nothing, so the box count stays 2.
  nav->SetConfirmDelete(false);
  ds->First();
  click(nbDelete);
  EXPECT_EQ(boxes.Boxes().size(), 2u) << "no question without ConfirmDelete";
  EXPECT_EQ(Keys(), (std::vector<int>{3, 4}));
  click(nbRefresh);
  EXPECT_EQ(ds->State(), dsBrowse);
  // Twelve clicks reach BeforeAction. OnNavClick misses the unconfirmed delete, so it sees eleven.
  EXPECT_EQ(before.size(), 12u);
  EXPECT_EQ(after.size(), 11u) << "an unconfirmed delete does nothing after asking";
  EXPECT_EQ(before.front(), nbLast);
  EXPECT_EQ(after.back(), nbRefresh);
}

// 253 pixels over ten buttons is 25 each with 3 left over, one each for the first three: 3 × 26 +
// 7 × 25 = 253.
TEST_F(DBControlsTest, NavigatorButtonsShareItsWidth) {
  nav->SetBounds(0, 0, 253, 25);
  int x = 0;
  for (int i = 0; i < NavigateButtonCount; ++i) {
    TButton* b = nav->Buttons(static_cast<TNavigateBtn>(i));
    EXPECT_EQ(b->Left(), x) << i;
    EXPECT_EQ(b->Width(), i < 3 ? 26 : 25) << i;
    x += b->Width();
  }
  EXPECT_EQ(x, 253);
  // With only Prior and Next visible, 253 splits into 127 and 126. The hidden First takes no room,
  // so Prior starts at 0 and Next at 127.
  nav->SetVisibleButtons({nbPrior, nbNext});
  EXPECT_FALSE(nav->Buttons(nbFirst)->Visible());
  EXPECT_EQ(nav->Buttons(nbPrior)->Left(), 0);
  EXPECT_EQ(nav->Buttons(nbNext)->Left(), 127);
  EXPECT_EQ(nav->Buttons(nbNext)->Width(), 126);
}

// The table browser's use: the grid and the navigator on a table dataset,
// whose posts and deletes reach the server.
TEST_F(DBControlsTest, EditsInsertsAndDeletesThroughTheGridReachTheServersTable) {
  // The table is dropped through the raw connection if it exists, so each run starts from the same
  // three rows.
  RawConnection().Run("if object_id('t_browse') is not null drop table t_browse");
  Run("create table t_browse (k int not null, name varchar(20) null) "
      "create unique index t_browse_k on t_browse (k) "
      "insert t_browse values (1, 'one') insert t_browse values (2, 'two') insert t_browse values (3, 'three')");
  // A TCTTable owned by the form takes ds's place behind the fixture's source, and its posts and
  // deletes go to t_browse on the server.
  auto* table = new TCTTable(form.get());
  table->SetName("Table1");
  table->SetDbName("qdb");
  table->SetTableName("t_browse");
  source->SetDataSet(table);
  ShowForm();
  table->Open();
  Application->ProcessMessages();
  auto serverRows = [&] {
    auto query = NewQuery("select k, name from t_browse order by k");
    query->Execute();
    return Rows(*query);
  };
  QAbstractItemModel* model = View()->model();
  ASSERT_EQ(ShownColumn(1), (std::vector<String>{"one", "two", "three"}));
  View()->setFocus();
  View()->setCurrentIndex(model->index(1, 1));
  // Row 1 is edited to "TWO", and moving to row 0 posts it; a separate query then sees the change
  // on the server.
  EXPECT_TRUE(model->setData(model->index(1, 1), QString("TWO")));
  View()->setCurrentIndex(model->index(0, 1));
  EXPECT_EQ(serverRows(), (std::vector<std::vector<String>>{{"1", "one"}, {"2", "TWO"}, {"3", "three"}}));

  // Last then Down appends a record. The new row's index is read from the view's current cell,
  // where the blank record shows.
  nav->Buttons(nbLast)->Click();
  Press(Qt::Key_Down);
  ASSERT_EQ(table->State(), dsInsert);
  Application->ProcessMessages();
  const int added = View()->currentIndex().row();
  EXPECT_TRUE(model->setData(model->index(added, 0), QString("4")));
  EXPECT_TRUE(model->setData(model->index(added, 1), QString("four")));
  // Post on the navigator writes key 4 to the server, as the last row.
  nav->Buttons(nbPost)->Click();
  EXPECT_EQ(serverRows().back(), (std::vector<String>{"4", "four"}));

  TMessageBoxRecorder boxes;
  boxes.AnswerAlways(IDOK);
  nav->Buttons(nbFirst)->Click();
  // With OK answered, Ctrl+Delete on the first record removes key 1 from both the server and the
  // grid.
  Press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(serverRows(), (std::vector<std::vector<String>>{{"2", "TWO"}, {"3", "three"}, {"4", "four"}}));
  Application->ProcessMessages();
  EXPECT_EQ(ShownColumn(1), (std::vector<String>{"TWO", "three", "four"}));
  // The table closes and the source returns to ds before the fixture tears down.
  table->Close();
  source->SetDataSet(ds);
}

// ---------------------------------------------------------------------------
// From a form resource, as the table browser holds them

[[maybe_unused]] const bool kSqlDataSetRegistered = [] {
  // TSqlDataSet is registered with TCTDataSet as its base, so the resource below can create
  // Table1.
  RegisterClass<TSqlDataSet, TCTDataSet>("TSqlDataSet");
  return true;
}();

// The resource joins DBGrid1 and DBNavigator1 to DataSource1, and DataSource1 to Table1, by name.
// The grid's Height of 219 equals TenRowsHigh, 18 × 11 + 21.
constexpr const char* kBrowser = R"(object f_browser: TForm
  Left = 0
  Top = 0
  Width = 541
  Height = 357
  object DBGrid1: TDBGrid
    Left = 8
    Top = 40
    Width = 520
    Height = 219
    DataSource = DataSource1
    TabOrder = 0
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -12
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = [fsBold]
  end
  object DBNavigator1: TDBNavigator
    Left = 8
    Top = 270
    Width = 240
    Height = 25
    DataSource = DataSource1
    TabOrder = 1
  end
  object Table1: TSqlDataSet
    DbName = 'qdb'
  end
  object DataSource1: TDataSource
    DataSet = Table1
  end
end
)";

// Twelve rows in a grid ten rows high: RowCount is 10, CellText(1, 9) is the name of the tenth
// row, name10, and the buttons are those of the first record.
TEST_F(DBControlsTest, TheTableBrowsersControlsComeFromItsFormResource) {
  MakeTable("t_resource", 12);
  std::unique_ptr<TComponent> browser(ReadComponentFromText(kBrowser, nullptr, "browser.dfm"));
  auto* f = dynamic_cast<TForm*>(browser.get());
  ASSERT_NE(f, nullptr);
  auto* g = dynamic_cast<TDBGrid*>(f->FindComponent("DBGrid1"));
  auto* n = dynamic_cast<TDBNavigator*>(f->FindComponent("DBNavigator1"));
  auto* s = dynamic_cast<TDataSource*>(f->FindComponent("DataSource1"));
  auto* t = dynamic_cast<TSqlDataSet*>(f->FindComponent("Table1"));
  ASSERT_TRUE(g && n && s && t);
  EXPECT_EQ(g->DataSource(), s);
  EXPECT_EQ(n->DataSource(), s);
  EXPECT_EQ(s->DataSet(), t);
  // The navigator's default visible set holds all ten buttons, since the resource sets none.
  EXPECT_EQ(n->VisibleButtons(), (TButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit,
                                              nbPost, nbCancel, nbRefresh}));
  EXPECT_TRUE(g->Options().Contains(dgEditing));
  EXPECT_EQ(g->TitleFont().Height(), -12);
  EXPECT_TRUE(g->TitleFont().Style().Contains(fsBold));
  f->Show();
  t->SetSql("select k, name from t_resource order by k");
  t->Open();
  Application->ProcessMessages();
  EXPECT_EQ(g->RowCount(), 10);
  EXPECT_EQ(g->CellText(1, 9), "name10");
  EXPECT_EQ(EnabledButtons(*n), (TEnabled{nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}));
  t->Close();
}

}  // namespace
}  // namespace cp
