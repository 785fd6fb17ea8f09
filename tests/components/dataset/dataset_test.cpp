// TCTDataSet through the framework against the embedded server: opening and
// the provisional count, fetching on demand and never past the end, the
// values of each column type in the cache, navigation, editing of the cache
// with several buffers, bookmarks, calculated fields, filtering, cursor
// names, and the failures of opening and fetching.
#include "DataSetFixture.h"

#include <malloc.h>

#include <cmath>
#include <functional>

#include "DateUtils.h"
#include "FailureText.h"
#include "FormReader.h"
#include "MessageBoxSeam.h"
#include "OpenClientTesting.h"

namespace cp {
namespace {

// After open the dataset reports a provisional count of 1000, then the number of rows actually
// stored: 1 after open, 2 after one Next, and 25 after Last on a 25-row table.
TEST_F(DataSetTest, RecordCountIsProvisionalUntilTheRowsAreRead) {
  MakeTable("t_count", 25);
  ds->SetSql("select k, name from t_count order by k");
  ds->Open();
  EXPECT_EQ(ds->CountAtOpen, 1000) << "nothing is counted, or fetched, at open";
  EXPECT_EQ(ds->FetchedCount(), 1) << "one buffer, one row";
  EXPECT_EQ(ds->RecordCount(), 1) << "the cached rows once a row was stored";
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "name1");
  ds->Next();
  EXPECT_EQ(ds->RecordCount(), 2);
  // Last reads every remaining row, so the count becomes exact and the current key is the last
  // one, 25.
  ds->Last();
  EXPECT_EQ(ds->RecordCount(), 25);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 25);
  ds->Close();
  // A second open, on an empty table, checks that no provisional count is left over: with no row
  // stored the dataset stands at Eof and its count is 0, not 1000.
  Run("create table t_empty (k int)");
  ds->SetSql("select k from t_empty");
  ds->Open();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
}

// The monitor lines count the driver's fetch calls. Three rows take four fetches, the fourth
// reporting the end, and once the end was seen no move may fetch again.
TEST_F(DataSetTest, NoFetchAfterTheEndOfTheRows) {
  MonitorStandIn monitor;
  MakeTable("t_end", 3);
  ds->SetMonitor(true);
  ds->SetSql("select k from t_end");
  ds->Open();
  ds->Last();
  EXPECT_EQ(Count(monitor.Lines(), "Open-Client: ct_fetch"), 4) << "three rows and the end";
  monitor.Clear();
  ds->First();
  ds->MoveBy(10);
  ds->Last();
  // Insert and Cancel on a complete cache also stay off the driver, and Keys then reads the three
  // cached rows unchanged.
  ds->Insert();
  ds->Cancel();
  EXPECT_EQ(Count(monitor.Lines(), "Open-Client: ct_fetch"), 0);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3}));
}

