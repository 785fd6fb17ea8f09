// TCTDataSet's statements and parameters, master and detail, and blob
// streams, against the embedded server.
#include "DataSetFixture.h"

#include "FailureText.h"

namespace cp {
namespace {

TEST_F(DataSetTest, ExecSqlReportsTheRowsAffected) {
  MonitorStandIn monitor;
  MakeTable("t_exec", 5);
  ds->SetMonitor(true);
  ds->SetStatement("update t_exec set name = 'x' where k <= 3");
  ds->ExecSQL();
  // MakeTable fills keys 1 to 5, so the filter k <= 3 matches keys 1, 2 and 3: three rows.
  EXPECT_EQ(ds->RowsAffected(), 3);
  const auto lines = monitor.Lines();
  EXPECT_EQ(Count(lines, "Open-Client: ct_res_info(CS_ROW_COUNT) - RowCount : 3"), 1);
  int rows = -1;
  // A second command on the same connection only gets through once ExecSQL has consumed every
  // result of the update.
  EXPECT_EQ(ds->ExecuteCommand("select * from t_exec", rows), 1) << "rows read and dropped";
}

TEST_F(DataSetTest, FailingStatementEndsSilentlyOrWithTheError) {
  // An empty message set is the silent case; the failure must still surface as the Exception
  // below.
  ds->SetShowDbMessages(TShowDbMessages{});
  ds->SetStatement("insert t_nowhere values (1)");
  EXPECT_THROW(ds->ExecSQL(), Exception);
  int rows = 0;
  // The connection takes a new command after the failure, so the failed one left nothing pending.
  EXPECT_EQ(ds->ExecuteCommand("select 1", rows), 1) << "the failed command was dropped";
}

TEST_F(DataSetTest, PreparedStatementRunsWithItsParameters) {
  Run("create table t_params (k int, s varchar(10) null, f float null, d datetime null, b bit)");
  ds->SetStatement("insert t_params values (?, ?, ?, ?, ?)");
  TParams& params = ds->NewParams();
  params.CreateParam(ftInteger, "k", ptInput)->SetAsInteger(1);
  // Clear makes the parameter NULL; the isnull in the check query turns that into "(null)", which
  // an empty string would not.
  params.CreateParam(ftString, "s", ptInput)->Clear();
  // The check query selects by f = 0.1, so the row is found only if the float arrives unchanged.
  params.CreateParam(ftFloat, "f", ptInput)->SetAsFloat(0.1);
  // 23:59:59.999 rounds to the next day's midnight.
  params.CreateParam(ftDateTime, "d", ptInput)
      ->SetAsDateTime(ComposeDateTime(EncodeDate(1999, 12, 31), EncodeTime(23, 59, 59, 999)));
  params.CreateParam(ftBoolean, "b", ptInput)->SetAsBoolean(true);
  ds->Prepare();
  EXPECT_TRUE(ds->Prepared());
  ds->ExecSQL();
  EXPECT_EQ(ds->RowsAffected(), 1);
  // The statement and its parameters are released before the check query uses the same connection.
  ds->UnPrepare();
  ds->DropParams();
  auto query = NewQuery("select k, isnull(s, '(null)'), d, b from t_params where f = 0.1");
  ASSERT_EQ(query->Execute(), CS_SUCCEED);
  const auto rows = Rows(*query);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][1], "(null)") << "a NULL parameter is sent as NULL, not as an empty text";
  EXPECT_EQ(rows[0][2], "Jan  1 2000 12:00:00:000AM") << "a time that rounds to midnight is the next day's";
  EXPECT_EQ(rows[0][3], "1");
}

TEST_F(DataSetTest, ParameterErrors) {
  Run("create table t_perr (k int)");
  ds->SetStatement("insert t_perr values (?)");
  // Prepare accepts an ftUnknown parameter; the type is refused only when ExecSQL binds it.
  ds->NewParams().CreateParam(ftUnknown, "k", ptInput);
  ds->Prepare();
  try {
    ds->ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Parameter \"k\" has an Unknown data type");
  }
  EXPECT_FALSE(ds->Prepared()) << "the statement is unprepared first";
  // NewParams replaces the previous set, so "k" now exists once, typed as a blob.
  ds->NewParams().CreateParam(ftBlob, "k", ptInput);
  ds->Prepare();
  try {
    ds->ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Datatype of parameter \"k\" not supported!");
  }
  try {
    // A name not in the set throws instead of returning a null parameter.
    ds->ParamByName("nothing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Parameter 'nothing' not found");
  }
}

