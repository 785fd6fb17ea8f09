// The sample database that the demonstration's launcher makes, read as the
// demonstration reads it: through the components, with SYBASE pointed at the
// launcher's folder and the server found by its section of SQL.INI. Bulk copy
// takes a table out to a file and back into its twin, the table browser's
// dataset edits a title (whose trigger logs the change), and the catalogue
// gives something for every list of the object information dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "CTLibBulk.h"
#include "CTLibContext.h"
#include "CTLibDatabase.h"
#include "CTLibObjInfo.h"
#include "CTLibQuery.h"
#include "CTTable.h"
#include "MessageBoxSeam.h"
#include "ToolProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Password = "Sample-through-components-pw";

// The launcher's first run in a temporary folder, once per test process,
// and SYBASE pointed at its interfaces file before any context exists.
class LaunchedServer {
 public:
  static LaunchedServer& Instance() {
    static LaunchedServer server;
    return server;
  }
  const std::string& Directory() const { return FDir; }
  bool Ready() const { return FReady; }

 private:
  LaunchedServer() {
    std::string pattern = (fs::temp_directory_path() / "sample-components-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    FDir = pattern;
    const std::string standIn = FDir + "/stand-in";
    tooltest::WriteAll(standIn, "#!/bin/sh\nexit 0\n");
    ::chmod(standIn.c_str(), 0700);
    tooltest::WriteAll(FDir + "/password", std::string(Password) + "\n");
    tooltest::ProcessRequest request;
    request.Program = "/bin/bash";
    request.Args = {LAUNCHER_PATH, "--password-file", FDir + "/password"};
    request.Environment = {"PATH=/usr/bin:/bin", "DISPLAY=:99", "QUORRIN_DEMO_HOME=" + FDir + "/home",
                        "QUORRIN_PROGRAM=" + standIn, std::string("BUILD_DIR=") + BUILD_DIR};
    request.Scratch = FDir;
    const tooltest::Outcome run = tooltest::RunProcess(request);
    FReady = run.Exit == 0;
    if (!FReady) ADD_FAILURE() << "the launcher failed: " << run.Err;
    ::setenv("SYBASE", (FDir + "/home/sybase").c_str(), 1);
    if (!FindContext("default")) {
      auto* context = new TCTLibContext(nullptr);  // lives to the end of the process
      context->SetName("default");
    }
  }
  ~LaunchedServer() {
    std::error_code ec;
    if (!FDir.empty()) fs::remove_all(FDir, ec);
  }
  std::string FDir;
  bool FReady = false;
};

class SampleThroughComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LaunchedServer::Instance().Ready());
    // As the demonstration's connection: the server from SQL.INI, then the
    // sample database chosen after connecting.
    db = std::make_unique<TCTLibDatabase>(nullptr);
    db->SetName("db");
    ASSERT_GT(db->ServerList().Count(), 0) << "no server in SQL.INI";
    ASSERT_EQ(db->ServerList().Strings(0), "QUORRIN_DEMO");
    db->SetServerName(db->ServerList().Strings(0));
    db->SetUserName("sa");
    db->SetPassword(Password);
    db->SetLoginPrompt(false);
    db->SetConProps({cpBulk_Login});
    db->Connect();
    ASSERT_TRUE(db->Connected());
    db->SetDBName("sample");
  }
  void TearDown() override { db.reset(); }

  std::vector<std::vector<String>> Select(const String& sql) {
    TCTLibQuery query(nullptr);
    query.SetDbName("db");
    query.SetSql(sql);
    query.Execute();
    std::vector<std::vector<String>> rows;
    while (query.FetchNext()) {
      rows.emplace_back();
      for (int i = 1; i <= query.ColCount(); ++i) rows.back().push_back(query.GetValue(i));
    }
    return rows;
  }

  static std::vector<String> Lines(TStringList* list) {
    std::vector<String> lines;
    for (int i = 0; list != nullptr && i < list->Count(); ++i) lines.push_back(list->Strings(i));
    return lines;
  }

  std::unique_ptr<TCTLibDatabase> db;
  TMessageBoxRecorder boxes;
};