// One row of values and one of nulls check how each server column type maps to a field type and
// how its value reads back from the cache.
TEST_F(DataSetTest, ValuesOfEachColumnTypeInTheCache) {
  Run("create table t_values (id int, ti tinyint null, si smallint null, b bit, r real null, f float null, "
      "m money null, d datetime null, c char(4) null, v varchar(10) null)");
  Run("insert t_values values (1, 200, -3, 1, 0.1, 2.5, 12.3456, 'Sep  7 2025  4:32:53:490PM', 'ab', '') "
      "insert t_values values (2, null, null, 0, null, null, null, 'Jan  1 1800  6:00:00:000AM', null, null)");
  ds->SetSql("select * from t_values order by id");
  ds->Open();
  const std::vector<std::pair<const char*, TFieldType>> types{
      {"ti", ftSmallint}, {"si", ftSmallint}, {"b", ftBoolean}, {"r", ftFloat}, {"f", ftFloat},
      {"m", ftCurrency},  {"d", ftDateTime},  {"c", ftString},  {"v", ftString}};
  // tinyint and smallint both give ftSmallint, bit gives ftBoolean, real and float give ftFloat,
  // money gives ftCurrency, datetime gives ftDateTime, and char and varchar both give ftString.
  for (auto [name, type] : types) EXPECT_EQ(ds->FieldByName(name)->DataType(), type) << name;
  // The field definition of the varchar(10) column keeps its declared size of 10.
  EXPECT_EQ(ds->FieldDefs().Find("v")->Size(), 10);

  struct Case {
    const char* Field;
    bool Null;
    const char* Text;
  };
  // Each case names a field, whether it must read as null, and its expected text; the empty
  // varchar '' must read as a non-null empty string.
  const Case first[] = {{"ti", false, "200"}, {"si", false, "-3"},  {"b", false, "True"}, {"f", false, "2.5"},
                        {"m", false, "12.3456"}, {"c", false, "ab"}, {"v", false, ""}};
  for (const Case& c : first) {
    EXPECT_EQ(ds->FieldByName(c.Field)->IsNull(), c.Null) << c.Field;
    // Texts are compared after Trim, so trailing blanks in a fixed-width value do not count.
    EXPECT_EQ(Trim(ds->FieldByName(c.Field)->AsString()), c.Text) << c.Field;
  }
  // The real column holds a single-precision value, so 0.1 comes back only close to 0.1, and the
  // tolerance of 1e-7 allows for that.
  EXPECT_NEAR(ds->FieldByName("r")->AsFloat(), 0.1, 1e-7);
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(ds->FieldByName("d")->AsDateTime(), y, mo, d);
  DecodeTime(ds->FieldByName("d")->AsDateTime(), h, mi, s, ms);
  // '4:32:53:490PM' decodes to hour 16, minute 32, second 53 and millisecond 490.
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2025, 9, 7, 16, 32, 53, 490}))
      << "milliseconds are kept";
  // Edit takes a snapshot of the current record. The old text and the old value are read from it,
  // and Cancel leaves the record as it was.
  ds->Edit();
  String old;
  ds->GetOldFieldText(ds->FieldByName("b"), old);
  EXPECT_EQ(old, "1") << "a bit's saved text is numeric";
  EXPECT_EQ(ds->GetOldFieldValue(ds->FieldByName("r")).AsFloat(), ds->FieldByName("r")->AsFloat())
      << "the exact value of the snapshot";
  ds->Cancel();

  // The second row holds null in every nullable column; b is not nullable and holds 0, and d holds
  // a date in 1800.
  ds->Next();
  for (const char* name : {"ti", "si", "r", "f", "m", "c", "v"}) EXPECT_TRUE(ds->FieldByName(name)->IsNull()) << name;
  EXPECT_FALSE(ds->FieldByName("b")->AsBoolean());
  DecodeDate(ds->FieldByName("d")->AsDateTime(), y, mo, d);
  DecodeTime(ds->FieldByName("d")->AsDateTime(), h, mi, s, ms);
  // Only the parts down to the second are compared for the 1800 date.
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{1800, 1, 1, 6, 0, 0}))
      << "a date before 1900 keeps its day and time";
}

// A negative zero keeps its sign on its way into a float or real column,
// as a parameter or as a float literal, and out of it into the cache.
TEST_F(DataSetTest, NegativeZeroOfAFloatColumnKeepsItsSign) {
  // The first row gets its zeros from ftFloat parameters, the second from float literals, and both
  // rows are read back through the same select.
  Run("create table t_negzero (id int, f float null, r real null)");
  ds->SetStatement("insert t_negzero values (?, ?, ?)");
  TParams& params = ds->NewParams();
  params.CreateParam(ftInteger, "id", ptInput)->SetAsInteger(1);
  params.CreateParam(ftFloat, "f", ptInput)->SetAsFloat(-0.0);
  params.CreateParam(ftFloat, "r", ptInput)->SetAsFloat(-0.0);
  // Prepare, ExecSQL, UnPrepare and DropParams run the insert once and clear its parameters before
  // the dataset is opened as a cursor through SetSql.
  ds->Prepare();
  ds->ExecSQL();
  ds->UnPrepare();
  ds->DropParams();
  Run("insert t_negzero values (2, -0e0, -0e0)");  // float literals: the numeric -0.0 is a zero without a sign
  ds->SetSql("select f, r from t_negzero order by id");
  ds->Open();
  // The loop steps through rows 1 and 2 with Next. Each value must compare equal to 0.0, which
  // -0.0 does, and signbit tells the two zeros apart.
  for (int row = 1; row <= 2; ++row, ds->Next()) {
    for (const char* name : {"f", "r"}) {
      const double value = ds->FieldByName(name)->AsFloat();
      EXPECT_EQ(value, 0.0) << name << " of row " << row;
      EXPECT_TRUE(std::signbit(value)) << name << " of row " << row;
    }
  }
}

