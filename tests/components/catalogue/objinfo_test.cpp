// The catalogue component against a database that holds an object of every
// kind: the lists of both dialects, object texts, CREATE TABLE texts, the
// quoting of names, the DbName check and the monitor trace.
#include <gtest/gtest.h>

#include <memory>

#include "CTLibExceptions.h"
#include "CTLibObjInfo.h"
#include "CatalogueFixture.h"
#include "FailureText.h"
#include "Forms.h"
#include "QueryFixture.h"

namespace {

using cattest::CatalogueTest;

// Runs the catalogue component against a shared test database and checks each list it returns,
// object texts, CREATE TABLE texts, the checks on names and DbName, and the monitor trace. Each
// test gets a new component from SetUp, bound by DbName to the connection the fixture holds as db.
// Several tests switch that connection's dialect with SetRdbms so that the same calls run each
// dialect's catalogue queries. Lines copies a returned string list into a vector, so a whole
// result is compared in one assertion. Tests that pass a hostile name end by counting t1's rows,
// which shows that nothing else ran.
std::vector<String> Lines(const TStringList* list) {
  std::vector<String> lines;
  for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
  return lines;
}

class ObjInfoTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // With no owner, the unique_ptr frees the component; the trace test shows that such a
    // component writes no monitor lines, even with Monitor on.
    info = std::make_unique<TCTLibObjInfo>(nullptr);
    info->SetDbName("cdb");
  }
  std::unique_ptr<TCTLibObjInfo> info;
};

// ---------------------------------------------------------------------------
// Lists

TEST_F(ObjInfoTest, ListsEachKindOfCatalogueEntry) {
  // Each case pairs a label, the call to make and the lines it must return, so one table runs
  // under both dialects.
  struct Case {
    const char* What;
    std::function<TStringList*(TCTLibObjInfo&)> Call;
    std::vector<String> Expected;
  };
  // Most lists come back in name order, but index columns come in key order. Type codes match
  // without regard to case or trailing blanks, and the word trigger is accepted as a code.
  const std::vector<Case> cases = {
      {"databases", [](TCTLibObjInfo& i) { return i.GetDatabases(); }, {"db1", "master"}},
      {"user tables", [](TCTLibObjInfo& i) { return i.GetObjects("U"); }, {"t1", "t2", "t3"}},
      {"u and a blank", [](TCTLibObjInfo& i) { return i.GetObjects("u "); }, {"t1", "t2", "t3"}},
      {"views", [](TCTLibObjInfo& i) { return i.GetObjects("v"); }, {"v1"}},
      {"the word trigger", [](TCTLibObjInfo& i) { return i.GetObjects("trigger"); }, {"tr1"}},
      {"procedures", [](TCTLibObjInfo& i) { return i.GetObjects("P"); }, {"p1", "p2"}},
      {"defaults", [](TCTLibObjInfo& i) { return i.GetObjects("D"); }, {"d1"}},
      {"rules", [](TCTLibObjInfo& i) { return i.GetObjects("R"); }, {"r1"}},
      {"users", [](TCTLibObjInfo& i) { return i.GetUsers(); }, {"dbo", "joe"}},
      {"groups", [](TCTLibObjInfo& i) { return i.GetGroups(); }, {"grp1", "public"}},
      {"user types from 100 on", [](TCTLibObjInfo& i) { return i.GetUserTypes(); }, {"utype1", "utype2"}},
      {"segments", [](TCTLibObjInfo& i) { return i.GetSegments(); }, {"default", "logsegment", "system"}},
      {"index columns in key order", [](TCTLibObjInfo& i) { return i.GetIndexColumns("t1.ix_cb"); }, {"c", "b"}},
      {"primary key columns", [](TCTLibObjInfo& i) { return i.GetIndexColumns("t2.t2_pk"); }, {"k"}},
  };
  // After each dialect switch every call runs again, so both dialects' catalogue queries must give
  // identical lists.
  for (const char* rdbms : {"Sybase SQL Server", "SQLAnywhere"}) {
    db->SetRdbms(rdbms);
    for (const Case& c : cases) EXPECT_EQ(Lines(c.Call(*info)), c.Expected) << c.What << " on " << rdbms;
  }
}

