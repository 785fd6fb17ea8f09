// TCTTable opening: the qualified table name and its refusals, the index
// catalogue of both dialects and the key it gives, the row SELECT with its
// filter and sort words, and names that must be delimited.
#include "TableFixture.h"

#include "FormReader.h"

namespace cp {
namespace {

// Adds to the table fixture a three-row table with two indexes, on which opening and key choice
// are checked.
class TableOpenTest : public TableTest {
 protected:
  // ix_b on (b) is made before ix_a on (a, c). Two rows tie on a = 1, so c decides their order. By
  // a, c ascending the b values run 20, 30, 10; descending they run 10, 30, 20; by b they run 10,
  // 20, 30.
  void MakeIndexedTable() {
    Remake("t_ix", "create table t_ix (a int, b int, c int) "
                   "create index ix_b on t_ix (b) create index ix_a on t_ix (a, c) "
                   "insert t_ix values (1, 30, 2) insert t_ix values (2, 10, 1) insert t_ix values (1, 20, 1)");
  }
};

// The key each dialect takes and the SELECT it gives. On the first dialect
// the index whose name sorts first (ix_a); on the second the index of the
// first catalogue row, which the server gives in index order (ix_b, made
// first).
TEST_F(TableOpenTest, KeyAndSelectOfEachDialect) {
  MakeIndexedTable();
  // One opening: the dialect, the property values set before Open, and the SELECT, key columns and
  // b column expected after it.
  struct Case {
    const char* Rdbms;
    const char* IndexName;
    bool DefaultIndex;
    TSortDirection Direction;
    const char* Select;
    std::vector<String> Key;
    std::vector<String> Bs;  // b of the rows in order
  };
  // The name is matched exactly, so "IX_B", " ix_b" and "nosuch" find no index and give neither
  // key nor ORDER BY. With DefaultIndex false and no name there is no key. The second dialect
  // writes no direction words, even for sdDESC.
  const Case cases[] = {
      {SqlServer, "", true, sdASC, "SELECT a, b, c FROM master..t_ix ORDER BY a ASC,c ASC", {"a", "c"},
       {"20", "30", "10"}},
      {SqlServer, "", true, sdDESC, "SELECT a, b, c FROM master..t_ix ORDER BY a DESC,c DESC", {"a", "c"},
       {"10", "30", "20"}},
      {SqlServer, "", false, sdASC, "SELECT a, b, c FROM master..t_ix", {}, {}},
      {SqlServer, "ix_b", true, sdASC, "SELECT a, b, c FROM master..t_ix ORDER BY b ASC", {"b"}, {"10", "20", "30"}},
      {SqlServer, "IX_B", true, sdASC, "SELECT a, b, c FROM master..t_ix", {}, {}},
      {SqlServer, " ix_b", true, sdASC, "SELECT a, b, c FROM master..t_ix", {}, {}},
      {SqlServer, "nosuch", true, sdASC, "SELECT a, b, c FROM master..t_ix", {}, {}},
      {SqlAnywhere, "", true, sdDESC, "SELECT a, b, c FROM master..t_ix ORDER BY b", {"b"}, {"10", "20", "30"}},
      {SqlAnywhere, "ix_a", true, sdDESC, "SELECT a, b, c FROM master..t_ix ORDER BY a,c", {"a", "c"},
       {"20", "30", "10"}},
  };
  // One table object serves every case. Each case ends with Close, so the next case's setters take
  // effect at its Open.
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.Rdbms) + " / '" + c.IndexName + "'");
    UseDialect(c.Rdbms);
    table->SetTableName("t_ix");
    table->SetIndexName(c.IndexName);
    table->SetDefaultIndex(c.DefaultIndex);
    table->SetSortDirection(c.Direction);
    table->Open();
    EXPECT_EQ(table->SelectText(), c.Select);
    std::vector<String> key;
    for (int i = 0; i < table->KeyCount(); ++i) key.push_back(table->KeyFields()[i]);
    EXPECT_EQ(key, c.Key);
    EXPECT_EQ(table->IndexName().str(), c.IndexName) << "the property keeps its value";
    // Cases without an ORDER BY leave the row order to the server, so their rows are not compared.
    if (!c.Bs.empty()) {
      EXPECT_EQ(Column("b"), c.Bs);
    }
    // Both indexes are listed whichever one gave the key, even when none did.
    EXPECT_EQ(table->IndexNames().Count(), 2);
    table->Close();
  }
}