// A char(10), a varchar(10) and an int column give a record of 29 bytes. The third field starts at
// offset 24 and takes 4 bytes, so it ends at 28.
TEST_F(DataSetTest, RecordLayoutWidths) {
  Run("create table t_layout (a char(10), b varchar(10), i int)");
  ds->SetSql("select a, b, i from t_layout");
  ds->Open();
  EXPECT_EQ(ds->RecordSize(), 29);
  EXPECT_EQ(ds->FieldOffset(3), 24);
  EXPECT_EQ(ds->FieldDataSize(3), 4);
}

// Five rows in three buffers. Last then First brings all five rows into the cache, so the insert,
// delete and edit below work on cached rows.
TEST_F(DataSetTest, InsertBeforeTheThirdRowAndDeleteWithThreeBuffers) {
  MakeTable("t_edit", 5);
  link.SetBufferCount(3);
  ds->SetSql("select k, name from t_edit order by k");
  ds->Open();
  ds->Last();
  ds->First();
  // MoveBy(2) from the first row stands on k = 3, so Insert places the new record before it,
  // between keys 2 and 3.
  ds->MoveBy(2);
  ds->Insert();
  ds->FieldByName("k")->SetAsInteger(25);
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 3) << "the new record is row 2 counted from 0";
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 25);
  EXPECT_EQ(ds->RecordCount(), 6);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 25, 3, 4, 5}));

  // Last stands on k = 5. Deleting it leaves k = 4 current and five rows in the cache.
  ds->Last();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4) << "the new last row";
  EXPECT_EQ(ds->RecordCount(), 5);

  ds->First();
  ds->Edit();
  ds->FieldByName("name")->SetAsString("first");
  ds->Post();
  // Last then First moves the three buffers to the end and back before the edited name is read
  // again.
  ds->Last();
  ds->First();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "first") << "the edit is in the cache";
}

// Deleting the single row empties the cache and leaves no record current (CurrentIndex -1). An
// insert into that empty cache must still post.
TEST_F(DataSetTest, DeletingTheOnlyRowEmptiesTheCache) {
  MakeTable("t_only", 1);
  link.SetBufferCount(3);
  ds->SetSql("select k from t_only");
  ds->Open();
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->CurrentIndex(), -1);
  EXPECT_EQ(ds->RecordCount(), 0);
  ds->Insert();
  ds->FieldByName("k")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(Keys(), (std::vector<int>{9}));
}

// Only one row is fetched at open. Append fetches one more before placing the new record, and the
// new key 5 still lands after all four server rows.
TEST_F(DataSetTest, InsertFetchesOneMoreRowFirst) {
  MakeTable("t_more", 4);
  ds->SetSql("select k from t_more");
  ds->Open();
  EXPECT_EQ(ds->FetchedCount(), 1);
  ds->Append();
  EXPECT_EQ(ds->FetchedCount(), 2) << "a new record fetches one more row first";
  ds->FieldByName("k")->SetAsInteger(5);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3, 4, 5})) << "appended after the last row";
}

// A bookmark is 8 bytes; for the fourth row its last four bytes are zero. Going back to it after
// Last shows k = 4.
TEST_F(DataSetTest, BookmarksAndTheirError) {
  MakeTable("t_marks", 5);
  ds->SetSql("select k from t_marks");
  ds->Open();
  ds->MoveBy(3);
  const TBookmark mark = ds->GetBookmark();
  ASSERT_EQ(mark.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(mark.begin() + 4, mark.end()), std::vector<std::uint8_t>(4, 0));
  ds->Last();
  ds->GotoBookmark(mark);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4);
  // An 8-byte bookmark whose first byte is 5 and the rest zero names no known row. The error text
  // carries the dataset's name and the number 5.
  TBookmark beyond(8, 0);
  beyond[0] = 5;
  try {
    ds->GotoBookmark(beyond);
    FAIL() << "5 is past the known rows";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Bookmark 5 not found!");
  }
}