// A value outside its parameter type's range is refused, as a field of the
// type refuses it, instead of reaching the server changed.
TEST_F(DataSetTest, ParameterValuesOutsideTheirTypesRange) {
  Run("create table t_prange (s smallint null)");
  ds->SetStatement("insert t_prange values (?)");
  struct Case {
    int Value;
    bool Refused;
  };
  // Smallint holds -32768 to 32767: the two refused values are one past each end, the two accepted
  // ones are the ends themselves.
  const Case cases[] = {{40000, true}, {-32769, true}, {32767, false}, {-32768, false}};
  for (const Case& c : cases) {
    // Each pass makes a fresh parameter set and prepares anew; the UnPrepare at the end of the
    // pass lets the next Prepare start clean.
    ds->NewParams().CreateParam(ftSmallint, "s", ptInput)->SetAsInteger(c.Value);
    ds->Prepare();
    if (c.Refused) {
      EXPECT_EQ(FailureOf<ERangeError>([&] { ds->ExecSQL(); }),
                IntToStr(c.Value) + " is not a valid value for parameter 's'. The allowed range is -32768 to 32767");
    } else {
      ds->ExecSQL();
    }
    ds->UnPrepare();
  }
  ds->DropParams();
  auto query = NewQuery("select s from t_prange order by s");
  ASSERT_EQ(query->Execute(), CS_SUCCEED);
  // Only the two in-range values are stored; 40000 cut to 16 bits would have arrived as -25536.
  EXPECT_EQ(Rows(*query), (std::vector<std::vector<String>>{{"-32768"}, {"32767"}})) << "nothing cut to 16 bits";
}

TEST_F(DataSetTest, PrepareOfARefusedStatementLeavesNothingPrepared) {
  // The misspelled text is refused by the server at Prepare, and the failed attempt must not count
  // as prepared.
  ds->SetStatement("selec 1 frm");
  EXPECT_THROW(ds->Prepare(), Exception);
  EXPECT_FALSE(ds->Prepared());
  ds->SetStatement("select 1");
  ds->Prepare();
  EXPECT_TRUE(ds->Prepared());
  ds->Prepare();  // a second prepare releases the first
  EXPECT_TRUE(ds->Prepared());
  ds->UnPrepare();
  EXPECT_FALSE(ds->Prepared());
}

TEST_F(DataSetTest, PreparedCursorOpensWithItsParameters) {
  MakeTable("t_pcur", 6);
  ds->SetSql("select k from t_pcur where k > ? order by k");
  // The statement carries the same text as the SQL; the prepared statement and its parameter
  // supply the rows when Open runs.
  ds->SetStatement("select k from t_pcur where k > ? order by k");
  ds->NewParams().CreateParam(ftInteger, "k", ptInput)->SetAsInteger(3);
  ds->Prepare();
  ds->Open();
  // Keys 1 to 6 with k > 3 give 4, 5 and 6, in key order.
  EXPECT_EQ(Keys(), (std::vector<int>{4, 5, 6}));
  ds->Close();
  EXPECT_FALSE(ds->Prepared()) << "closing unprepares";
}

// The master reads the three t_master rows, and ds is the detail over the two t_detail rows, once
// a test links it through masterSource.
class MasterDetailTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    MakeTable("t_master", 3);
    MakeTable("t_detail", 2);
    master = new TSqlDataSet(owner.get());
    master->SetName("master");
    master->SetDbName("qdb");
    master->SetSql("select k from t_master order by k");
    masterSource = std::make_unique<TDataSource>(nullptr);
    masterSource->SetDataSet(master);
    ds->SetSql("select k, name from t_detail");
  }
  void TearDown() override {
    // ds is detached first so it never refers to the source being freed on the next line.
    ds->SetDataSource(nullptr);
    masterSource.reset();
    DataSetTest::TearDown();
  }
  TSqlDataSet* master = nullptr;
  std::unique_ptr<TDataSource> masterSource;
};

TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  try {
    ds->SetDataSource(source.get());  // the source of ds itself
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Circular datalinks are not allowed");
  }
  // With master fed by ds's own source, linking ds to master's source would close a loop of two.
  master->SetDataSource(source.get());
  EXPECT_THROW(ds->SetDataSource(masterSource.get()), EDatabaseError) << "through a chain of masters";
  // The refused link leaves ds without any source.
  EXPECT_EQ(ds->DataSource(), nullptr);
  master->SetDataSource(nullptr);
}

TEST_F(MasterDetailTest, ClosingTheMasterClosesTheDetail) {
  ds->SetDataSource(masterSource.get());
  master->Open();
  ds->Open();
  master->Next();
  EXPECT_TRUE(ds->Active());
  EXPECT_FALSE(ds->Prepared()) << "no statement text: nothing is prepared";
  master->Close();
  EXPECT_FALSE(ds->Active());
}