// As the bulk copy dialog does it: the first user table out to a file, one
// AfterRow per row, then the file into the empty twin, which then holds the
// same rows.
TEST_F(SampleThroughComponentsTest, BulkCopyTakesSalesOutAndIntoItsTwin) {
  const String file = LaunchedServer::Instance().Directory() + "/sales.bcp";
  const String columns = "stor_id, ord_num, title_id, convert(varchar(30), ord_date, 109), qty, payterms";
  for (const auto& [table, direction] : {std::pair{"sales", bdOut}, std::pair{"sales_copy", bdIn}}) {
    TCTLibBulk bulk(nullptr);
    bulk.SetDbName("db");
    bulk.SetTableName(table);
    bulk.SetDataFile(file);
    bulk.SetDirection(direction);
    bulk.SetFormat(bcCharacter);
    bulk.SetBackground(false);
    int rows = 0;
    bulk.AfterRow = [&](TObject*) { ++rows; };
    bulk.Execute();
    EXPECT_EQ(rows, 6000) << table;
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  const auto copied = Select("select " + columns + " from sales_copy order by stor_id, ord_num, title_id");
  EXPECT_EQ(copied.size(), 6000u);
  EXPECT_EQ(copied, Select("select " + columns + " from sales order by stor_id, ord_num, title_id"));
  Select("delete sales_copy");
}

// As the table browser does it: the dataset reads every row of a table by
// its unique key, and an edit posted to titles fires its trigger.
TEST_F(SampleThroughComponentsTest, TheTableBrowserReadsAndEditsTheSampleTables) {
  TComponent owner(nullptr);
  auto* table = new TCTTable(&owner);
  table->SetName("Table1");
  table->SetDbName("db");
  table->SetFetchRows(1000);
  table->SetTypeErrCont(true);
  for (const auto& [name, rows] : {std::pair{"sales", 6000}, std::pair{"stores", 12}, std::pair{"titles", 200}}) {
    table->SetTableName(name);
    table->Open();
    int count = 0;
    for (table->First(); !table->Eof(); table->Next()) ++count;
    EXPECT_EQ(count, rows) << name;
    if (String(name) != "titles") table->Close();
  }
  ASSERT_TRUE(table->Active());
  table->First();
  const String id = table->FieldByName("title_id")->AsString();
  table->Edit();
  table->FieldByName("price")->SetAsString("99.5");
  table->Post();
  table->Close();
  EXPECT_EQ(Select("select convert(varchar(12), new_price) from titles_price_log where title_id = '" + id + "'"),
            (std::vector<std::vector<String>>{{"99.50"}}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Every list of the object information dialog has entries from the sample,
// and its texts come back for each kind of object that has one.
TEST_F(SampleThroughComponentsTest, TheCatalogueHasSomethingForEveryListOfTheInformationDialog) {
  TCTLibObjInfo info(nullptr);
  info.SetDbName("db");
  const std::vector<std::pair<String, std::vector<String>>> kinds = {
      {"P", {"sales_of_title"}}, {"V", {"title_sales"}}, {"TR", {"titles_price_change"}},
      {"U", {"sales", "sales_copy", "stores", "titles", "titles_price_log"}}, {"R", {"qty_rule"}}};
  // The lists belong to the component and hold the last call's entries.
  for (const auto& [kind, names] : kinds) EXPECT_EQ(Lines(info.GetObjects(kind)), names) << kind;
  EXPECT_GT(info.GetObjects("S")->Count(), 0);
  EXPECT_EQ(Lines(info.GetUserTypes()), std::vector<String>{"money_code"});
  EXPECT_EQ(Lines(info.GetGroups()), (std::vector<String>{"clerks", "public"}));
  const auto indexes = Lines(info.GetIndexes());
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), "sales.sales_key"), indexes.end());
  EXPECT_EQ(Lines(info.GetIndexColumns("sales.sales_key")), (std::vector<String>{"stor_id", "ord_num", "title_id"}));

  for (const char* name : {"sales_of_title", "title_sales", "titles_price_change", "qty_rule", "qty_default"}) {
    String text;
    info.GetObjectText(name, text);
    EXPECT_NE(text.find(name), String::npos) << name << ": " << text;
  }
  String whole;
  for (const auto& line : Lines(info.GetTableDDL("sales"))) whole += line + "\n";
  for (const char* column : {"stor_id", "ord_num", "title_id", "ord_date", "qty", "payterms"})
    EXPECT_NE(whole.find(column), String::npos) << whole;
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