// With only two buffers, SetRecNo(4) must refill them so the fields show the fourth row. A number
// past the six rows leaves the position as it was.
TEST_F(DataSetTest, RecNoAndSetRecNoMoveTheVisibleRecord) {
  MakeTable("t_recno", 6);
  link.SetBufferCount(2);
  ds->SetSql("select k from t_recno order by k");
  ds->Open();
  ds->SetRecNo(4);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4) << "the buffers show the new position";
  EXPECT_EQ(ds->RecNo(), 4);
  ds->SetRecNo(40);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4) << "a number beyond the rows moves nothing";
  // The filter keeps even keys, so the visible records are 2, 4 and 6. Record numbers then count
  // only these, so RecNo 2 is the record with k = 4.
  ds->OnFilterRecord = [&](TDataSet*, bool& accept) { accept = ds->FieldByName("k")->AsInteger() % 2 == 0; };
  ds->SetFiltered(true);
  EXPECT_EQ(Keys(), (std::vector<int>{2, 4, 6}));
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4);
  EXPECT_EQ(ds->RecNo(), 2);
}

// The Find methods return whether they moved: FindNext on the last of the two rows returns false,
// and FindLast then FindPrior reach k = 1.
TEST_F(DataSetTest, FindFirstAndFindNext) {
  MakeTable("t_find", 2);
  ds->SetSql("select k from t_find order by k");
  ds->Open();
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 2);
  EXPECT_FALSE(ds->FindNext()) << "no record after the last";
  EXPECT_TRUE(ds->FindLast());
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 1);
}

// A calculated string field is added to persistent fields made from the field definitions before
// open. Computing it for each row must leave the data fields of the cache unchanged.
TEST_F(DataSetTest, CalculatedFieldsNeverTouchTheDataArea) {
  MakeTable("t_calc", 3);
  ds->SetSql("select k, name from t_calc order by k");
  // Update reads the column definitions without opening, so each one can become a field owned by
  // owner before the calculated field joins them.
  ds->FieldDefs().Update();
  for (int i = 0; i < ds->FieldDefs().Count(); ++i) ds->FieldDefs()[i]->CreateField(owner.get());
  auto* label = new TStringField(owner.get());
  label->SetFieldName("label");
  label->SetSize(30);
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(ds);
  ds->OnCalcFields = [&](TDataSet*) {
    label->SetAsString(ds->FieldByName("name")->AsString() + "/" + ds->FieldByName("k")->AsString());
  };
  ds->Open();
  // One calculated string field of size 30 takes a calculated area of 32 bytes.
  EXPECT_EQ(ds->CalcFieldsSize(), 32);
  std::vector<String> labels;
  // Each Next runs OnCalcFields for the new row, which joins name and k into labels such as
  // name1/1.
  for (; !ds->Eof(); ds->Next()) labels.push_back(label->AsString());
  EXPECT_EQ(labels, (std::vector<String>{"name1/1", "name2/2", "name3/3"}));
  ds->First();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "name1");
}

TEST_F(DataSetTest, CursorNamesMadeInOneMillisecondDiffer) {
  // The clock seam returns the same reading on every call, so both opens get the same time tag.
  // The name must start with ds and the digits 9, 5, 3, 7, yet the two names must still differ.
  SetTimeTagClock([] { return TTimeTagReading{9, 5, 3, 7}; });
  MakeTable("t_names", 1);
  ds->SetSql("select k from t_names");
  ds->Open();
  const String first = ds->CursorName();
  ds->Close();
  ds->Open();
  const String second = ds->CursorName();
  SetTimeTagClock(nullptr);
  EXPECT_EQ(first.substr(0, 6), "ds9537");
  EXPECT_NE(first, second);
  // The row cursor's name ends in _rcur.
  EXPECT_EQ(second.substr(second.size() - 5), "_rcur");
}

