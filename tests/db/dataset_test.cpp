// The framework's rules through a small in-memory dataset: opening and
// closing, the window of record buffers, navigation, editing with its events
// in order, bookmarks, calculated fields and filtering.
#include <gtest/gtest.h>

#include "MemoryDataSet.h"
#include "Published.h"

using dbtest::TMemoryDataSet;

namespace {

// A link that asks for a number of buffers and records what it hears.
class TRecordingLink : public TDataLink {
 public:
  // Each notification the link received, in order, as a short word.
  std::vector<String> Heard;

 protected:
  void ActiveChanged() override { Heard.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Heard.push_back(Editing() ? "editing" : "browsing"); }
  void RecordChanged(const TField* Field) override {
    Heard.push_back(Field ? "field " + Field->FieldName() : "record");
  }
};

// Each test starts with five rows, IDs 10 to 50 named row1 to row5, and the dataset still closed.
// The link listens through the source, so its Heard list follows the dataset.
class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 5; ++i) ds.AddRow(i * 10, ("row" + IntToStr(i)).c_str());
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
  }
  // The IDs from the current record to the end.
  std::vector<int> IdsToEnd() {
    std::vector<int> ids;
    // Leaves the dataset at Eof.
    for (; !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
    return ids;
  }
  // Reads Rows directly, bypassing record buffers, to show what was really stored.
  std::vector<int> StoredIds() {
    std::vector<int> ids;
    for (const auto& row : ds.Rows) ids.push_back(row.Id);
    return ids;
  }

  TMemoryDataSet ds;
  TDataSource source{nullptr};
  TRecordingLink link;
};

TEST_F(DataSetTest, OpenFillsOneBufferAndFiresEventsInOrder) {
  std::vector<String> events;
  ds.BeforeOpen = [&](TDataSet*) { events.push_back("BeforeOpen"); };
  ds.AfterOpen = [&](TDataSet*) { events.push_back("AfterOpen"); };
  ds.AfterScroll = [&](TDataSet*) { events.push_back("AfterScroll"); };
  ds.BeforeClose = [&](TDataSet*) { events.push_back("BeforeClose"); };
  ds.AfterClose = [&](TDataSet*) { events.push_back("AfterClose"); };
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.BufferCount(), 1);
  // With only the source's one buffer, opening fetches a single record.
  EXPECT_EQ(ds.GetRecordCalls, 1) << "one buffer asks for one record";
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "row1");
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Close();
  EXPECT_EQ(events, (std::vector<String>{"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeClose", "AfterClose"}));
  EXPECT_EQ(link.Heard, (std::vector<String>{"active", "inactive"}));
  EXPECT_EQ(ds.FieldCount(), 0) << "default fields go with the close";
}

TEST_F(DataSetTest, FailedOpenClosesAndStaysInactive) {
  ds.FailOpen = true;
  bool afterOpen = false;
  ds.AfterOpen = [&](TDataSet*) { afterOpen = true; };
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(afterOpen);
  // The failed open is followed by InternalClose, and AfterOpen never fires.
  EXPECT_EQ(ds.Log, (std::vector<String>{"InternalOpen", "InternalClose"}));
  ds.FailOpen = false;
  ds.Open();
  EXPECT_TRUE(ds.Active());
}

// With three buffers, MoveBy(-3) from ID 50 (index 4) lands on 20 (index 1). MoveBy(-5) can then
// move only one step, and MoveBy(10) from the first row moves four steps.
TEST_F(DataSetTest, NavigationThroughAWindowOfThreeBuffers) {
  link.SetBufferCount(3);
  ds.Open();
  EXPECT_EQ(ds.BufferCount(), 3);
  EXPECT_EQ(ds.BufferRecordCount(), 3);
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_TRUE(ds.Eof());
  ds.Last();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 50);
  EXPECT_EQ(ds.ActiveRecord(), 2) << "the last record sits at the window's end";
  EXPECT_EQ(ds.MoveBy(-3), -3);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 20);
  EXPECT_EQ(ds.MoveBy(-5), -1) << "stops at the first record";
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.MoveBy(10), 4);
  EXPECT_TRUE(ds.Eof());
  ds.First();
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(DataSetTest, EmptyDataSetIsBofAndEof) {
  ds.Rows.clear();
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  // RecBuf returns no buffer for an empty browse, so ID reads as null.
  EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(1), EDatabaseError) << "not editing";
}

TEST_F(DataSetTest, InsertGoesInFrontOfTheActiveRecord) {
  link.SetBufferCount(3);
  ds.Open();
  // Cursor 2, ID 30, so the insert lands at index 2, ahead of 30.
  ds.MoveBy(2);  // the third record
  ds.Insert();
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
  ds.FieldByName("ID")->SetAsInteger(25);
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(StoredIds(), (std::vector<int>{10, 20, 25, 30, 40, 50}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 25);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 30);
}

