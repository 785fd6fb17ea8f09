// The bound list controls against the embedded server: the list box's and
// the combo box's fills (header, TAB-joined lines, the measured extent,
// AutoSize, events), Clear and the scroll bar switch, a closed connection,
// the DbName check, LoadSqlFromFile, DesignActive, the check-list box that
// never runs its SQL, and the controls read from a form resource.
#include <functional>
#include <gtest/gtest.h>

#include <memory>

#include "CTLibChkListBox.h"
#include "CTLibComboBox.h"
#include "CTLibListBox.h"
#include "CatalogueFixture.h"
#include "EmbeddedServer.h"
#include "FailureText.h"
#include "FormReader.h"
#include "Forms.h"
#include "Published.h"
#include "QueryFixture.h"

namespace {

using cattest::CatalogueTest;

std::vector<String> ItemsOf(const TStrings& items) {
  std::vector<String> lines;
  for (int i = 0; i < items.Count(); ++i) lines.push_back(items[i]);
  return lines;
}

class ListControlsTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    list = new TCTLibListBox(&form);
    list->SetDbName("cdb");
    combo = new TCTLibComboBox(&form);
    combo->SetDbName("cdb");
  }
  // The width of the widest item followed by "X", measured as the list
  // measures.
  int WidestExtent() {
    int widest = 0;
    for (const String& line : ItemsOf(list->Items())) widest = std::max(widest, list->Canvas().TextWidth(line + "X"));
    return widest;
  }

  TForm form{nullptr};
  TCTLibListBox* list = nullptr;
  TCTLibComboBox* combo = nullptr;
};

// ---------------------------------------------------------------------------
// The list box's fill

TEST_F(ListControlsTest, ListBoxShowsAHeaderAndEveryColumnJoinedByTab) {
  list->SetSql("select a, b, c from t1 order by a");
  list->SetShowHeader(true);
  list->SetTrimResults(true);
  int before = 0, after = 0, added = 0;
  list->BeforeExec = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    ++before;
  };
  list->AfterExec = [&](TObject*) { ++after; };
  list->OnItemAdd = [&](TObject*) {
    ++added;
    EXPECT_EQ(list->CurrValue(), list->Items()[list->Count() - 1]);
  };
  EXPECT_EQ(list->Execute(), CS_SUCCEED);
  EXPECT_EQ(ItemsOf(list->Items()), (std::vector<String>{"a\tb\tc", "1\tone\tx", "2\ttwo\ty", "3\t\tz"}));
  EXPECT_EQ(list->CurrValue(), "3\t\tz");
  EXPECT_TRUE(list->RowsReturned());
  EXPECT_EQ((std::vector<int>{before, after, added}), (std::vector<int>{1, 1, 3}));
  EXPECT_EQ(list->HorizontalExtent(), WidestExtent());
  EXPECT_GT(list->HorizontalExtent(), list->Canvas().TextWidth("X"));

  // A second fill replaces the items; without a header the first is a row.
  list->SetShowHeader(false);
  list->SetSql("select a from t1 where a = 2");
  list->Execute();
  EXPECT_EQ(ItemsOf(list->Items()), (std::vector<String>{"2"}));
  EXPECT_EQ(list->HorizontalExtent(), list->Canvas().TextWidth("2X")) << "the widest of this fill only";
}

// A fill lays out only the lines that may be the widest: the extent is the
// one of measuring every line, also when the widest is not the longest in
// characters, when a run ends just short of a tab stop or just past it, and
// when far more lines than are kept for measuring come close to it.
TEST_F(ListControlsTest, TheExtentIsTheWidestLineAmongManyOfNearlyOneWidth) {
  Run("create table wide (k int, a varchar(40), b varchar(40))");
  // The catalogue tests share one server: leave it as it was found, also
  // when an assertion ends the test early.
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } dropWide{[this] { Run("drop table wide"); }};
  String script;
  for (int i = 0; i < 300; ++i) {
    // Narrow glyphs in many characters, wide ones in few, and runs of every
    // length around the tab stops.
    const String narrow(static_cast<std::size_t>(20 + i % 17), 'i');
    const String wide(static_cast<std::size_t>(3 + i % 11), 'W');
    const String mixed = "Te AV yo " + std::to_string(i * 7919);
    script += "insert wide values (" + std::to_string(i) + ", '" + (i % 2 ? narrow : wide) + "', '" + mixed +
              "')\n";
  }
  script += "insert wide values (999, 'WWWWWWWWWWWWWW', 'mmmmmmmmmm')\n";
  Run(script);
  struct Case {
    const char* Sql;
  };
  for (const Case& c : {Case{"select a from wide"}, Case{"select a, b from wide"}, Case{"select k, a, b from wide"},
                        Case{"select b, a, k from wide order by k desc"}}) {
    list->SetSql(c.Sql);
    list->Clear();
    list->Execute();
    ASSERT_EQ(list->Count(), 301) << c.Sql;
    EXPECT_EQ(list->HorizontalExtent(), WidestExtent()) << c.Sql;
  }
}