// A text column fails the open with a message naming the type and the field. With
// SetTypeErrCont(true) the open goes on without that column, so one field remains.
TEST_F(DataSetTest, UnsupportedColumnTypes) {
  Run("create table t_text (k int, notes text null)");
  ds->SetSql("select k, notes from t_text");
  try {
    ds->Open();
    FAIL() << "a text column fails the open";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Fieldtype \"TEXT\" of field \"notes\" not supported");
  }
  EXPECT_FALSE(ds->Active());
  // The recorder catches the message boxes raised during the continued open.
  TMessageBoxRecorder boxes;
  ds->SetTypeErrCont(true);
  ds->Open();
  EXPECT_EQ(ds->FieldDefs().Count(), 1);
  // One box for each description: the column cursor's and the row cursor's.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].Caption, "SQL Server Message");
  ds->Close();
  // Expressions without a name are called COLUMN plus their position in the select list: k * 2 is
  // the third column, so it becomes COLUMN3.
  ds->SetSql("select k, k + 1, k * 2 from t_text");
  ds->Open();
  EXPECT_EQ(ds->FieldDefs()[2]->Name(), "COLUMN3");
}

// The values that go through a conversion are read from their own server
// column also when a skipped column comes before them.
TEST_F(DataSetTest, ConvertedColumnsAfterASkippedColumn) {
  // The text column comes first and is skipped, which leaves five fields. Money, smallmoney,
  // numeric, decimal and smalldatetime must each read their own column, not the one shifted by the
  // skip.
  Run("create table t_skip (notes text null, m money, sm smallmoney, n numeric(9, 2), d decimal(9, 3), "
      "sd smalldatetime)");
  Run("insert t_skip values ('skipped', 12.34, 56.78, 56.78, 1.125, 'Sep  7 2025  4:32PM')");
  TMessageBoxRecorder boxes;
  ds->SetTypeErrCont(true);
  ds->SetTypeErrShow(false);
  ds->SetSql("select * from t_skip");
  ds->Open();
  ASSERT_EQ(ds->FieldCount(), 5);
  EXPECT_EQ(ds->FieldByName("m")->AsFloat(), 12.34);
  EXPECT_EQ(ds->FieldByName("sm")->AsFloat(), 56.78);
  EXPECT_EQ(ds->FieldByName("n")->AsFloat(), 56.78);
  EXPECT_EQ(ds->FieldByName("d")->AsFloat(), 1.125);
  // 'Sep  7 2025  4:32PM' must equal that date plus 16:32 with zero seconds.
  EXPECT_DOUBLE_EQ(ds->FieldByName("sd")->AsDateTime(), EncodeDate(2025, 9, 7) + EncodeTime(16, 32, 0, 0));
}

// An empty DbName, a name with no database component, and an SQL text of blanks each fail the open
// with their own message and leave the dataset inactive.
TEST_F(DataSetTest, OpeningErrors) {
  struct Case {
    const char* DbName;
    const char* Sql;
    const char* Message;
  };
  const Case cases[] = {
      {"", "select 1", "DBName not specified"},
      {"nodb", "select 1", "Could not find CTLibDatabase component named nodb"},
      {"qdb", "   ", "ds: Invalid TableName/SQL"},
  };
  for (const Case& c : cases) {
    ds->SetDbName(c.DbName);
    ds->SetSql(c.Sql);
    try {
      ds->Open();
      ADD_FAILURE() << c.Sql;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_FALSE(ds->Active());
  }
  ds->SetDbName("qdb");
  // With poNoExec in the database's procedure options the open raises too. The options are then
  // cleared so later tests run with none set.
  db->SetProcOptions(TProcOptions{poNoExec});
  ds->SetSql("select 1");
  EXPECT_THROW(ds->Open(), EDatabaseError);
  db->SetProcOptions(TProcOptions{});
}

// A statement of another kind in the cursor's text (a filter or statement
// text that carries one) is refused by the server before anything runs:
// the open fails through the dataset's error path and the rows stay.
TEST_F(DataSetTest, AStatementHiddenInTheCursorsTextNeverRuns) {
  // Each text pairs the select with a delete or an update, placed before or after it. The server's
  // message number 16954 must come back through the dataset's error, and the open must fail.
  MakeTable("t_hidden", 3);
  const char* const texts[] = {
      "select k from t_hidden delete t_hidden",
      "select k from t_hidden where 1 = 1; update t_hidden set name = 'x'",
      "delete t_hidden select k from t_hidden",
  };
  for (const char* text : texts) {
    ds->SetSql(text);
    const String failure = FailureOf<EDatabaseError>([&] { ds->Open(); });
    EXPECT_NE(failure.find("Message  : 16954"), String::npos) << failure;
    EXPECT_NE(failure.find("is not a SELECT; nothing was run."), String::npos) << failure;
    EXPECT_FALSE(ds->Active()) << text;
  }
  // A separate query still finds three rows and name1, so neither the delete nor the update ran.
  auto check = NewQuery("select count(*), min(name) from t_hidden");
  check->Execute();
  EXPECT_EQ(Rows(*check), (std::vector<std::vector<String>>{{"3", "name1"}})) << "nothing hidden ran";
  ds->SetSql("select k from t_hidden order by k");
  ds->Open();
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3}));
}