TEST_F(MasterDetailTest, MastersMovePreparesTheDetailsStatement) {
  ds->SetStatement("select k, name from t_detail where k = ?");
  ds->NewParams().CreateParam(ftInteger, "k", ptInput)->SetAsInteger(2);
  ds->SetDataSource(masterSource.get());
  master->Open();
  // Opening the master prepares the detail's statement before the detail itself is opened.
  EXPECT_TRUE(ds->Prepared());
  ds->Open();
  // The parameter value 2 picks the one matching row of t_detail.
  EXPECT_EQ(Keys(), (std::vector<int>{2}));
  const String cursor = ds->CursorName();
  master->Next();
  EXPECT_TRUE(ds->Active());
  EXPECT_NE(ds->CursorName(), cursor) << "the detail was closed and opened again";
  // Closing released the prepared statement, so the reopened detail reads
  // its own SELECT.
  EXPECT_FALSE(ds->Prepared());
  // Read through the plain SELECT, both t_detail keys come back.
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2}));
}

class BlobTest : public DataSetTest {
 protected:
  // A blob field: the record cache holds no blobs of the server's, so a
  // blob field is one the application adds as a calculated field; its value
  // lives beside the record buffer.
  void SetUp() override {
    DataSetTest::SetUp();
    MakeTable("t_blob", 2);
    ds->SetSql("select k from t_blob order by k");
    ds->FieldDefs().Update();
    // The k field is created by hand so that it exists next to the calculated blob field when the
    // dataset opens.
    ds->FieldDefs()[0]->CreateField(owner.get());
    blob = new TBlobField(owner.get());
    blob->SetFieldName("picture");
    blob->SetFieldKind(fkCalculated);
    blob->SetDataSet(ds);
    ds->Open();
  }
  static String Read(TStream& stream) {
    String text(static_cast<std::size_t>(stream.Size()), '\0');
    // The position is rewound because a written stream is left at its end, and Read copies from
    // the current position.
    stream.SetPosition(0);
    stream.Read(text.data(), stream.Size());
    return text;
  }
  TBlobField* blob = nullptr;
};

TEST_F(BlobTest, WrittenValueStaysWithTheRecordBuffer) {
  ds->Edit();
  {
    // The stream is freed at the block's end, before Modified and AsString are checked.
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, bmWrite));
    stream->Write("abc", 3);
  }
  EXPECT_TRUE(blob->Modified());
  EXPECT_EQ(blob->AsString(), "abc");
  {
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, bmReadWrite));
    EXPECT_EQ(Read(*stream), "abc");
    // Seeking to the end makes the second write append, giving "abcdef" rather than overwriting
    // "abc".
    stream->Seek(0, soEnd);
    stream->Write("def", 3);
  }
  EXPECT_EQ(blob->AsString(), "abcdef") << "a read-write stream keeps what was written";
  {
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, bmRead));
    EXPECT_EQ(Read(*stream), "abcdef");
  }
  EXPECT_EQ(ds->FieldByName("k")->AsInteger(), 1) << "the data area is untouched";
  ds->Post();
  ds->Next();
  // Moving to record 2 gives a record buffer with no blob value.
  EXPECT_TRUE(blob->IsNull()) << "another record holds no blob";
  ds->Prior();
  // Coming back to record 1 gives an empty blob again, since the posted value was not kept for it.
  EXPECT_TRUE(blob->IsNull()) << "blobs are never cached";
}

TEST_F(BlobTest, StreamRefusals) {
  try {
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, bmWrite));
    FAIL();
  } catch (const EDatabaseError& e) {
    // A write stream needs edit or insert state; the fresh dataset is in browse.
    EXPECT_EQ(e.Message(), "ds: Dataset is not in edit mode.");
  }
  blob->SetReadOnly(true);
  // The display label, not the field name, appears in the readonly message.
  blob->SetDisplayLabel("Picture");
  ds->Edit();
  try {
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, bmReadWrite));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "ds: Field Picture is readonly.");
  }
  ds->Cancel();
  // Asking for a blob stream on the integer field k fails on the cast to a blob field.
  EXPECT_THROW(ds->CreateBlobStream(ds->FieldByName("k"), bmRead), EInvalidCast);
  blob->SetReadOnly(false);
  ds->Close();
  Run("delete t_blob");
  ds->Open();
  ASSERT_TRUE(ds->IsEmpty());
  for (TBlobStreamMode mode : {bmWrite, bmReadWrite}) {
    EXPECT_EQ(FailureOf<EDatabaseError>([&] {
                std::unique_ptr<TStream> stream(ds->CreateBlobStream(blob, mode));
                stream->Write("abc", 3);
              }),
              "ds: Dataset is not in edit mode.")
        << "an empty dataset in browse state, mode " << mode;
    // The refused stream leaves the blob's modified flag clear.
    EXPECT_FALSE(blob->Modified());
  }
  TCTBlob empty;
  // A default TCTBlob has size 0 and a null data pointer.
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Data(), nullptr);
}

}  // namespace
}  // namespace cp
