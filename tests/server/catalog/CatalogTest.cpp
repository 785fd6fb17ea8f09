// The catalogue tables: a table's declared shape and its indexes survive a
// round trip through SQLite, and removal leaves nothing behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "catalog/Catalog.h"

namespace tc = server::catalog;

namespace {

// Each test gets a new in-memory SQLite database, closed afterwards, so it starts with no
// catalogue tables at all.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK); }
  void TearDown() override { sqlite3_close(Db); }
  sqlite3* Db = nullptr;
};

// With no catalogue tables in the database, FindTable reports no table rather than failing.
TEST_F(CatalogTest, MissingCatalogueMeansNoTable) {
  EXPECT_FALSE(tc::FindTable(Db, "main", "t").has_value());
}

TEST_F(CatalogTest, TableRoundTrip) {
  tc::TableInfo t;
  // The double quotes in the name test quoting. QualifiedName doubles each one inside the quoted
  // name, giving "orders ""x""".
  t.name = "orders \"x\"";
  tc::ColumnInfo a;
  a.name = "id";
  a.type = tc::MakeType(tc::tcInt);
  a.identity = true;
  tc::ColumnInfo b;
  b.name = "amount";
  b.type = tc::MakeType(tc::tcNumeric, 0, 10, 2);
  b.nullable = true;
  b.defaultKind = tc::ColumnInfo::Default::Value;
  b.defaultValue = "1.5";
  t.columns = {a, b};
  tc::AddTable(Db, "main", t);
  // AddTable fills in t.id through its reference argument.
  ASSERT_GT(t.id, 0);
  const auto found = tc::FindTable(Db, "main", "orders \"x\"");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, t.id);
  ASSERT_EQ(found->columns.size(), 2u);
  // colid numbers the columns from 1, in declared order.
  EXPECT_EQ(found->columns[0].colid, 1);
  EXPECT_TRUE(found->columns[0].identity);
  EXPECT_FALSE(found->columns[0].nullable);
  EXPECT_EQ(found->columns[1].type.precision, 10);
  EXPECT_EQ(found->columns[1].type.scale, 2);
  EXPECT_TRUE(found->columns[1].nullable);
  EXPECT_EQ(found->columns[1].defaultValue, "1.5");
  EXPECT_EQ(found->QualifiedName(), "\"main\".\"orders \"\"x\"\"\"");
  // The lookup differs only in case and finds nothing, so names are compared exactly.
  EXPECT_FALSE(tc::FindTable(Db, "main", "ORDERS \"x\"").has_value()) << "names match exactly";

  tc::IndexInfo clustered;
  clustered.id = t.id;
  clustered.name = "pk";
  clustered.status = tc::isUnique | tc::isClustered | tc::isPrimaryKey;
  clustered.keys = {"id"};
  tc::IndexInfo other;
  other.id = t.id;
  other.name = "by_amount";
  other.keys = {"amount", "id"};
  // The clustered index is added second, yet it gets indid 1 while the other gets 2. IndexesOf
  // then lists pk first.
  tc::AddIndex(Db, "main", other);
  tc::AddIndex(Db, "main", clustered);
  EXPECT_EQ(other.indid, 2);
  EXPECT_EQ(clustered.indid, 1);
  const auto indexes = tc::IndexesOf(Db, "main", t.id);
  ASSERT_EQ(indexes.size(), 2u);
  EXPECT_EQ(indexes[0].name, "pk");
  EXPECT_EQ(indexes[1].keys, (std::vector<String>{"amount", "id"}));

  // Removing the table also removes its index rows, as the empty IndexesOf below shows.
  tc::RemoveTable(Db, "main", t.id);
  EXPECT_FALSE(tc::FindTable(Db, "main", "orders \"x\"").has_value());
  EXPECT_TRUE(tc::IndexesOf(Db, "main", t.id).empty());
}

// An index's key list keeps every name whole, whatever it holds, and a list
// an earlier catalogue kept (names with ',' between) still reads as it did.
TEST(KeyListTest, NamesSurviveTheKeptFormAndEarlierListsStillRead) {
  // The lists cover no keys, names holding commas, quotes, a backslash, a lone comma, tab and
  // newline, and brackets. A single empty name must stay apart from the empty list.
  const std::vector<std::vector<String>> lists{
      {}, {"a"}, {"a,b", "v"}, {"q\"uote", "back\\slash", ","}, {String("tab\tnl\n", 7), "[x]"}, {""}};
  for (const auto& keys : lists) EXPECT_EQ(tc::SplitKeys(tc::JoinKeys(keys)), keys) << tc::JoinKeys(keys);
  // The kept form is a bracketed list of quoted names, so "a,b" stays one name.
  EXPECT_EQ(tc::JoinKeys({"a,b", "c"}), "[\"a,b\",\"c\"]");
  struct Earlier {
    const char* Kept;
    std::vector<String> Keys;
  };
  // An older plain form splits on commas, and an empty string gives no keys. "[x" and "[\"a\""
  // have no closing bracket, so each reads as one name.
  const Earlier earlier[] = {{"a", {"a"}}, {"a,c", {"a", "c"}}, {"", {}}, {"[x", {"[x"}}, {"[\"a\"", {"[\"a\""}}};
  for (const Earlier& e : earlier) EXPECT_EQ(tc::SplitKeys(e.Kept), e.Keys) << e.Kept;
}

// The same through SQLite: FindIndex gives back the comma-bearing key whole and in its place.
TEST_F(CatalogTest, IndexKeysHoldingCommasRoundTrip) {
  tc::TableInfo t;
  t.name = "t";
  for (const char* name : {"a", "b", "a,b"}) {
    tc::ColumnInfo c;
    c.name = name;
    c.type = tc::MakeType(tc::tcInt);
    t.columns.push_back(c);
  }
  tc::AddTable(Db, "main", t);
  tc::IndexInfo index;
  index.id = t.id;
  index.name = "ix";
  index.keys = {"a,b", "a"};
  tc::AddIndex(Db, "main", index);
  const auto found = tc::FindIndex(Db, "main", t.id, "ix");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->keys, (std::vector<String>{"a,b", "a"}));
}

}  // namespace