// A second SELECT in the cursor's text gives a later cursor result, which
// the dataset never reads: its records and fields are the first SELECT's,
// and a close before or after their end leaves the connection free.
TEST_F(DataSetTest, ASecondSelectInTheCursorsTextIsPassedOver) {
  // The first Close comes after only one of the 300 rows was read, the second after Keys read them
  // all. After both, the connection must still run the count query.
  MakeTable("t_twice", 300);
  ds->SetSql("select k, name from t_twice order by k select name from t_twice where k = 7");
  ds->Open();
  // Only the first select's two columns become fields.
  ASSERT_EQ(ds->FieldCount(), 2);
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 1);
  ds->Close();
  ds->Open();
  const std::vector<int> keys = Keys();
  ASSERT_EQ(keys.size(), 300u);
  EXPECT_EQ(keys.front(), 1);
  EXPECT_EQ(keys.back(), 300);
  EXPECT_EQ(ds->RecordCount(), 300);
  ds->Close();
  auto check = NewQuery("select count(*) from t_twice");
  check->Execute();
  EXPECT_EQ(Rows(*check), (std::vector<std::vector<String>>{{"300"}}));
}

// With the database's Rdbms set to "Other", the open still finds the one field definition but
// stores no rows and stands at Eof.
TEST_F(DataSetTest, UnknownDialectOpensWithNoRows) {
  MakeTable("t_dialect", 2);
  db->SetRdbms("Other");
  ds->SetSql("select k from t_dialect");
  ds->Open();
  EXPECT_EQ(ds->FieldDefs().Count(), 1);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
}

// DisConnect after open cuts the connection under the cursor. Last must then raise rather than end
// quietly, with fewer than 30 rows stored, and Close still leaves the dataset inactive.
TEST_F(DataSetTest, FailedFetchIsAnErrorNotTheEnd) {
  MakeTable("t_cut", 30);
  ds->SetSql("select k from t_cut order by k");
  ds->Open();
  db->DisConnect();
  bool raised = false;
  try {
    ds->Last();
  } catch (const EDatabaseError&) {
    raised = true;
  }
  EXPECT_TRUE(raised) << "a lost connection does not show a short table as complete";
  EXPECT_LT(ds->RecordCount(), 30);
  ds->Close();
  EXPECT_FALSE(ds->Active());
}

// A server error part way through the rows ends them early: the fetch that
// meets it raises with the server's message, the rows before it stay, and
// the message is not left behind for the connection's next statement.
TEST_F(DataSetTest, AServerErrorAmongTheRowsIsRaisedAtTheirEnd) {
  // The convert of 'x' fails on the row with k = 500. Last raises with text containing 'x', and
  // both the record count and the fetched count stop at 499.
  MakeTable("t_bad_row", 1000);
  ds->SetSql("select k, convert(int, case when k = 500 then 'x' else '1' end) from t_bad_row");
  ds->Open();
  const String failure = FailureOf<EDatabaseError>([&] { ds->Last(); });
  EXPECT_NE(failure, NoFailure) << "a short dataset never shows as complete";
  EXPECT_NE(failure.find("'x'"), String::npos) << "the server's own message: " << failure;
  EXPECT_EQ(ds->RecordCount(), 499);
  EXPECT_EQ(ds->FetchedCount(), 499) << "the rows before the error stay";
  // A fresh query on the same connection must succeed and return 1.
  auto next = NewQuery("select 1");
  EXPECT_EQ(next->Execute(), CS_SUCCEED) << "the connection's next statement is not blamed";
  EXPECT_EQ(Rows(*next), (std::vector<std::vector<String>>{{"1"}}));
}