// The key is read from the catalogue at Open. Once the table is open, a new index name replaces
// the key at once, but the SELECT changes only at the next Open.
TEST_F(TableOpenTest, IndexNameSetWhileOpenChangesTheKeyAtOnce) {
  MakeIndexedTable();
  table->SetTableName("t_ix");
  table->SetIndexName("ix_b");
  EXPECT_EQ(table->KeyCount(), 0) << "nothing read before the first open";
  table->Open();
  EXPECT_EQ(table->KeyCount(), 1);
  table->SetIndexName("ix_a");
  EXPECT_EQ(table->KeyCount(), 2);
  EXPECT_EQ(table->SelectText(), "SELECT a, b, c FROM master..t_ix ORDER BY b ASC") << "the open cursor keeps its order";
  table->Close();
  EXPECT_EQ(table->KeyCount(), 2) << "closing keeps the key";
  table->Open();
  EXPECT_EQ(table->SelectText(), "SELECT a, b, c FROM master..t_ix ORDER BY a ASC,c ASC");
}

// The catalogue gives one row per indexed column: ix_a has two and ix_b one, so three in all. On
// the second dialect only that count is checked.
TEST_F(TableOpenTest, IndexCatalogueRowsOfEachDialect) {
  MakeIndexedTable();
  for (const char* rdbms : {SqlServer, SqlAnywhere}) {
    SCOPED_TRACE(rdbms);
    UseDialect(rdbms);
    table->SetTableName("t_ix");
    table->Open();
    std::vector<String> rows;
    for (const TCTIndexColumn& entry : table->IndexList()) rows.push_back(entry.IndexName + ":" + entry.ColumnName);
    if (String(rdbms) == SqlServer)
      EXPECT_EQ(rows, (std::vector<String>{"ix_a:a", "ix_a:c", "ix_b:b"})) << "by index name and key position";
    else
      EXPECT_EQ(rows.size(), 3u);
    table->Close();
  }
}

// The filter is trimmed and put after a CRLF. A blank filter adds no WHERE, and with Filtered
// false the filter is ignored. Only the row (2, 10, 1) has a > 1, so b is 10.
TEST_F(TableOpenTest, FilterGoesOnTheSecondLine) {
  MakeIndexedTable();
  struct Case {
    bool Filtered;
    const char* Filter;
    const char* Select;
    std::vector<String> Bs;
  };
  const Case cases[] = {
      {true, " a > 1 ", "SELECT a, b, c FROM master..t_ix\r\n WHERE a > 1 ORDER BY a ASC,c ASC", {"10"}},
      {true, "  ", "SELECT a, b, c FROM master..t_ix ORDER BY a ASC,c ASC", {"20", "30", "10"}},
      {false, "a > 1", "SELECT a, b, c FROM master..t_ix ORDER BY a ASC,c ASC", {"20", "30", "10"}},
  };
  table->SetTableName("t_ix");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter);
    table->SetFilter(c.Filter);
    table->SetFiltered(c.Filtered);
    table->Open();
    EXPECT_EQ(table->SelectText(), c.Select);
    EXPECT_EQ(Column("b"), c.Bs);
    table->Close();
  }
}

// The filter is the application's SQL: a second statement in it is refused
// with the cursor's SELECT, and nothing of it runs. A second SELECT is a
// later result of the cursor, which the table never reads.
TEST_F(TableOpenTest, AFilterCannotCarryASecondStatement) {
  // The SELECT with "delete t_ix" appended is refused; the count of 3 afterwards shows the delete
  // never ran.
  MakeIndexedTable();
  table->SetTableName("t_ix");
  table->SetFilter("a > 0 delete t_ix");
  table->SetFiltered(true);
  EXPECT_ANY_THROW(table->Open());
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(ServerRows("select count(*) from t_ix"), (std::vector<std::vector<String>>{{"3"}}));
  // The appended SELECT is accepted, but only the first result's rows are read, so b is 10 alone.
  table->SetFilter("a > 1 select c from t_ix where c = 2");
  table->Open();
  EXPECT_EQ(Column("b"), (std::vector<String>{"10"}));
  table->Close();
  table->Open();
  EXPECT_EQ(Column("b"), (std::vector<String>{"10"})) << "closed and opened again";
  table->Close();
}