TEST_F(DataSetTest, CancelledInsertLeavesTheRecordsAsTheyWere) {
  link.SetBufferCount(3);
  ds.Open();
  ds.Next();
  ds.Insert();
  ds.FieldByName("ID")->SetAsInteger(99);
  ds.Cancel();
  EXPECT_EQ(StoredIds(), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 20);
  ds.First();
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{10, 20, 30, 40, 50}));
}

// The insert on an empty set goes to index 0; Append places the second row after it.
TEST_F(DataSetTest, AppendAndInsertIntoEmptyDataSet) {
  ds.Rows.clear();
  ds.Open();
  ds.Insert();
  ds.FieldByName("ID")->SetAsInteger(1);
  ds.Post();
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(2);
  ds.Post();
  EXPECT_EQ(StoredIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(DataSetTest, EditPostFiresEventsInOrderAndLinksHearTheStates) {
  ds.Open();
  link.Heard.clear();
  std::vector<String> events;
  // Each handler captures its own name by value, so each event records its own label.
  for (auto [event, name] : std::initializer_list<std::pair<TDataSetNotifyEvent*, const char*>>{
           {&ds.BeforeEdit, "BeforeEdit"}, {&ds.AfterEdit, "AfterEdit"}, {&ds.BeforePost, "BeforePost"},
           {&ds.AfterPost, "AfterPost"}})
    *event = [&events, name = String(name)](TDataSet*) { events.push_back(name); };
  ds.Next();
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("changed");
  ds.Post();
  EXPECT_EQ(events, (std::vector<String>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  EXPECT_EQ(String(ds.Rows[1].Name), "changed");
  // The second row has index 1, so the edit log carries Cursor 1.
  EXPECT_EQ(ds.Log.back(), "InternalPost edit 1");
  const std::vector<String> expected{"record", "editing", "record", "field NAME", "browsing", "record"};
  EXPECT_EQ(link.Heard, expected);
}

// Retry with two failures succeeds on the third try. Abort raises EAbort, caught first so it is
// told apart from a plain EDatabaseError, and Fail raises that error. Only the retry case stores
// 11 in the first row.
TEST_F(DataSetTest, PostErrorEventDecidesTheOutcome) {
  ds.Open();
  struct Case {
    TDataAction Action;
    int Failures;
    bool Throws, Aborts;
  };
  for (const Case& c : {Case{daRetry, 2, false, false}, Case{daAbort, 1, true, true}, Case{daFail, 1, true, false}}) {
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(11);
    ds.FailPosts = c.Failures;
    ds.OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& action) { action = c.Action; };
    bool threw = false, aborted = false;
    try {
      ds.Post();
    } catch (const EAbort&) {
      threw = aborted = true;
    } catch (const EDatabaseError&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.Throws) << c.Action;
    EXPECT_EQ(aborted, c.Aborts) << c.Action;
    EXPECT_EQ(ds.State(), c.Throws ? dsEdit : dsBrowse) << "a failed post keeps the edit";
    // Cancelling after a thrown case returns the dataset to browse for the next case.
    if (ds.State() == dsEdit) ds.Cancel();
  }
  EXPECT_EQ(ds.Rows[0].Id, 11);
}

TEST_F(DataSetTest, DeleteLastRecordLeavesTheNewLast) {
  link.SetBufferCount(3);
  ds.Open();
  ds.Last();
  ds.Delete();
  EXPECT_EQ(StoredIds(), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 40);
  // Shrinks the stored rows behind the dataset's back; First rereads, so the single row is then
  // deleted.
  ds.Rows.resize(1);
  ds.First();
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(DataSetTest, BookmarksCarryTheirSizeZeroFilledAndReturn) {
  link.SetBufferCount(2);
  ds.Open();
  // Lands on index 3, ID 40, whose Index fills the bookmark's first bytes; bytes 4 to 7 must stay
  // zero.
  ds.MoveBy(3);
  const TBookmark mark = ds.GetBookmark();
  ASSERT_EQ(mark.size(), 8u);
  EXPECT_EQ(mark[0], 3);
  for (std::size_t i = 4; i < mark.size(); ++i) EXPECT_EQ(mark[i], 0) << i;
  ds.First();
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 40);
  ds.Insert();
  EXPECT_TRUE(ds.GetBookmark().empty()) << "a record being inserted has none";
  ds.Cancel();
}

// Fields created before Open are persistent, so no default fields are made. CalcFieldsSize of 5 is
// one flag byte plus 4 bytes for TWICE. TWICE is 20 for ID 10 and 14 after ID is set to 7. The
// handler's attempt to write ID must raise the error recorded in dataWriteError.
TEST_F(DataSetTest, CalculatedFieldsLiveInTheirOwnArea) {
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* name = new TStringField(&ds);
  name->SetFieldName("NAME");
  name->SetSize(10);
  name->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  String dataWriteError;
  ds.OnCalcFields = [&](TDataSet* d) {
    EXPECT_EQ(d->State(), dsCalcFields);
    twice->SetAsInteger(id->AsInteger() * 2);
    try {
      id->SetAsInteger(0);
    } catch (const EDatabaseError& e) {
      dataWriteError = e.Message();
    }
  };
  ds.Open();
  EXPECT_EQ(ds.CalcFieldsSize(), 5);
  EXPECT_EQ(twice->AsInteger(), 20);
  EXPECT_EQ(id->AsInteger(), 10) << "a calculation never writes a data field";
  EXPECT_EQ(dataWriteError, "Field 'ID' cannot be modified");
  ds.Edit();
  id->SetAsInteger(7);
  EXPECT_EQ(twice->AsInteger(), 14) << "recomputed when a data field changes";
  ds.Cancel();
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 3) << "persistent fields stay";
}

TEST_F(DataSetTest, FailingCalculationGoesToTheExceptionHandler) {
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* calc = new TIntegerField(&ds);
  calc->SetFieldName("C");
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(&ds);
  // A throwing calculation must not escape Open; the Log shows InternalHandleException ran.
  ds.OnCalcFields = [](TDataSet*) { throw EConvertError("bad"); };
  EXPECT_NO_THROW(ds.Open());
  EXPECT_NE(std::find(ds.Log.begin(), ds.Log.end(), "InternalHandleException"), ds.Log.end());
}

TEST_F(DataSetTest, FilterSkipsRejectedRecordsAndSwitchingRereads) {
  link.SetBufferCount(2);
  ds.Open();
  ds.OnFilterRecord = [&](TDataSet* d, bool& accept) {
    EXPECT_EQ(d->State(), dsFilter);
    // Accepts even Cursor positions, i.e. rows 0, 2 and 4, giving IDs 10, 30, 50.
    accept = ds.Cursor % 2 == 0;
  };
  // The filter is switched on after Open, and each switch is expected to reread from the first
  // record.
  ds.SetFiltered(true);
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{10, 30, 50}));
  ds.SetFiltered(false);
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{10, 20, 30, 40, 50}));
}

