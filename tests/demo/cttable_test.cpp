// The table browser driven through its controls: the list of tables,
// views and system tables, opening and closing the table dataset, editing
// a row in the grid and posting it through the navigator before closing,
// a name chosen while the table is open, and an open that fails.
#include <algorithm>

#include "DemoFixture.h"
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

}  // namespace
}  // namespace demotest