TEST_F(ObjInfoTest, SystemTypesLeaveOutEveryUserType) {
  const std::vector<String> system = Lines(info->GetSystemTypes());
  EXPECT_NE(std::find(system.begin(), system.end(), "varchar"), system.end());
  EXPECT_NE(std::find(system.begin(), system.end(), "int"), system.end());
  for (const char* user : {"utype1", "utype2"})
    EXPECT_EQ(std::find(system.begin(), system.end(), user), system.end()) << user;
}

TEST_F(ObjInfoTest, IndexesFollowTheDialect) {
  db->SetRdbms("SQLAnywhere");
  // SQLAnywhere lists only the user tables' indexes, in this order rather than by name.
  EXPECT_EQ(Lines(info->GetIndexes()), (std::vector<String>{"t2.t2_pk", "t1.ix_b", "t1.ix_a", "t1.ix_cb"}));
  db->SetRdbms("Sybase SQL Server");
  std::vector<String> user;
  // The Sybase query also returns system tables' indexes (type 'S'), so only lines like t1.ix_a
  // are kept: they start with t and have the dot at position 2.
  for (const String& line : Lines(info->GetIndexes()))
    if (line.rfind("t", 0) == 0 && line.find('.') == 2) user.push_back(line);
  EXPECT_EQ(user, (std::vector<String>{"t1.ix_b", "t1.ix_a", "t1.ix_cb", "t2.t2_pk"}));
}

// A dialect that is neither reads the Sybase catalogue, for the indexes and
// for their columns.
TEST_F(ObjInfoTest, ADialectThatIsNeitherSendsTheSybaseStatements) {
  cp::MonitorStandIn monitor;
  TForm form(nullptr);
  auto* traced = new TCTLibObjInfo(&form);
  traced->SetDbName("cdb");
  traced->SetMonitor(true);
  std::vector<String> sybase;
  // The first dialect's trace is the reference. An unknown name and a lower-case sqlanywhere must
  // send the same statements, so only the exact spelling selects the other dialect.
  for (const char* rdbms : {"Sybase SQL Server", "Kestrel DB", "sqlanywhere"}) {
    monitor.Clear();
    db->SetRdbms(rdbms);
    traced->GetIndexes();
    traced->GetIndexColumns("t1.ix_cb");
    if (sybase.empty()) sybase = monitor.Lines();
    EXPECT_EQ(monitor.Lines(), sybase) << rdbms;
  }
  // Each call sends exactly one statement: first GetIndexes, then GetIndexColumns.
  ASSERT_EQ(sybase.size(), 2u);
  EXPECT_EQ(sybase[0],
            "SQL Execute: SELECT so.name + '.' + si.name FROM sysobjects so,sysindexes si WHERE so.id = si.id  AND "
            "si.indid<> 0 AND so.type IN ('U','S') ORDER BY so.name,si.indid");
  EXPECT_EQ(sybase[1],
            "SQL Execute: SELECT INDEX_COL(so.name , x.indid, c.colid) FROM sysindexes x, syscolumns c, sysobjects so "
            "WHERE x.id = object_id (so.name) AND indid BETWEEN 1 AND 254 AND x.id = c.id AND so.id = x.id AND "
            "c.colid <= x.keycnt AND INDEX_COL(so.name, x.indid, c.colid)<>'' AND so.name + '.' + x.name = "
            "'t1.ix_cb' ORDER BY x.name, x.indid, c.colid ASC");
}

// Under each dialect a quote inside the name is doubled, so the whole text stays one string
// literal that names no index.
TEST_F(ObjInfoTest, AQuoteInANameIsDoubledAndMatchesNothing) {
  for (const char* rdbms : {"Sybase SQL Server", "SQLAnywhere"}) {
    db->SetRdbms(rdbms);
    EXPECT_EQ(info->GetIndexColumns("t1.ix_a' OR 'x'='x")->Count(), 0) << rdbms;
  }
  // A leading quote becomes part of the type code, which then matches no object.
  EXPECT_EQ(info->GetObjects("'U")->Count(), 0);
  String text = "kept";
  // The type lookup finds no object by that name, so the call raises the refusal before any text
  // query runs.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { info->GetObjectText("t1') OR ('1'='1", text); }),
            "Object is not a Stored Procedure, View ,Trigger, Default or Rule!");
  EXPECT_EQ(Column1("select count(*) from t1"), (std::vector<String>{"3"}));
}