// Once a fetch has failed, every later move that needs more rows raises
// again until the dataset is closed; moves within the cache do not.
TEST_F(DataSetTest, AFailedFetchRaisesAgainAtEveryMovePastTheCache) {
  // MoveBy(9) from the first row reads ten rows. With the fetch failure armed, Next still reaches
  // the eleventh row.
  MonitorStandIn monitor;
  MakeTable("t_fail_twice", 60);
  ds->SetSql("select k from t_fail_twice order by k");
  ds->Open();
  ds->MoveBy(9);
  ASSERT_EQ(ds->FetchedCount(), 10);
  ASSERT_EQ(oc_fail_call("ct_fetch", 2), 1);
  ds->Next();  // the 11th row
  const std::vector<std::function<void()>> moves{
      [&] { ds->Next(); }, [&] { ds->Next(); }, [&] { ds->Last(); }, [&] { ds->First(); ds->MoveBy(20); }};
  // Each move in the list (two Nexts, Last, and First then MoveBy(20)) needs a row past the
  // eleventh. Each must raise "ds: ct_fetch Failed" while the fetched count stays 11.
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(FailureOf<EDatabaseError>(moves[i]), "ds: ct_fetch Failed") << "move " << i;
    EXPECT_EQ(ds->FetchedCount(), 11) << "move " << i;
  }
  // With the failure disarmed, the dataset still holds its eleven rows. A move to the fourth row
  // stays inside the cache and must not raise.
  oc_fail_reset();
  EXPECT_EQ(ds->RecordCount(), 11);
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { ds->First(); ds->MoveBy(3); }), NoFailure) << "within the cache";
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 4);
  ds->Close();
  // A fresh open after Close reads all 60 rows.
  ds->Open();
  ds->Last();
  EXPECT_EQ(ds->RecordCount(), 60) << "closing forgets the failure";
}

// A dataset whose row cursor failed to open still releases the bind buffers
// of its column discovery when it is destroyed: the heap in use does not
// grow with each such dataset.
TEST_F(DataSetTest, AFailedRowCursorOpenLeaksNoBindBuffers) {
  // Twenty columns, c1 to c20, each varchar(255) null, built into one create statement.
  String columns;
  for (int i = 1; i <= 20; ++i) columns += (i > 1 ? ", " : "") + String("c") + IntToStr(i) + " varchar(255) null";
  Run("create table t_wide (" + columns + ")");
  auto openAndDestroy = [&] {
    auto failing = std::make_unique<TSqlDataSet>(nullptr);
    failing->SetDbName("qdb");
    failing->SetSql("select * from t_wide");
    // RowCursorSql names a column that does not exist, so the column discovery on select * runs
    // and the row cursor's open fails.
    failing->RowCursorSql = "select nosuch from t_wide";
    EXPECT_NE(FailureOf<EDatabaseError>([&] { failing->Open(); }), NoFailure);
  };
  for (int i = 0; i < 5; ++i) openAndDestroy();  // caches of the server and the library fill up
  constexpr int rounds = 200;
  // uordblks from mallinfo2 is the heap's bytes in use. Growth over 200 rounds must stay under a
  // quarter of twenty 257-byte buffers per round: 200 × 5140 / 4 = 257000 bytes.
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < rounds; ++i) openAndDestroy();
  const std::size_t after = mallinfo2().uordblks;
  const std::size_t bindBytesPerOpen = 20 * 257;
  // A heap that shrank counts as zero growth, so the unsigned difference never wraps around.
  EXPECT_LT(after > before ? after - before : 0, rounds * bindBytesPerOpen / 4)
      << "grew from " << before << " to " << after << " bytes";
}