// A filter whose conversion fails on one row ends the rows there: the
// table raises the server's message instead of showing the rows before it
// as the whole table, and the connection's next statement runs clean.
TEST_F(TableOpenTest, AFilterFailingOnOneRowRaisesAtTheEndOfTheRows) {
  // Thirty rows, k = 1 to 30; only row 15 holds a text that convert cannot make an int.
  String batch = "create table t_conv (k int, s varchar(5)) ";
  for (int k = 1; k <= 30; ++k) batch += "insert t_conv values (" + IntToStr(k) + ", '" + (k == 15 ? "x" : "1") + "') ";
  Remake("t_conv", batch);
  table->SetTableName("t_conv");
  table->SetFilter("convert(int, s) > 0");
  table->SetFiltered(true);
  table->Open();
  // FailureOf gives the text of the EDatabaseError that the call raises; that text quotes the
  // value that failed.
  const String failure = FailureOf<EDatabaseError>([&] { table->Last(); });
  EXPECT_NE(failure.find("'x'"), String::npos) << failure;
  // The 14 rows before the failing one are in the cache, yet Last raised instead of stopping
  // there.
  EXPECT_EQ(table->RecordCount(), 14);
  EXPECT_NE(FailureOf<EDatabaseError>([&] { table->Last(); }), NoFailure) << "and again at the next move";
  // The failed conversion changed nothing: all 30 rows remain.
  EXPECT_EQ(ServerRows("select count(*) from t_conv"), (std::vector<std::vector<String>>{{"30"}}));
}

// Blanks around the name are dropped. The long name is cut to its first 30 characters, which end
// just before its blank.
TEST_F(TableOpenTest, TableNameAndItsRefusals) {
  MakeIndexedTable();
  table->SetTableName("   t_ix   ");
  EXPECT_EQ(table->TableName().str(), "t_ix");
  table->SetTableName("abcdefghijklmnopqrstuvwxyz0123 456");
  EXPECT_EQ(table->TableName().str(), "abcdefghijklmnopqrstuvwxyz0123") << "30 characters, then trimmed";
  // Empty or blank names, empty parts between dots, leading or trailing dots and three-part names
  // are accepted by the setter. Each is refused only at Open, which raises and leaves the table
  // closed.
  for (const char* name : {"", "   ", "a..t_ix", ".t_ix", "t_ix.", "master.dbo.t_ix", "a. .b"}) {
    table->SetTableName(name);
    EXPECT_EQ(FailureOf<EDatabaseError>([&] { table->Open(); }), "tbl: Invalid TableName") << name;
    EXPECT_FALSE(table->Active()) << name;
  }
  // An owner-qualified name is put under the connection's database.
  table->SetTableName("dbo.t_ix");
  table->Open();
  EXPECT_EQ(table->QualifiedTableName(), "master.dbo.t_ix");
  EXPECT_EQ(table->KeyCount(), 2) << "the catalogue looks up t_ix";
  table->Close();

  // With no database name the table name is used alone. The rows are still read: 3 of them.
  db->SetDBName("");
  table->SetTableName("t_ix");
  table->Open();
  EXPECT_EQ(table->QualifiedTableName(), "t_ix") << "no database name: the table name alone";
  EXPECT_EQ(Column("a").size(), 3u);
}

// A new name while the table is open changes neither the qualified name nor where writes go. The
// edit lands in t_ix, and only the next Open reads t_other.
TEST_F(TableOpenTest, TableNameSetWhileOpenWaitsForTheNextOpen) {
  MakeIndexedTable();
  Remake("t_other", "create table t_other (z int) insert t_other values (9)");
  table->SetTableName("t_ix");
  table->Open();
  table->SetTableName("t_other");
  EXPECT_EQ(table->QualifiedTableName(), "master..t_ix");
  table->Edit();
  table->FieldByName("b")->SetAsInteger(99);
  table->Post();
  EXPECT_EQ(ServerRows("select count(*) from t_ix where b = 99"), (std::vector<std::vector<String>>{{"1"}}));
  table->Close();
  table->Open();
  EXPECT_EQ(table->SelectText(), "SELECT z FROM master..t_other");
}