// The first call works. The blank name and the unknown name then fail in turn, and setting cdb
// again makes DbName read back as set.
TEST_F(ObjInfoTest, ABlankOrUnknownDbNameRaisesAndKeepsTheList) {
  info->GetObjects("U");
  info->SetDbName("   ");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { info->GetUsers(); }), "DBName not specified");
  info->SetDbName("nodb");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { info->GetTableDDL("t1"); }),
            "Could not find CTLibDatabase component named nodb");
  info->SetDbName("cdb");
  EXPECT_EQ(info->DbName(), "cdb");
}

TEST_F(ObjInfoTest, KeepsSixtyCharactersOfDbNameAndLooksUpThirty) {
  // 3 + 57 + 4 = 64 characters. The 60 kept are "cdb" and 57 blanks, so "tail" is lost.
  const String longName = "cdb" + String(57, ' ') + "tail";
  info->SetDbName(longName);
  EXPECT_EQ(info->DbName().str(), longName.substr(0, 60));
  // The lookup takes the first 30 characters: "cdb" and blanks, no such
  // connection.
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { info->GetUsers(); }),
            "Could not find CTLibDatabase component named cdb" + String(27, ' '));
}

TEST_F(ObjInfoTest, AServerErrorIsKeptOnTheComponent) {
  // With no message kinds shown, the error is not displayed. The call ends in EAbort, while
  // ErrorText and ServerMsg keep what the server reported.
  info->SetShowDbMessages({});
  // Errors not shown end the call silently.
  EXPECT_THROW(info->GetTableDDL("nosuch"), EAbort);
  EXPECT_NE(info->ErrorText().find("nosuch"), String::npos) << info->ErrorText();
  EXPECT_EQ(info->ServerMsg().msgnumber, 208);
}

// ---------------------------------------------------------------------------
// Object texts

TEST_F(ObjInfoTest, ObjectTextOfEachKind) {
  struct Case {
    const char* Name;
    String Text;
  };
  // Names are trimmed before the lookup, as "  p2  " shows.
  const std::vector<Case> cases = {
      {"p1", "create procedure p1 @a int as select a from t1 where a = @a"},
      {"v1", "create view v1 as select a, b from t1 where a > 1"},
      {"tr1", "create trigger tr1 on t3 for insert as select 1"},
      {"d1", "create default d1 as 0"},
      {"r1", "create rule r1 as @x > 0"},
      // Two catalogue rows, joined without a separator.
      {"  p2  ", cattest::LongProcedureText()},
  };
  for (const Case& c : cases) {
    String text;
    info->GetObjectText(c.Name, text);
    EXPECT_EQ(text, c.Text) << c.Name;
  }
  // This confirms that p2 is stored in two syscomments rows, so the joining of rows is exercised.
  EXPECT_EQ(Column1("select count(*) from syscomments where id = object_id('p2')"), (std::vector<String>{"2"}));
}

TEST_F(ObjInfoTest, ObjectTextRefusesTablesAndMissingNames) {
  // A table, an unknown name and an empty name all raise the same message.
  for (const char* name : {"t1", "nosuch", ""}) {
    String text = "  as passed  ";
    EXPECT_EQ(FailureOf<ECTLibException>([&] { info->GetObjectText(name, text); }),
              "Object is not a Stored Procedure, View ,Trigger, Default or Rule!")
        << name;
    // On failure the passed text is left trimmed: it is neither cleared nor kept as passed.
    EXPECT_EQ(text, "as passed") << name;
  }
}

// ---------------------------------------------------------------------------
// CREATE TABLE texts