// A form whose resource assigns every published event of a dataset: each
// handler notes its name when it runs.
class TDataSetEventsForm : public TComponent {
 public:
  using TComponent::TComponent;
  // Each handler only records its name; NoteError also sets Action to daAbort.
  void Note(TDataSet*) { Fired.push_back("notify"); }
  void NoteError(TDataSet*, EDatabaseError&, TDataAction& Action) {
    Fired.push_back("error");
    Action = daAbort;
  }
  void Filter(TDataSet*, bool& Accept) {
    Fired.push_back("filter");
    Accept = true;
  }
  std::vector<String> Fired;
};

// The lambda runs once at static initialization and registers the form class with its three
// methods by name, so a resource line such as "BeforeOpen = Note" can bind to them.
[[maybe_unused]] const bool kEventsFormRegistered = [] {
  RegisterClass<TDataSetEventsForm, TComponent>("TDataSetEventsForm")
      .Method("Note", &TDataSetEventsForm::Note)
      .Method("NoteError", &TDataSetEventsForm::NoteError)
      .Method("Filter", &TDataSetEventsForm::Filter);
  return true;
}();

// The resource assigns Note to eighteen notify events, NoteError to three error events and Filter
// to OnFilterRecord. Each one must then read as assigned on the dataset d.
TEST_F(DataSetTest, AFormResourceAssignsTheDataSetsPublishedEvents) {
  const char* const notifyEvents[] = {
      "BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert", "AfterInsert", "BeforeEdit",
      "AfterEdit", "BeforePost", "AfterPost", "BeforeCancel", "AfterCancel", "BeforeDelete", "AfterDelete",
      "BeforeScroll", "AfterScroll", "OnCalcFields", "OnNewRecord"};
  String resource = "object f: TDataSetEventsForm\n  object d: TCTDataSet\n    DbName = 'qdb'\n";
  for (const char* event : notifyEvents) resource += String("    ") + event + " = Note\n";
  for (const char* event : {"OnDeleteError", "OnEditError", "OnPostError"}) resource += String("    ") + event + " = NoteError\n";
  resource += "    OnFilterRecord = Filter\n  end\nend\n";
  std::unique_ptr<TComponent> form(ReadComponentFromText(resource, nullptr, "events.dfm"));
  auto* d = dynamic_cast<TCTDataSet*>(form->FindComponent("d"));
  ASSERT_NE(d, nullptr);
  // For an event property GetPropValue yields a bool, which must be true for each assigned event.
  for (const char* event : notifyEvents) EXPECT_TRUE(std::get<bool>(GetPropValue(*d, event))) << event;
  EXPECT_TRUE(bool(d->OnDeleteError) && bool(d->OnEditError) && bool(d->OnPostError) && bool(d->OnFilterRecord));
  // Calling BeforeOpen directly runs Note on the form object that read the resource, which records
  // "notify".
  d->BeforeOpen(d);
  EXPECT_EQ(static_cast<TDataSetEventsForm*>(form.get())->Fired, (std::vector<String>{"notify"}))
      << "bound to the form's method";

  // The read-only record-buffer properties are published: read, never set.
  EXPECT_EQ(std::get<std::int64_t>(GetPropValue(*d, "BufferCount")), d->BufferCount());
  EXPECT_EQ(std::get<std::int64_t>(GetPropValue(*d, "CurrentRecord")), d->CurrentRecord());
  // Setting BufferCount through the property system raises EPropertyError, and a resource that
  // assigns CurrentRecord fails to load.
  EXPECT_THROW(SetPropValue(*d, "BufferCount", TPropValue(std::int64_t{5})), EPropertyError);
  EXPECT_THROW(ReadComponentFromText("object d2: TCTDataSet\n  CurrentRecord = 3\nend\n", nullptr, "ro.dfm"),
               Exception);
}

// SetReadOnly raises on an open dataset. Set while closed, it holds at the next open: CanModify is
// false and Edit raises.
TEST_F(DataSetTest, ReadOnlyNeedsAClosedDataSetAndRefusesEdits) {
  MakeTable("t_ro", 1);
  ds->SetSql("select k from t_ro");
  ds->Open();
  EXPECT_THROW(ds->SetReadOnly(true), EDatabaseError);
  ds->Close();
  ds->SetReadOnly(true);
  ds->Open();
  EXPECT_FALSE(ds->CanModify());
  EXPECT_THROW(ds->Edit(), EDatabaseError);
}

}  // namespace
}  // namespace cp