TEST_F(ListControlsTest, ListBoxGeneratesItsSelectWhenSqlIsBlank) {
  list->SetSql("  ");
  list->SetFieldName("name");
  list->SetTableName("sysobjects");
  list->Execute();
  EXPECT_EQ(list->Sql(), "SELECT name FROM sysobjects");
  const std::vector<String> items = ItemsOf(list->Items());
  EXPECT_NE(std::find(items.begin(), items.end(), "t1"), items.end());
  // The generated text stays.
  list->SetFieldName("id");
  list->Execute();
  EXPECT_EQ(list->Sql(), "SELECT name FROM sysobjects");
}

TEST_F(ListControlsTest, TheScrollBarSwitchAndClear) {
  list->SetSql("select b from t1 where a < 3");
  list->Execute();
  const int extent = list->HorizontalExtent();
  ASSERT_GT(extent, 0);
  list->WSScrolled(0, 15);
  list->SetHorizontalScrollbar(false);
  EXPECT_EQ(list->HorizontalExtent(), 0);
  EXPECT_EQ(list->HorizontalPosition(), 0) << "scrolled to the left edge";
  list->SetHorizontalScrollbar(true);
  EXPECT_EQ(list->HorizontalExtent(), extent) << "the last fill's extent comes back";

  // Clear while off keeps the measured width.
  list->SetHorizontalScrollbar(false);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  list->SetHorizontalScrollbar(true);
  EXPECT_EQ(list->HorizontalExtent(), extent);
  // Clear while on forgets it.
  list->Execute();
  list->WSScrolled(0, 9);
  list->Clear();
  EXPECT_EQ(list->HorizontalExtent(), 0);
  EXPECT_EQ(list->HorizontalPosition(), 0);
  list->SetHorizontalScrollbar(true);
  EXPECT_EQ(list->HorizontalExtent(), 0);

  // A fill with the scroll bar off leaves no extent.
  list->SetHorizontalScrollbar(false);
  list->Execute();
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->HorizontalExtent(), 0);
}

TEST_F(ListControlsTest, AClosedConnectionChangesNothing) {
  list->SetSql("select a from t1");
  list->Execute();
  combo->SetSql("select a from t1");
  combo->Execute();
  bool fired = false;
  list->BeforeExec = list->AfterExec = combo->BeforeExec = combo->AfterExec = [&](TObject*) { fired = true; };
  list->SetSql("");
  combo->SetSql("");
  db->SetConnected(false);
  EXPECT_EQ(list->Execute(), 0);
  EXPECT_EQ(combo->Execute(), 0);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(db->Connected()) << "the controls open no connection";
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(combo->Items().Count(), 3);
  EXPECT_EQ(list->Sql(), "");
  EXPECT_EQ(combo->Sql(), "");
}

TEST_F(ListControlsTest, ABlankOrUnknownDbNameRaisesAndKeepsTheList) {
  list->SetSql("select a from t1");
  list->Execute();
  list->SetDbName(" ");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { list->Execute(); }), "DBName not specified");
  combo->SetDbName("nodb");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { combo->Execute(); }),
            "Could not find CTLibDatabase component named nodb");
  EXPECT_EQ(list->Count(), 3);
}

