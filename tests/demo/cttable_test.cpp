// The table browser driven through its controls: the list of tables,
// views and system tables, opening and closing the table dataset, editing
// a row in the grid and posting it through the navigator before closing,
// a name chosen while the table is open, and an open that fails. The
// grid's window is typed into and clicked as a user does: a text the field
// refuses stays in its cell's editor, and typing after a click on the
// current cell goes into that cell, also after a refused insert.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>

#include "DemoFixture.h"
#include "qt/QtWidgetSetInt.h"
#include "u_cttable.h"

namespace demotest {
namespace {

class TableBrowser : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    Connect();
    Run("create table people (id int, name varchar(20))\n"
        "create unique index ix_people on people (id)\n"
        "insert people values (1, 'Ann')\n"
        "insert people values (2, 'Ben')\n"
        "create table pets (tag int, kind varchar(10))\n"
        "create unique index ix_pets on pets (tag)\n"
        "insert pets values (7, 'cat')");
    Run("create view people_view as select id, name from people");
  }

  void InDialog(const std::function<void(Tf_tcttable&)>& steps) {
    bool opened = OpenDialog(MenuEntry("CTTable"), [&](TCustomForm& form) {
      auto* dialog = dynamic_cast<Tf_tcttable*>(&form);
      ASSERT_NE(dialog, nullptr);
      steps(*dialog);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(f_tcttable, nullptr);
  }

  // The user chooses the table of that name in the box.
  static void Choose(Tf_tcttable& d, const String& name) {
    int index = d.cb_tables->Items().IndexOf(name);
    ASSERT_GE(index, 0) << name << " is not listed";
    d.cb_tables->WSItemSelected(index);
  }

  // The texts of the grid's column titles.
  static std::vector<String> Titles(const TDBGrid& grid) {
    std::vector<String> titles;
    for (int c = 0; c < grid.ColumnCount(); ++c) titles.push_back(grid.TitleText(c));
    return titles;
  }

  // ---- The grid's window, as the user works it -------------------------------
  static QTableView* View(const TDBGrid& grid) {
    return grid.WSHandle()->Widget->findChild<QTableView*>(QStringLiteral("view"));
  }
  // The cell editor open in the grid, or none.
  static QLineEdit* Editor(const TDBGrid& grid) {
    for (QLineEdit* editor : View(grid)->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  static String EditorText(const TDBGrid& grid) {
    QLineEdit* editor = Editor(grid);
    return editor ? qt_internal::S(editor->text()) : String("(no editor)");
  }
  // A key pressed and released where the focus is, as the keyboard sends it.
  static void Key(int key, const QString& text = QString()) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus: the key goes nowhere";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    Application->ProcessMessages();
  }
  static void Type(const QString& text) {
    for (QChar c : text) Key(0, QString(c));
  }
  // A click on a cell of the shown rows.
  static void Click(const TDBGrid& grid, int col, int row) {
    QTableView* view = View(grid);
    const QPoint at = view->visualRect(view->model()->index(row, col)).center();
    const QPoint global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    Application->ProcessMessages();
  }
  // A click on a navigator button as the mouse gives it: the press, then
  // the release.
  static void ClickNavigatorButton(const TControl& button) {
    QWidget* widget = button.WSHandle()->Widget;
    const QPoint at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    Application->ProcessMessages();
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    Application->ProcessMessages();
  }
  // Opens the table of that name in the shown dialog, the grid focused.
  static void OpenTable(Tf_tcttable& d, const String& name) {
    Choose(d, name);
    d.btn_openclose->Click();
    ASSERT_TRUE(d.Table1->Active());
    View(*d.DBGrid1)->setFocus();
    Application->ProcessMessages();
  }
  // A message box that, as a real one does, takes the focus from the
  // dialog while it is shown and gives it back when it closes.
  void BoxesTakeTheFocus() {
    WhileMessageBoxShown = [] {
      QWidget* behind = QApplication::activeWindow();
      {
        QWidget box;
        box.resize(200, 80);
        box.show();
        box.activateWindow();
        box.setFocus();
        Application->ProcessMessages();
      }
      if (behind) behind->activateWindow();
      Application->ProcessMessages();
    };
  }
};

TEST_F(TableBrowser, ItsResourceSetsTheBrowserUpClosed) {
  InDialog([](Tf_tcttable& d) {
    EXPECT_EQ(d.Caption(), "TCTTable Demo");
    EXPECT_EQ(d.BorderStyle(), bsSizeable);
    EXPECT_EQ(d.Width(), 541);
    EXPECT_EQ(d.Height(), 357);
    EXPECT_FALSE(d.Table1->Active());
    EXPECT_EQ(d.btn_openclose->Caption(), "Open DataSet");
    EXPECT_EQ(d.Table1->GetFetchRows(), 1000);
    EXPECT_TRUE(d.Table1->TypeErrCont());
    EXPECT_FALSE(d.Table1->ReadOnly());
    EXPECT_FALSE(d.Table1->CachedUpdates());
    EXPECT_EQ(d.Table1->MsgDialogs(), TMsgDialogs{});
    EXPECT_EQ(d.Table1->ShowDbMessages(), (TShowDbMessages{smDbMsg, smDbErr}));
    EXPECT_EQ(d.DataSource1->DataSet(), d.Table1);
    EXPECT_EQ(d.DBGrid1->DataSource(), d.DataSource1);
    EXPECT_EQ(d.DBNavigator1->DataSource(), d.DataSource1);
    for (int b = 0; b < NavigateButtonCount; ++b)
      EXPECT_TRUE(d.DBNavigator1->VisibleButtons().Contains(static_cast<TNavigateBtn>(b)));
  });
}

TEST_F(TableBrowser, ListsTablesViewsAndSystemTablesAndTakesTheFirst) {
  std::vector<String> expected = Column1("select name from sysobjects where type in ('U','S','V') order by name");
  InDialog([&](Tf_tcttable& d) {
    std::vector<String> items = d.cb_tables->ItemsStrings();
    EXPECT_EQ(items, expected);
    for (const char* name : {"people", "people_view", "pets", "sysobjects"})
      EXPECT_NE(std::find(items.begin(), items.end(), name), items.end()) << name;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(d.cb_tables->Text(), items[0]);
    EXPECT_EQ(String(d.Table1->TableName()), items[0]) << "the first is taken at once";
  });
}

TEST_F(TableBrowser, OpensAndClosesTheChosenTable) {
  InDialog([&](Tf_tcttable& d) {
    Choose(d, "people");
    EXPECT_EQ(String(d.Table1->TableName()), "people");
    d.btn_openclose->Click();
    ASSERT_TRUE(d.Table1->Active());
    EXPECT_EQ(d.btn_openclose->Caption(), "Close DataSet");
    EXPECT_EQ(Titles(*d.DBGrid1), (std::vector<String>{"id", "name"}));
    EXPECT_EQ(d.DBGrid1->RowCount(), 2);
    EXPECT_EQ(d.DBGrid1->CellText(1, 0), "Ann");
    d.btn_openclose->Click();
    EXPECT_FALSE(d.Table1->Active());
    EXPECT_EQ(d.btn_openclose->Caption(), "Open DataSet");
    EXPECT_EQ(d.DBGrid1->RowCount(), 0);
  });
}

TEST_F(TableBrowser, ARowEditedInTheGridAndPostedReachesTheServerBeforeClosing) {
  InDialog([&](Tf_tcttable& d) {
    Choose(d, "people");
    d.btn_openclose->Click();
    ASSERT_TRUE(d.Table1->Active());
    d.DBGrid1->WSCellSelected(1, 1);
    d.DBGrid1->WSSetCellText(1, 1, "Bea");
    EXPECT_EQ(d.Table1->State(), dsEdit);
    d.DBNavigator1->BtnClick(nbPost);
    EXPECT_EQ(d.Table1->State(), dsBrowse);
    EXPECT_EQ(Column1("select name from people order by id"), (std::vector<String>{"Ann", "Bea"}))
        << "posted while the dialog is open";
    d.btn_close->Click();
    EXPECT_FALSE(d.Table1->Active()) << "Close closes the table first";
    EXPECT_EQ(d.ModalResult(), mrCancel);
  });
  EXPECT_EQ(Column1("select name from people where id = 2"), std::vector<String>{"Bea"});
}

TEST_F(TableBrowser, ANameChosenWhileOpenShowsOnlyAfterClosingAndOpeningAgain) {
  InDialog([&](Tf_tcttable& d) {
    Choose(d, "people");
    d.btn_openclose->Click();
    Choose(d, "pets");
    EXPECT_EQ(String(d.Table1->TableName()), "pets");
    EXPECT_EQ(Titles(*d.DBGrid1), (std::vector<String>{"id", "name"})) << "the open table keeps showing";
    EXPECT_EQ(d.DBGrid1->RowCount(), 2);
    d.btn_openclose->Click();
    d.btn_openclose->Click();
    EXPECT_EQ(Titles(*d.DBGrid1), (std::vector<String>{"tag", "kind"}));
    EXPECT_EQ(d.DBGrid1->CellText(1, 0), "cat");
  });
}

TEST_F(TableBrowser, AnOpenThatFailsRaisesAndTheButtonKeepsItsCaption) {
  InDialog([&](Tf_tcttable& d) {
    Choose(d, "pets");
    Run("drop table pets");
    EXPECT_ANY_THROW(d.btn_openclose->Click());
    EXPECT_FALSE(d.Table1->Active());
    EXPECT_EQ(d.btn_openclose->Caption(), "Open DataSet");
  });
}

// A date the field refuses, left with Tab or Return: the message says so,
// and the cell stays in its editor with the text as typed, on the same
// record, so that the user mends it there; the next keys go on in that
// editor. Escape gives the editing up. With the message box taking the
// focus, as a real one does, the editor gets it back.
TEST_F(TableBrowser, ARefusedDateStaysInItsCellsEditorWithTheTextTyped) {
  Run("create table events (id int, title varchar(20), happens datetime not null)\n"
      "create unique index ix_events on events (id)\n"
      "insert events values (1, 'launch', '2020-01-02')\n"
      "insert events values (2, 'review', '2020-03-04')");
  const struct {
    const char* what;
    int leaveKey;
    bool boxTakesFocus;
  } cases[] = {
      {"Tab", Qt::Key_Tab, false},
      {"Return", Qt::Key_Return, false},
      {"Tab, the box taking the focus", Qt::Key_Tab, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    WhileMessageBoxShown = nullptr;
    if (c.boxTakesFocus) BoxesTakeTheFocus();
    InDialog([&](Tf_tcttable& d) {
      OpenTable(d, "events");
      TDBGrid& grid = *d.DBGrid1;
      const String before = grid.CellText(2, 0);
      View(grid)->setCurrentIndex(View(grid)->model()->index(0, 2));
      Type("no date");
      ASSERT_EQ(EditorText(grid), "no date");
      Key(c.leaveKey);

      ASSERT_EQ(Boxes().size(), 1u) << "one message for one refusal";
      EXPECT_NE(Boxes()[0].find("'no date' is not a valid date and time"), String::npos) << Boxes()[0];
      EXPECT_EQ(EditorText(grid), "no date") << "the editor keeps the refused text";
      EXPECT_EQ(QApplication::focusWidget(), Editor(grid)) << "the editor has the focus back";
      EXPECT_EQ(View(grid)->currentIndex(), View(grid)->model()->index(0, 2)) << "the cell stays current";
      EXPECT_EQ(d.Table1->FieldByName("id")->AsInteger(), 1) << "the dataset stays on the record";
      EXPECT_EQ(grid.CellText(2, 0), before);

      Type("!");
      EXPECT_EQ(EditorText(grid), "no date!") << "the next key goes on in the editor";
      Key(Qt::Key_Escape);
      EXPECT_EQ(Editor(grid), nullptr) << "Escape gives the editing up";
      d.Table1->Cancel();
      d.Table1->Close();
    });
  }
  EXPECT_EQ(Column1("select count(*) from events where happens = '2020-01-02'"), std::vector<String>{"1"});
}

// Once the user mends the refused text, the field takes it and the row
// posts with it. A click on another row before that is refused in turn:
// the dataset stays on the record of the refused text.
TEST_F(TableBrowser, ARefusedDateMendedInItsEditorIsPosted) {
  Run("create table events (id int, title varchar(20), happens datetime not null)\n"
      "create unique index ix_events on events (id)\n"
      "insert events values (1, 'launch', '2020-01-02')\n"
      "insert events values (2, 'review', '2020-03-04')");
  InDialog([&](Tf_tcttable& d) {
    OpenTable(d, "events");
    TDBGrid& grid = *d.DBGrid1;
    // A date the field itself shows is one it takes back.
    const QString valid = qt_internal::Q(grid.CellText(2, 1));
    View(grid)->setCurrentIndex(View(grid)->model()->index(0, 2));
    Type("no date");
    Key(Qt::Key_Tab);
    ASSERT_EQ(Boxes().size(), 1u);
    ASSERT_NE(Editor(grid), nullptr);
    Click(grid, 1, 1);
    EXPECT_EQ(Boxes().size(), 2u) << "leaving the cell tries the text again";
    EXPECT_EQ(EditorText(grid), "no date");
    EXPECT_EQ(View(grid)->currentIndex(), View(grid)->model()->index(0, 2));
    EXPECT_EQ(d.Table1->FieldByName("id")->AsInteger(), 1);
    ASSERT_NE(Editor(grid), nullptr);
    Editor(grid)->selectAll();
    Type(valid);
    Key(Qt::Key_Return);
    EXPECT_EQ(Boxes().size(), 2u) << "the mended text is taken";
    EXPECT_EQ(Editor(grid), nullptr);
    d.DBNavigator1->BtnClick(nbPost);
    EXPECT_EQ(d.Table1->State(), dsBrowse);
    d.Table1->Close();
  });
  EXPECT_EQ(Column1("select count(*) from events where happens = '2020-03-04'"), std::vector<String>{"2"});
}

// A click on the navigator's Cancel gives the refused edit up: the click
// leaves the focus in the grid, the editor goes with the edit, and the focus
// moving on later commits nothing and shows no message again.
TEST_F(TableBrowser, CancellingTheEditClosesTheRefusedEditor) {
  Run("create table events (id int, title varchar(20), happens datetime not null)\n"
      "create unique index ix_events on events (id)\n"
      "insert events values (1, 'launch', '2020-01-02')");
  InDialog([&](Tf_tcttable& d) {
    OpenTable(d, "events");
    TDBGrid& grid = *d.DBGrid1;
    View(grid)->setCurrentIndex(View(grid)->model()->index(0, 2));
    Type("no date");
    Key(Qt::Key_Tab);
    ASSERT_EQ(Boxes().size(), 1u);
    ASSERT_NE(Editor(grid), nullptr) << "the refused text keeps its editor";

    // Qt gives a click's focus to the clicked widget or its nearest parent
    // that takes it: neither the button nor the navigator may, or the click
    // would commit the refused text again before Cancel runs.
    TDBNavigator& navigator = *d.DBNavigator1;
    EXPECT_FALSE(navigator.WSHandle()->Widget->focusPolicy() & Qt::ClickFocus);
    EXPECT_FALSE(navigator.Buttons(nbCancel)->WSHandle()->Widget->focusPolicy() & Qt::ClickFocus);
    ClickNavigatorButton(*navigator.Buttons(nbCancel));
    EXPECT_EQ(Boxes().size(), 1u) << "the click on Cancel commits nothing";
    EXPECT_EQ(d.Table1->State(), dsBrowse);
    EXPECT_EQ(Editor(grid), nullptr) << "the editor goes with the edit";
    View(grid)->setCurrentIndex(View(grid)->model()->index(0, 1));
    View(grid)->setFocus();
    EXPECT_EQ(Boxes().size(), 1u) << "no commit of the given-up text";
    EXPECT_EQ(d.Table1->State(), dsBrowse) << "nothing put the record back into edit";
    d.Table1->Close();
  });
  EXPECT_EQ(Column1("select count(*) from events where happens = '2020-01-02'"), std::vector<String>{"1"});
}

// After an insert the server refused, a click on the new row's cell and
// quick typing: the text goes into that cell of the new row (Qt would
// otherwise wait a double-click interval before opening the editor and
// hand the first key to its keyboard search, which moved the dataset to
// the next row starting with that letter, cancelled the untouched new row
// and put the rest of the text into that other row). The row then posts.
TEST_F(TableBrowser, TypingAfterAClickOnTheNewRowOfARefusedInsertGoesIntoThatRow) {
  Run("create table books (title_id char(6) not null, title varchar(30) not null, price money null)\n"
      "create unique index ix_books on books (title_id)\n"
      "insert books values ('BK0001', 'One', 10)\n"
      "insert books values ('BK0002', 'Two', 20)");
  for (const bool boxTakesFocus : {false, true}) {
    SCOPED_TRACE(boxTakesFocus ? "the box taking the focus" : "the box answered at once");
    Run("delete books where title_id = 'BK9999'");
    ClearRecords();
    WhileMessageBoxShown = nullptr;
    if (boxTakesFocus) BoxesTakeTheFocus();
    InDialog([&](Tf_tcttable& d) {
      OpenTable(d, "books");
      TDBGrid& grid = *d.DBGrid1;
      d.DBNavigator1->BtnClick(nbInsert);
      ASSERT_EQ(d.Table1->State(), dsInsert);
      // Every field blank: the server refuses the row, and the message is
      // answered with Return.
      try {
        d.DBNavigator1->BtnClick(nbPost);
      } catch (...) {
        Application->HandleException(&grid);
      }
      ASSERT_EQ(Boxes().size(), 1u) << "the insert was not refused";
      ASSERT_EQ(d.Table1->State(), dsInsert);
      const int newRow = grid.Row();

      Click(grid, 0, newRow);
      Type("BK9999");
      EXPECT_EQ(EditorText(grid), "BK9999");
      Key(Qt::Key_Tab);
      Type("Test title");
      EXPECT_EQ(EditorText(grid), "Test title");
      EXPECT_EQ(d.Table1->State(), dsInsert) << "the new row is still there";
      EXPECT_EQ(grid.Row(), newRow);
      Key(Qt::Key_Tab);
      d.DBNavigator1->BtnClick(nbPost);
      EXPECT_EQ(d.Table1->State(), dsBrowse);
      d.Table1->Close();
    });
    EXPECT_EQ(Column1("select title_id + '/' + title from books order by title_id"),
              (std::vector<String>{"BK0001/One", "BK0002/Two", "BK9999/Test title"}));
  }
}

// Typing where no editor opens (a read-only grid) neither edits nor moves
// the dataset: a data-aware grid has no keyboard search.
TEST_F(TableBrowser, TypingInAReadOnlyGridLeavesTheDataSetWhereItIs) {
  InDialog([&](Tf_tcttable& d) {
    OpenTable(d, "people");
    d.DBGrid1->SetReadOnly(true);
    Application->ProcessMessages();
    Type("2B");
    EXPECT_EQ(Editor(*d.DBGrid1), nullptr);
    EXPECT_EQ(d.Table1->State(), dsBrowse);
    EXPECT_EQ(d.Table1->FieldByName("id")->AsInteger(), 1);
    d.Table1->Close();
  });
}

}  // namespace
}  // namespace demotest