TEST_F(ObjInfoTest, TableDdlOfAnIdentityKeyTable) {
  // There are six lines: the header, the opening bracket, one line for each of t2's three columns
  // and the closing bracket. Each column line except the last ends in a comma.
  const std::vector<String> lines = Lines(info->GetTableDDL("t2"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "CREATE TABLE t2");
  EXPECT_EQ(lines[1], "(");
  // A blank, id, 28 blanks, int identity, 17 blanks and NOT NULL.
  const String identity = " id" + String(28, ' ') + "int identity" + String(17, ' ') + "NOT NULL";
  // The name is padded to 31 characters (1 + 2 + 28). The type is padded until the line reaches 60
  // (12 + 17 = 29 more), and NOT NULL adds 8, which gives 68.
  EXPECT_EQ(identity.size(), 68u);
  EXPECT_EQ(lines[2], identity + ",");
  EXPECT_EQ(lines[3], " k" + String(29, ' ') + "int" + String(26, ' ') + "NOT NULL,");
  EXPECT_EQ(lines[4], " v" + String(29, ' ') + "varchar(20)" + String(18, ' ') + "NULL");
  EXPECT_EQ(lines[5], ")");
}

TEST_F(ObjInfoTest, TableDdlOfOneColumnHasFourLines) {
  // A database-qualified name is echoed as given, and the only column line has no comma.
  EXPECT_EQ(Lines(info->GetTableDDL("db1..t3")),
            (std::vector<String>{"CREATE TABLE db1..t3", "(", " x" + String(29, ' ') + "int" + String(26, ' ') + "NOT NULL",
                                 ")"}));
}

TEST_F(ObjInfoTest, TableDdlPutsTheNullWordAfterSixtyCharacters) {
  Run("create table wide (" + String(30, 'n') + " numeric(12,3) null, " + String(29, 'm') +
      " char(20), bin binary(8) null, vb varbinary(16), ts timestamp, nc nchar(5), nv nvarchar(7) null)");
  // Seven columns plus the header, the opening bracket and the closing bracket give ten lines.
  const std::vector<String> lines = Lines(info->GetTableDDL("wide"));
  ASSERT_EQ(lines.size(), 10u);
  // 1 + 30 + "numeric(12,3)" is 44 characters: the word at position 61.
  EXPECT_EQ(lines[2], " " + String(30, 'n') + "numeric(12,3)" + String(16, ' ') + "NULL,");
  // A text that reaches 60 characters takes the word at once.
  Run("create table wider (" + String(30, 'w') + " varchar(255))");
  const std::vector<String> wider = Lines(info->GetTableDDL("wider"));
  ASSERT_EQ(wider.size(), 4u);
  EXPECT_EQ(wider[2], " " + String(30, 'w') + "varchar(255)" + String(17, ' ') + "NOT NULL");
  // A 29-character name pads to 31 with one blank, so " char(20)" follows it. 31 + 8 + 21 = 60, so
  // the word still starts at position 61.
  EXPECT_EQ(lines[3], " " + String(29, 'm') + " char(20)" + String(21, ' ') + "NOT NULL,");
  EXPECT_EQ(lines[4], " bin" + String(27, ' ') + "binary(8)" + String(20, ' ') + "NULL,");
  EXPECT_EQ(lines[5], " vb" + String(28, ' ') + "varbinary(16)" + String(16, ' ') + "NOT NULL,");
  // timestamp comes out as NULL here, although the column states neither.
  EXPECT_EQ(lines[6], " ts" + String(28, ' ') + "timestamp" + String(20, ' ') + "NULL,");
  EXPECT_EQ(lines[7], " nc" + String(28, ' ') + "nchar(5)" + String(21, ' ') + "NOT NULL,");
  EXPECT_EQ(lines[8], " nv" + String(28, ' ') + "nvarchar(7)" + String(18, ' ') + "NULL");
}

// A user type makes a column of its base type that keeps the type's number;
// NULL or NOT NULL comes from the type where the column says neither.
TEST_F(ObjInfoTest, TableDdlOfUserTypedColumnsGivesTheirBaseTypes) {
  // ucode defaults to NOT NULL, so code takes NOT NULL from the type, while other overrides it
  // with NULL.
  Run("exec sp_addtype ucode, 'char(6)', 'not null'");
  Run("create table typed (code ucode, amount utype2, paid utype2 not null, other ucode null)");
  EXPECT_EQ(Lines(info->GetTableDDL("typed")),
            (std::vector<String>{"CREATE TABLE typed", "(",
                                 " code" + String(26, ' ') + "char(6)" + String(22, ' ') + "NOT NULL,",
                                 " amount" + String(24, ' ') + "numeric(10,2)" + String(16, ' ') + "NULL,",
                                 " paid" + String(26, ' ') + "numeric(10,2)" + String(16, ' ') + "NOT NULL,",
                                 " other" + String(25, ' ') + "char(6)" + String(22, ' ') + "NULL",
                                 ")"}));
  // The user type numbers are read back from systypes, for the description check below.
  const String ucode = Column1("select usertype from systypes where name = 'ucode'").at(0);
  const String utype2 = Column1("select usertype from systypes where name = 'utype2'").at(0);
  TCTLibQuery query(nullptr);
  query.SetDbName("cdb");
  query.SetSql("SELECT * FROM typed WHERE 1=2");
  // Describing an empty SELECT of typed must report, for each column, the number of its user type,
  // not of the base type written in the DDL.
  query.DescribeColumns();
  ASSERT_EQ(query.ColCount(), 4);
  const String described[] = {ucode, utype2, utype2, ucode};
  // Columns are numbered from 1, so described[i - 1] holds column i's type number.
  for (std::uint8_t i = 1; i <= 4; ++i) EXPECT_EQ(IntToStr(query.GetColUserType(i)), described[i - 1]) << int(i);
}

TEST_F(ObjInfoTest, TableDdlRefusesANameThatIsNoPlainName) {
  // Each refused name yields this one comment line instead of a CREATE TABLE text.
  const std::vector<String> unavailable{"/* Data not available */"};
  for (const char* name : {"t1 WHERE 1=1; drop table t1--", "t1;", "", ".t1", "t1.", "a.b.c.d", "a..b..c", "[t1]",
                           "\"t1\""})
    EXPECT_EQ(Lines(info->GetTableDDL(name)), unavailable) << name;
  EXPECT_EQ(Column1("select count(*) from t1"), (std::vector<String>{"3"}));
  // Accepted names include up to three dotted parts with an empty middle part, a leading #, a
  // non-ASCII letter and the characters @, $, _ and #.
  for (const char* name : {"t1", "db1..t1", "db1.dbo.t1", "#tmp", "t\xC3\xA9", "a@$_#1"})
    EXPECT_TRUE(IsTableNameAccepted(name)) << name;
}

TEST_F(ObjInfoTest, TableDdlOnAClosedConnectionOrAMissingTable) {
  // A missing table fails in the server; with errors raised the caller sees
  // the text, as when the query describes its columns itself.
  const String missing = FailureOf<EDatabaseError>([&] { info->GetTableDDL("nosuch"); });
  EXPECT_NE(missing.find("nosuch"), String::npos) << missing;
  // A temporary table lives on the connection's own session, which the
  // description does not read.
  Run("create table #tmp (q int)");
  const String temporary = FailureOf<EDatabaseError>([&] { info->GetTableDDL("#tmp"); });
  EXPECT_NE(temporary.find("#tmp"), String::npos) << temporary;
  // Once disconnected, the description returns the unavailable line instead of raising.
  db->SetConnected(false);
  EXPECT_EQ(Lines(info->GetTableDDL("t1")), (std::vector<String>{"/* Data not available */"}));
  EXPECT_FALSE(db->Connected()) << "the description opens no connection";
}

// ---------------------------------------------------------------------------
// The trace

TEST_F(ObjInfoTest, EachStatementIsTracedOnceWithTheFormsWindow) {
  // Owned by a form, the component writes trace lines that carry the form's window handle.
  cp::MonitorStandIn monitor;
  TForm form(nullptr);
  auto* traced = new TCTLibObjInfo(&form);
  traced->SetDbName("cdb");
  traced->SetMonitor(true);
  traced->GetDatabases();
  String text;
  traced->GetObjectText("v1", text);
  traced->GetTableDDL("t3");
  // There is one line per statement. GetObjectText sends two, a type check and then the text, and
  // GetTableDDL describes through a SELECT that matches no rows.
  EXPECT_EQ(monitor.Lines(), (std::vector<String>{
                                 "SQL Execute: SELECT name FROM master..sysdatabases ORDER BY name",
                                 "SQL Execute: SELECT type FROM sysobjects WHERE name = 'v1'",
                                 "SQL Execute: SELECT text FROM syscomments WHERE id=object_id('v1')",
                                 "SQL Execute: SELECT * FROM t3 WHERE 1=2",
                             }));
  for (HWND sender : monitor.Senders()) EXPECT_EQ(sender, form.Handle());
  EXPECT_NE(form.Handle(), nullptr);
  monitor.Clear();
  // Neither a component with Monitor off nor one with no owner adds any lines.
  traced->SetMonitor(false);
  traced->GetUsers();
  info->SetMonitor(true);  // no owner
  info->GetUsers();
  EXPECT_TRUE(monitor.Lines().empty());
}

TEST_F(ObjInfoTest, PadRightNeverCuts) {
  // PadRight pads up to a count of characters and returns longer text whole.
  EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
  EXPECT_EQ(PadRight("abcdef", '.', 3), "abcdef");
  EXPECT_EQ(PadRight("\xC3\xA9", ' ', 3), "\xC3\xA9  ") << "characters, not bytes";
}

}  // namespace
