// The data-aware grid and navigator on a shown form over a TCTTable, as the
// table browser uses them: the grid shows the table's rows in key order, a
// cell's editor edits a field and leaving the row posts it, the navigator
// inserts and deletes, and the server holds exactly those changes.
#include "DBCtrls.h"
#include "DBGrids.h"
#include "Forms.h"
#include "TableFixture.h"

namespace cp {
namespace {

class TableGridTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    grid = new TDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 500, 250);
    grid->SetDataSource(source.get());
    nav = new TDBNavigator(form.get());
    nav->SetParent(form.get());
    nav->SetBounds(0, 300, 300, 25);
    nav->SetDataSource(source.get());
    nav->SetConfirmDelete(false);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    TableTest::TearDown();
  }
  // The shown rows' texts of a column.
  std::vector<String> Shown(int col) {
    Application->ProcessMessages();
    std::vector<String> texts;
    for (int r = 0; r < grid->RowCount(); ++r) texts.push_back(grid->CellText(col, r));
    return texts;
  }

  std::unique_ptr<TForm> form;
  TDBGrid* grid = nullptr;  // owned by form
  TDBNavigator* nav = nullptr;
};

TEST_F(TableGridTest, BrowseEditInsertDeleteReachTheServer) {
  for (const char* rdbms : {SqlServer, SqlAnywhere}) {
    SCOPED_TRACE(rdbms);
    UseDialect(rdbms);
    Remake("t_grid", "create table t_grid (k int, name varchar(20) null) create unique index ix_k on t_grid (k) "
                     "insert t_grid values (3, 'three') insert t_grid values (1, 'one') "
                     "insert t_grid values (2, 'two')");
    table->SetTableName("t_grid");
    table->Open();
    EXPECT_EQ(Shown(0), (std::vector<String>{"1", "2", "3"})) << "in key order";
    EXPECT_EQ(Shown(1), (std::vector<String>{"one", "two", "three"}));

    grid->WSCellSelected(1, 1);
    grid->WSSetCellText(1, 1, "TWO");
    EXPECT_EQ(table->State(), dsEdit);
    grid->WSCellSelected(1, 2);  // leaving the row posts
    EXPECT_EQ(table->State(), dsBrowse);

    nav->BtnClick(nbInsert);
    EXPECT_EQ(table->State(), dsInsert);
    table->FieldByName("k")->SetAsInteger(4);
    table->FieldByName("name")->SetAsString("four");
    nav->BtnClick(nbPost);
    EXPECT_EQ(table->State(), dsBrowse);

    table->First();
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ServerRows("select k, name from t_grid order by k"),
              (std::vector<std::vector<String>>{{"2", "TWO"}, {"3", "three"}, {"4", "four"}}));
    EXPECT_EQ(Shown(0).size(), 3u);
    table->Close();
  }
}

}  // namespace
}  // namespace cp
