// The binder against a fixed catalogue: what client text can and cannot
// reach the SQL, the types expressions get, and the name errors it raises.
#include <gtest/gtest.h>

#include "binder/Binder.h"
#include "parser/Parser.h"

namespace tc = server::catalog;
using server::binder::BindError;
using server::binder::Binder;
using server::binder::BoundQuery;

namespace {

// Gives the binder one table "t" in schema "main", with columns a int, b nullable varchar(10) and
// d datetime, and one variable @v holding the int 5. Every other lookup fails, so any other name
// reaches the binder's error paths.
class FixedCatalogue : public server::binder::BindContext {
 public:
  FixedCatalogue() {
    FTable.id = 1;
    FTable.name = "t";
    FTable.schema = "main";
    tc::ColumnInfo a;
    a.name = "a";
    a.type = tc::MakeType(tc::tcInt);
    tc::ColumnInfo b;
    b.name = "b";
    b.type = tc::MakeType(tc::tcVarChar, 10);
    b.nullable = true;
    tc::ColumnInfo d;
    d.name = "d";
    d.type = tc::MakeType(tc::tcDateTime);
    FTable.columns = {a, b, d};
    FVariable = {tc::MakeType(tc::tcInt), tc::Value::OfInt(5)};
  }
  // Only the object part of the name is compared, so any qualifier written in front of t is
  // ignored here.
  std::optional<tc::TableInfo> FindTable(const tsql::ObjectName& name) override {
    if (name.Object() == "t") return FTable;
    return std::nullopt;
  }
  // The returned pointer points into this catalogue, so it is good only while the catalogue lives.
  const std::pair<tc::TypeInfo, tc::Value>* FindVariable(const String& name) override {
    return name == "@v" ? &FVariable : nullptr;
  }
  // Placeholders, global variables and system functions are never found in this catalogue.
  const std::pair<tc::TypeInfo, tc::Value>* FindPlaceholder(int) override { return nullptr; }
  bool GlobalVariable(const String&, tc::TypeInfo&, tc::Value&) override { return false; }
  bool SystemFunction(const String&, const std::vector<tc::Value>&, tc::TypeInfo&, tc::Value&) override {
    return false;
  }

 private:
  tc::TableInfo FTable;
  std::pair<tc::TypeInfo, tc::Value> FVariable;
};

// A parse failure is recorded as a test failure, but the first statement is still cast to a
// SELECT. at() throws if the batch holds no statement.
const tsql::SelectStmt& FirstSelect(const tsql::ParseResult& parsed) {
  EXPECT_TRUE(parsed.ok) << parsed.error.message;
  return static_cast<const tsql::SelectStmt&>(*parsed.batch.statements.at(0));
}

// Each call builds a fresh catalogue and parser result, so no state carries over from one case to
// the next.
BoundQuery BindSelect(const char* text) {
  FixedCatalogue catalogue;
  const auto parsed = tsql::ParseBatch(text);
  Binder binder(catalogue);
  return binder.Select(FirstSelect(parsed));
}

// Returns the BindError the binding throws. If binding succeeds, it records a failure and returns
// a default BindError, so the caller's checks on it fail as well.
BindError BindFails(const char* text) {
  try {
    BindSelect(text);
  } catch (const BindError& e) {
    return e;
  }
  ADD_FAILURE() << "no bind error for " << text;
  return {};
}

TEST(Binder, LiteralsAndVariablesBecomeParameters) {
  // The doubled quote keeps "x'); drop table t --" one string literal. That literal never
  // appearing in q.sql, and neither does 12345, shows both went out as parameters. @v's value 5
  // sits between them, in the order of appearance.
  const auto q = BindSelect("select a from t where b = 'x''); drop table t --' and a = @v and a <> 12345");
  EXPECT_EQ(q.sql.find("drop"), String::npos) << q.sql;
  EXPECT_EQ(q.sql.find("12345"), String::npos) << q.sql;
  ASSERT_EQ(q.params.size(), 3u);
  EXPECT_EQ(q.params[0].s, "x'); drop table t --");
  EXPECT_EQ(q.params[1].i, 5);
  EXPECT_EQ(q.params[2].i, 12345);
}

TEST(Binder, DelimitedNamesAreQuotedForSqlite) {
  FixedCatalogue catalogue;
  const auto parsed = tsql::ParseBatch("select [a] from [t]");
  Binder binder(catalogue);
  const auto q = binder.Select(FirstSelect(parsed));
  EXPECT_NE(q.sql.find("\"main\".\"t\""), String::npos) << q.sql;
  EXPECT_EQ(q.columns.at(0).name, "a");
}

TEST(Binder, ExpressionTypes) {
  // The column b is varchar(10) and 'xy' is 2 long, so b + 'xy' is varchar(12). The literal 1.25
  // has two digits after the point, so it gets scale 2. The exponent form 2e0 is a float.
  const auto q = BindSelect("select a + 1, b + 'xy', 1.25, 2e0, convert(char(4), a), count(*), d from t");
  ASSERT_EQ(q.columns.size(), 7u);
  EXPECT_EQ(q.columns[0].type.code, tc::tcInt);
  EXPECT_EQ(q.columns[1].type.code, tc::tcVarChar);
  EXPECT_EQ(q.columns[1].type.length, 12);
  EXPECT_EQ(q.columns[2].type.code, tc::tcNumeric);
  EXPECT_EQ(q.columns[2].type.scale, 2);
  EXPECT_EQ(q.columns[3].type.code, tc::tcFloat);
  EXPECT_EQ(q.columns[4].type.code, tc::tcChar);
  EXPECT_EQ(q.columns[4].type.length, 4);
  EXPECT_EQ(q.columns[5].type.code, tc::tcInt);
  // count(*) is an int and never NULL.
  EXPECT_FALSE(q.columns[5].nullable);
  EXPECT_EQ(q.columns[6].type.code, tc::tcDateTime);
  EXPECT_EQ(q.columns[6].name, "d");
}

TEST(Binder, NameAndTypeErrors) {
  struct Case {
    const char* text;
    int number;
    bool endsBatch;
  };
  const Case cases[] = {
      {"select a from nosuch", 208, true},
      {"select zz from t", 207, true},
      {"select x.a from t", 107, false},
      {"select a from t x, t y", 209, false},
      {"select a + 'x' from t", 257, false},
      {"select @w", 137, false},
      {"select nosuchfn(a) from t", 14216, false},
      {"select a from t order by 5", 108, false},
      {"select a from t union select a, b from t", 205, false},
      {"select convert(nosuch, a) from t", 2715, false},
  };
  for (const auto& c : cases) {
    const BindError e = BindFails(c.text);
    EXPECT_EQ(e.number, c.number) << c.text << ": " << e.text;
    EXPECT_EQ(e.unknownObject, c.endsBatch) << c.text;
    EXPECT_EQ(e.line, 1) << c.text;
  }
}

TEST(Binder, DateTimeComparedWithTextConvertsTheText) {
  const auto q = BindSelect("select a from t where d > '1999/12/29'");
  // A text literal compared with the datetime column d goes out as a tsql_conv call on its
  // parameter ?1, with 12 as the next argument, rather than being compared as text.
  EXPECT_NE(q.sql.find("tsql_conv(?1, 12"), String::npos) << q.sql;
}

TEST(Binder, EqualsNullIsIsNull) {
  // A comparison with the literal null is written as IS NULL, not as = NULL.
  const auto q = BindSelect("select a from t where b = null");
  EXPECT_NE(q.sql.find("IS NULL"), String::npos) << q.sql;
}

}  // namespace