TEST_F(ListControlsTest, AServerErrorIsKeptOnTheControlAndReachesTheCaller) {
  list->SetShowDbMessages({});
  list->SetSql("select nosuch from t1");
  bool after = false;
  list->AfterExec = [&](TObject*) { after = true; };
  EXPECT_THROW(list->Execute(), EAbort);
  EXPECT_FALSE(after);
  EXPECT_NE(list->ErrorText().find("nosuch"), String::npos) << list->ErrorText();
  EXPECT_NE(list->ServerMsg().msgnumber, 0);
  combo->SetSql("select * from nosuch");
  EXPECT_NE(FailureOf<EDatabaseError>([&] { combo->Execute(); }), NoFailure);
  EXPECT_EQ(combo->ServerMsg().msgnumber, 208);
}

// A fill reads through a cursor: a batch of several SELECTs adds the rows
// of every result, each line with the columns of its own result, under a
// header of the first result's columns; a result without rows adds none.
TEST_F(ListControlsTest, ABatchOfSelectsFillsTheRowsOfEveryResult) {
  const String sql =
      "select a from t1 where a = 1\n"
      "select a, b, c from t1 where a >= 2 order by a\n"
      "select a from t1 where a > 100\n"
      "select 'wide line of the last result' as first, 'y' as second";
  list->SetSql(sql);
  list->SetShowHeader(true);
  list->SetTrimResults(true);
  int added = 0;
  list->OnItemAdd = [&](TObject*) { ++added; };
  EXPECT_EQ(list->Execute(), CS_SUCCEED);
  EXPECT_EQ(ItemsOf(list->Items()),
            (std::vector<String>{"a", "1", "2\ttwo\ty", "3\t\tz", "wide line of the last result\ty"}));
  EXPECT_EQ(added, 4);
  EXPECT_EQ(list->CurrValue(), "wide line of the last result\ty");
  EXPECT_TRUE(list->RowsReturned());
  EXPECT_EQ(list->HorizontalExtent(), WidestExtent()) << "the widest line of any result";
  combo->SetSql(sql);
  combo->SetTrimResults(true);
  combo->Execute();
  EXPECT_EQ(ItemsOf(combo->Items()), (std::vector<String>{"1", "2", "3", "wide line of the last result"}));
  EXPECT_EQ(combo->CurrValue(), "wide line of the last result");
}

// A later SELECT of the batch that fails is reported as any server error:
// the lines of the results before it stay, and the error reaches the caller.
TEST_F(ListControlsTest, ALaterSelectThatFailsKeepsTheLinesBeforeIt) {
  list->SetShowDbMessages({});
  list->SetSql("select a from t1 where a <= 2 order by a select * from nosuch select a from t1 where a = 3");
  bool after = false;
  list->AfterExec = [&](TObject*) { after = true; };
  EXPECT_THROW(list->Execute(), EAbort);
  EXPECT_FALSE(after);
  EXPECT_EQ(ItemsOf(list->Items()), (std::vector<String>{"1", "2"}));
  EXPECT_EQ(list->ServerMsg().msgnumber, 208);
}

TEST_F(ListControlsTest, AutoSizeRoundsTheWidthToTheFontSize) {
  struct Case {
    int Width;
    int FontHeight;
    const char* Sql;
    int Expected;
  };
  // Font height -11 is size 8.
  const std::vector<Case> cases = {
      {110, -11, "select 'ab'", 112},   // 13.75 characters round to 14
      {105, -11, "select 'ab'", 104},   // 13.125 to 13
      {100, -11, "select 'ab'", 96},    // 12.5 to the even 12
      {20, -11, "select '  abcde   '", 40},  // grows to the trimmed 5 characters
      {20, -11, "select 'ééé'", 24},    // characters, not bytes
      {77, 0, "select 'abcdefghijklmnopqrst'", 77},  // no size: nothing to measure by
  };
  for (const Case& c : cases) {
    list->SetSql(c.Sql);
    list->SetAutoSize(true);
    list->SetWidth(c.Width);
    list->Font().SetHeight(c.FontHeight);
    list->Execute();
    EXPECT_EQ(list->Width(), c.Expected) << c.Sql << " at " << c.Width;
    combo->SetSql(c.Sql);
    combo->SetAutoSize(true);
    combo->SetWidth(c.Width);
    combo->Font().SetHeight(c.FontHeight);
    combo->Execute();
    EXPECT_EQ(combo->Width(), c.Expected) << "combo " << c.Sql << " at " << c.Width;
  }
  list->SetAutoSize(false);
  list->SetWidth(110);
  list->Font().SetHeight(-11);
  list->Execute();
  EXPECT_EQ(list->Width(), 110);
}