// An unknown dialect makes Open raise EAbort, and the table stays closed.
TEST_F(TableOpenTest, UnknownDialectCannotOpen) {
  MakeIndexedTable();
  UseDialect("Other");
  table->SetTableName("t_ix");
  EXPECT_THROW(table->Open(), EAbort);
  EXPECT_FALSE(table->Active());
}

// A blank, a quote, a colon and a reserved word in column names, and an index name written with
// its bracket doubled.
TEST_F(TableOpenTest, NamesThatNeedDelimitingWork) {
  Remake("my table", "create table [my table] ([a b] int, [it's] varchar(10) null, [x:y] int null, [order] int null) "
                     "create unique index [ix ]]1] on [my table] ([a b], [order]) "
                     "insert [my table] values (1, 'one', 10, 100) insert [my table] values (2, 'two', 20, 200)");
  for (const char* rdbms : {SqlServer, SqlAnywhere}) {
    SCOPED_TRACE(rdbms);
    UseDialect(rdbms);
    // Removes the row 3 that the previous dialect's pass inserted.
    Run("delete [my table] where [a b] > 2");
    table->SetTableName("my table");
    table->Open();
    // The first dialect writes ASC after each key column; the second writes no direction.
    const String order = String(rdbms) == SqlServer ? " ORDER BY [a b] ASC,[order] ASC" : " ORDER BY [a b],[order]";
    EXPECT_EQ(table->SelectText(), "SELECT [a b], [it's], [x:y], [order] FROM master..[my table]" + order);
    EXPECT_EQ(table->KeyCount(), 2);
    Locate("a b", "2");
    table->Edit();
    table->FieldByName("it's")->SetAsString("it's two");
    table->FieldByName("x:y")->SetAsInteger(22);
    table->Post();
    table->Insert();
    table->FieldByName("a b")->SetAsInteger(3);
    table->FieldByName("it's")->SetAsString("three");
    table->FieldByName("x:y")->SetAsInteger(30);
    table->FieldByName("order")->SetAsInteger(300);
    table->Post();
    Locate("a b", "1");
    table->Delete();
    EXPECT_EQ(ServerRows("select [a b], [it's], [x:y], [order] from [my table] order by [a b]"),
              (std::vector<std::vector<String>>{{"2", "it's two", "22", "200"}, {"3", "three", "30", "300"}}));
    table->Close();
    // Puts rows 1 and 2 back as made, so each dialect starts from the same two rows.
    Run("insert [my table] values (1, 'one', 10, 100) update [my table] set [it's] = 'two', [x:y] = 20 "
        "where [a b] = 2");
  }
}

// A key column whose name holds a comma is one key, also where columns are
// named like its parts: the open, the row check and the writes use it.
TEST_F(TableOpenTest, AKeyColumnWhoseNameHoldsAComma) {
  // The index covers the single column [a,b]. Columns a and b hold 7 in both rows, so a key split
  // at the comma would match both rows.
  Remake("t_comma", "create table t_comma ([a,b] int, a int, b int, v int) create unique index ix on t_comma ([a,b]) "
                    "insert t_comma values (1, 7, 7, 10) insert t_comma values (2, 7, 7, 20)");
  for (const char* rdbms : {SqlServer, SqlAnywhere}) {
    SCOPED_TRACE(rdbms);
    UseDialect(rdbms);
    table->SetTableName("t_comma");
    table->Open();
    EXPECT_EQ(table->KeyCount(), 1);
    EXPECT_NE(table->SelectText().find("ORDER BY [a,b]"), String::npos) << table->SelectText();
    Locate("a,b", "2");
    table->Edit();
    table->FieldByName("v")->SetAsInteger(22);
    table->Post();
    EXPECT_EQ(ServerRows("select [a,b], v from t_comma order by [a,b]"),
              (std::vector<std::vector<String>>{{"1", "10"}, {"2", "22"}}))
        << "the row of its own key only";
    // Restores v, so the second dialect starts from the same rows.
    Run("update t_comma set v = 20 where [a,b] = 2");
    table->Close();
  }
}