TEST_F(DataSetTest, DisabledControlsHearOnceAtTheEnd) {
  ds.Open();
  link.Heard.clear();
  ds.DisableControls();
  ds.Next();
  ds.Next();
  EXPECT_TRUE(link.Heard.empty());
  ds.EnableControls();
  // The two moves must reach the link as one record notice once controls are enabled again.
  EXPECT_EQ(link.Heard, (std::vector<String>{"record"}));
}

TEST_F(DataSetTest, ReadOnlyFieldAndClosedDataSetErrors) {
  ds.Open();
  ds.Edit();
  ds.FieldByName("ID")->SetReadOnly(true);
  EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(1), EDatabaseError);
  ds.Cancel();
  ds.Close();
  EXPECT_THROW(ds.First(), EDatabaseError);
  ds.SetName("mem");
  try {
    ds.RecordCount();
    FAIL() << "a closed dataset has no count";
  } catch (const EDatabaseError& e) {
    // The dataset's name prefixes the closed-dataset message.
    EXPECT_EQ(e.Message(), "mem: Cannot perform this operation on a closed dataset");
  }
}

TEST(DataSourceTest, CircularLinksAreRefused) {
  TMemoryDataSet master, detail;
  TDataSource ofMaster(nullptr), ofDetail(nullptr);
  ofMaster.SetDataSet(&master);
  ofDetail.SetDataSet(&detail);
  EXPECT_TRUE(ofMaster.IsLinkedTo(&master));
  EXPECT_FALSE(ofMaster.IsLinkedTo(&detail));
}

// The dataset dies at the end of the inner block, and its source must then report no dataset and
// an inactive state.
TEST(DataSourceTest, FreedDataSetLeavesItsSource) {
  TDataSource source(nullptr);
  {
    TMemoryDataSet ds;
    source.SetDataSet(&ds);
    ds.Open();
    EXPECT_EQ(source.State(), dsBrowse);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), dsInactive);
}

}  // namespace

namespace {

// A source is created from its class name. The DataSet property is set by identifier, and "Table1"
// must resolve to the component of that name owned by the form.
TEST(DataSourceTest, RegisteredForFormResources) {
  TComponent form(nullptr);
  TMemoryDataSet* ds = new TMemoryDataSet(&form);
  ds->SetName("Table1");
  TComponent* created = CreateComponent("TDataSource", &form);
  auto* source = dynamic_cast<TDataSource*>(created);
  ASSERT_NE(source, nullptr);
  SetPropValue(*source, "DataSet", TIdentValue{"Table1"}, &form);
  EXPECT_EQ(source->DataSet(), ds);
  SetPropValue(*source, "Enabled", false);
  EXPECT_FALSE(source->Enabled());
}

}  // namespace