TEST_F(ListControlsTest, DesignActiveFillsOnlyWithAStatement) {
  // One character, counted as such even when it takes two bytes.
  for (const char* one : {"x", "\xc3\xa9"}) {
    list->SetDesignActive(false);
    list->SetSql(one);
    list->SetDesignActive(true);
    EXPECT_TRUE(list->DesignActive());
    EXPECT_EQ(list->Count(), 0) << one;
    EXPECT_TRUE(list->ErrorText().empty()) << one << ": " << list->ErrorText();
  }
  list->SetSql("select a from t1");
  list->SetDesignActive(false);
  EXPECT_EQ(list->Count(), 0);
  list->SetDesignActive(true);
  EXPECT_EQ(list->Count(), 3);
}

// ---------------------------------------------------------------------------
// The combo box's fill

TEST_F(ListControlsTest, ComboBoxTakesColumnOneOfEachRow) {
  combo->SetText("typed");
  combo->SetSql("select b, a from t1 where b is not null order by a");
  int added = 0;
  combo->OnItemAdd = [&](TObject*) { ++added; };
  EXPECT_EQ(combo->Execute(), CS_SUCCEED);
  EXPECT_EQ(ItemsOf(combo->Items()), (std::vector<String>{"one", "two"}));
  EXPECT_EQ(combo->CurrValue(), "two");
  EXPECT_TRUE(combo->RowsReturned());
  EXPECT_EQ(added, 2);
  EXPECT_EQ(combo->Value(), "") << "the fill empties the text";
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Value(), "two");
  combo->SetSql("select b from t1 where 1=2");
  combo->Execute();
  EXPECT_EQ(combo->Items().Count(), 0);
  EXPECT_EQ(combo->CurrValue(), "two") << "kept from the last row added";
}