// The resource is read as an application's form would be. Active = True opens the table once the
// properties are set.
TEST_F(TableOpenTest, AFormResourceSetsThePublishedProperties) {
  MakeIndexedTable();
  const String resource =
      "object t: TCTTable\n"
      "  DbName = 'qdb'\n"
      "  TableName = ' t_ix '\n"
      "  IndexName = 'ix_b'\n"
      "  DefaultIndex = False\n"
      "  CheckDups = False\n"
      "  CachedUpdates = True\n"
      "  SortDirection = sdDESC\n"
      "  FetchRows = 1000\n"
      "  TypeErrCont = True\n"
      "  ReadOnly = True\n"
      "  MsgDialogs = [mdEnhErr]\n"
      "  ShowDbMessages = [smDbErr]\n"
      "  About = 'about'\n"
      "  Active = True\n"
      "end\n";
  TComponent form(nullptr);
  auto* t = dynamic_cast<TCTTable*>(ReadComponentFromText(resource, &form));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TableName().str(), "t_ix");
  EXPECT_EQ(t->IndexName().str(), "ix_b");
  EXPECT_FALSE(t->DefaultIndex());
  EXPECT_FALSE(t->CheckDups());
  EXPECT_TRUE(t->CachedUpdates());
  EXPECT_EQ(t->SortDirection(), sdDESC);
  EXPECT_EQ(t->GetFetchRows(), 1000);
  EXPECT_TRUE(t->TypeErrCont());
  EXPECT_TRUE(t->ReadOnly());
  EXPECT_EQ(t->MsgDialogs(), TMsgDialogs{mdEnhErr});
  EXPECT_EQ(t->ShowDbMessages(), TShowDbMessages{smDbErr});
  EXPECT_EQ(t->About(), "about");
  EXPECT_TRUE(t->Active());
  // ix_b gives the key even with DefaultIndex False, and SortDirection adds DESC.
  EXPECT_EQ(t->SelectText(), "SELECT a, b, c FROM master..t_ix ORDER BY b DESC");
  EXPECT_TRUE(DataSetList().Contains(t));

  // The defaults of a table made in code, for comparison with the values the resource set.
  TCTTable fresh(nullptr);
  EXPECT_TRUE(fresh.DefaultIndex());
  EXPECT_TRUE(fresh.CheckDups());
  EXPECT_FALSE(fresh.CachedUpdates());
  EXPECT_EQ(fresh.GetFetchRows(), 10);
  EXPECT_EQ(fresh.KeyCount(), 0);
}

// A key column of a type the dataset skips has no field: the record is
// found by all its data fields instead of by what is left of the key.
TEST_F(TableOpenTest, KeyColumnWithoutAFieldFallsBackToAllFields) {
  // b, of a binary type, is the only index column. TypeErrCont lets the dataset skip it, and
  // TypeErrShow false keeps that quiet, so the key has one column and no field.
  Remake("t_skip", "create table t_skip (b varbinary(4), k int, v int) create index ix on t_skip (b) "
                   "insert t_skip values (0x01, 1, 0) insert t_skip values (0x02, 2, 0)");
  table->SetTypeErrCont(true);
  table->SetTypeErrShow(false);
  table->SetTableName("t_skip");
  table->Open();
  EXPECT_EQ(table->KeyCount(), 1);
  EXPECT_EQ(table->FindField("b"), nullptr);
  // Each write must reach exactly one row. The final rows show the edit reached k = 1 and the
  // delete reached k = 2.
  Locate("k", "1");
  table->Edit();
  table->FieldByName("v")->SetAsInteger(5);
  table->Post();
  Locate("k", "2");
  table->Delete();
  EXPECT_EQ(ServerRows("select k, v from t_skip"), (std::vector<std::vector<String>>{{"1", "5"}}));
}

}  // namespace
}  // namespace cp