// CurrValue and Value are published read only: readable by name, never
// written, never held in a form resource.
TEST_F(ListControlsTest, ComboBoxPublishesCurrValueAndValue) {
  combo->SetSql("select b from t1 where b is not null order by a");
  combo->Execute();
  combo->SetItemIndex(0);
  const struct {
    const char* name;
    String value;
  } cases[] = {{"CurrValue", "two"}, {"Value", "one"}};
  for (const auto& c : cases) {
    const TPropInfo* info = GetPropInfo(*combo, c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(GetPropValue(*combo, c.name), TPropValue(c.value)) << c.name;
    EXPECT_FALSE(info->IsStoredValue(*combo)) << c.name;
    EXPECT_THROW(SetPropValue(*combo, c.name, String("x")), EPropertyError) << c.name;
  }
  EXPECT_EQ(combo->CurrValue(), "two");
}

// ---------------------------------------------------------------------------
// LoadSqlFromFile and the check-list box

TEST_F(ListControlsTest, LoadSqlFromFileOfEachControl) {
  testsupport::TempDirectory dir("ctlib-sql");
  const std::string file = dir.Path() + "/list.sql";
  testsupport::WriteWholeFile(file, "select name\r\nfrom sysobjects\r\n");
  const std::string missing = dir.Path() + "/missing.sql";
  TCTLibChkListBox check(&form);
  auto load = [&](auto& control) {
    control.SetSql("old");
    control.LoadSqlFromFile(file);
    EXPECT_EQ(control.Sql(), "select name\r\nfrom sysobjects\r\n");  // the lines kept
    EXPECT_THROW(control.LoadSqlFromFile(missing), EInOutError);
    EXPECT_EQ(control.Sql(), "");
  };
  load(*list);
  load(*combo);
  load(check);
}

TEST_F(ListControlsTest, TheCheckListBoxNeverRunsItsSql) {
  auto* check = new TCTLibChkListBox(&form);
  bool fired = false;
  check->BeforeExec = check->AfterExec = check->OnItemAdd = [&](TObject*) { fired = true; };
  check->SetDbName("cdb");
  check->SetSql("insert t3 values (42)");
  check->SetTableName("t3");
  check->SetFieldName("x");
  check->SetCheckFieldName("x");
  check->SetCheckValue("42");
  check->SetMonitor(true);
  check->SetAutoSize(true);
  check->SetHorizontalScrollbar(false);
  check->SetHorizontalScrollbar(true);
  check->Items().Add("a rather long line of its own");
  check->Clear();
  EXPECT_EQ(check->HorizontalExtent(), 0) << "the measured width stays 0";
  EXPECT_FALSE(fired);
  EXPECT_EQ(Column1("select count(*) from t3"), (std::vector<String>{"0"}));
}

// The check-list box runs nothing itself, but a query the program gives it
// as owner copies its texts and server message into it, as into the other
// bound lists.
TEST_F(ListControlsTest, AQueryOwnedByTheCheckListBoxCopiesItsMessagesIntoIt) {
  auto* check = new TCTLibChkListBox(&form);
  TCTLibQuery query(check);
  query.SetDbName("cdb");
  query.SetShowDbMessages({});
  query.SetSql("select * from nosuch");
  EXPECT_THROW(query.Execute(), EAbort);
  EXPECT_EQ(check->ErrorText(), query.ErrorText());
  EXPECT_NE(check->ErrorText().find("nosuch"), String::npos) << check->ErrorText();
  EXPECT_EQ(check->ServerMsg().msgnumber, 208);
  query.SetSql("print 'from the owner'");
  query.Execute();
  while (query.FetchNext()) {
  }
  EXPECT_NE(check->MessageText().find("from the owner"), String::npos) << check->MessageText();
  EXPECT_EQ(check->ErrorText(), "") << "each run starts the owner's texts afresh";
}

TEST_F(ListControlsTest, EachControlEntersItsRegistryWhenNamed) {
  auto* check = new TCTLibChkListBox(&form);
  EXPECT_FALSE(ListBoxList().Contains(list));
  list->SetName("lb_objects");
  combo->SetName("cb_tables");
  check->SetName("clb_items");
  EXPECT_TRUE(ListBoxList().Contains(list));
  EXPECT_TRUE(ComboBoxList().Contains(combo));
  EXPECT_TRUE(ChkListBoxList().Contains(check));
  delete check;
  EXPECT_FALSE(ChkListBoxList().Contains(check));
}

// ---------------------------------------------------------------------------
// The trace

// A fill's query belongs to the control, so its trace lines carry the
// control's own window.
TEST_F(ListControlsTest, MonitorLinesCarryTheControlsWindow) {
  cp::MonitorStandIn monitor;
  list->SetSql("select a from t1 where a = 1");
  list->Execute();
  EXPECT_TRUE(monitor.Lines().empty()) << "Monitor off";
  for (TWinControl* control : std::vector<TWinControl*>{list, combo}) {
    monitor.Clear();
    if (control == list) {
      list->SetMonitor(true);
      list->Execute();
    } else {
      combo->SetMonitor(true);
      combo->SetSql("select a from t1 where a = 1");
      combo->Execute();
    }
    const std::vector<String> lines = monitor.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SQL Execute: select a from t1 where a = 1"), lines.end());
    ASSERT_NE(control->Handle(), nullptr);
    EXPECT_NE(control->Handle(), form.Handle());
    for (HWND sender : monitor.Senders()) EXPECT_EQ(sender, control->Handle());
  }
}

// ---------------------------------------------------------------------------
// Form resources

constexpr const char* kForm = R"(object f_lists: TForm
  Caption = 'lists'
  object lb_objects: TCTLibListBox
    Width = 200
    Sql = 'select name'#13#10'from sysobjects'
    DbName = 'cdb'
    TableName = 'sysobjects'
    FieldName = 'name, id'
    ShowHeader = True
    HorizontalScrollbar = False
    AutoSize = True
    TrimResults = True
    Monitor = True
    MsgDialogs = [mdEnhErr]
    ShowDbMessages = [smDbErr]
    About = 'lists'
  end
  object cb_tables: TCTLibComboBox
    Sql = 'select name from sysobjects'
    DbName = 'cdb'
    TableName = 't1'
    FieldName = 'a'
    AutoSize = True
    TrimResults = True
    Monitor = True
    MsgDialogs = [mdEnhMsg]
    ShowDbMessages = []
    RowsReturned = True
    About = 'combo'
  end
  object clb_items: TCTLibChkListBox
    Sql = 'select x from t3'
    DbName = 'cdb'
    TableName = 't3'
    FieldName = 'x'
    CheckFieldName = 'x'
    CheckValue = '1'
    HorizontalScrollbar = False
    AutoSize = True
    TrimResults = True
    Monitor = True
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbMsg]
    About = 'check'
  end
end
)";

TEST_F(ListControlsTest, FormResourcesSetEveryPublishedProperty) {
  std::unique_ptr<TComponent> root(ReadComponentFromText(kForm, nullptr, "lists.dfm"));
  auto* lb = dynamic_cast<TCTLibListBox*>(root->FindComponent("lb_objects"));
  auto* cb = dynamic_cast<TCTLibComboBox*>(root->FindComponent("cb_tables"));
  auto* clb = dynamic_cast<TCTLibChkListBox*>(root->FindComponent("clb_items"));
  ASSERT_TRUE(lb && cb && clb);
  EXPECT_EQ(lb->Sql(), "select name\r\nfrom sysobjects");
  EXPECT_EQ((std::vector<String>{lb->DbName(), lb->TableName(), lb->FieldName(), lb->About()}),
            (std::vector<String>{"cdb", "sysobjects", "name, id", "lists"}));
  EXPECT_TRUE(lb->ShowHeader() && !lb->HorizontalScrollbar() && lb->AutoSize() && lb->TrimResults() &&
              lb->Monitor());
  EXPECT_EQ(lb->MsgDialogs().Bits(), TMsgDialogs{mdEnhErr}.Bits());
  EXPECT_EQ(lb->ShowDbMessages().Bits(), TShowDbMessages{smDbErr}.Bits());
  EXPECT_TRUE(ListBoxList().Contains(lb));

  EXPECT_EQ((std::vector<String>{cb->Sql(), cb->DbName(), cb->TableName(), cb->FieldName(), cb->About()}),
            (std::vector<String>{"select name from sysobjects", "cdb", "t1", "a", "combo"}));
  EXPECT_TRUE(cb->AutoSize() && cb->TrimResults() && cb->Monitor() && cb->RowsReturned());
  EXPECT_EQ(cb->MsgDialogs().Bits(), TMsgDialogs{mdEnhMsg}.Bits());
  EXPECT_TRUE(cb->ShowDbMessages().Empty());
  EXPECT_TRUE(ComboBoxList().Contains(cb));

  EXPECT_EQ((std::vector<String>{clb->Sql(), clb->DbName(), clb->TableName(), clb->FieldName(), clb->CheckFieldName(),
                                 clb->CheckValue(), clb->About()}),
            (std::vector<String>{"select x from t3", "cdb", "t3", "x", "x", "1", "check"}));
  EXPECT_TRUE(!clb->HorizontalScrollbar() && clb->AutoSize() && clb->TrimResults() && clb->Monitor());
  EXPECT_EQ(clb->MsgDialogs().Bits(), (TMsgDialogs{mdEnhMsg, mdEnhErr}.Bits()));
  EXPECT_EQ(clb->ShowDbMessages().Bits(), TShowDbMessages{smDbMsg}.Bits());
  EXPECT_TRUE(ChkListBoxList().Contains(clb));

  // Read from the resource, the list box fills as set there: its own
  // statement, under a header.
  lb->Execute();
  ASSERT_GE(lb->Count(), 2);
  EXPECT_EQ(lb->Items()[0], "name");
}

TEST_F(ListControlsTest, ControlsStartWithTheirDocumentedValues) {
  TCTLibChkListBox check(&form);
  EXPECT_FALSE(list->ShowHeader());
  EXPECT_TRUE(list->HorizontalScrollbar());
  EXPECT_TRUE(check.HorizontalScrollbar());
  EXPECT_FALSE(list->AutoSize() || combo->AutoSize() || check.AutoSize());
  for (TShowDbMessages shown : {list->ShowDbMessages(), combo->ShowDbMessages(), check.ShowDbMessages()})
    EXPECT_EQ(shown.Bits(), (TShowDbMessages{smDbMsg, smDbErr}.Bits()));
  list->SetTableName(String(40, 't'));
  EXPECT_EQ(list->TableName().str(), String(30, 't'));
  list->SetDbName("  cdb");
  EXPECT_EQ(list->DbName(), "  cdb") << "kept untrimmed";
}

}  // namespace
