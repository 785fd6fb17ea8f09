// TCTLibQuery against the embedded server: language commands and batches,
// rows across result sets, row counts, MaxRows, TrimResults, text and image
// mode, KerratDtFmt, failures by message setting, copying into the owner,
// trace lines, the checks of Execute and the published properties, and
// what the query asks of the library (cursor names, bindings, cancelling)
// as the library's debug trace records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "CTLibErrorHandling.h"
#include "CTLibExceptions.h"
#include "DateUtils.h"
#include "DialogSeam.h"
#include "EmbeddedServer.h"
#include "FailureText.h"
#include "FormReader.h"
#include "Forms.h"
#include "MessageBoxSeam.h"
#include "QueryFixture.h"
#include "Thread.h"
#include "u_ctlib_message.h"

namespace {

using cp::ConnectedTest;
using cp::MonitorStandIn;
using Rowset = std::vector<std::vector<String>>;

// Adds nothing to ConnectedTest. The tests use its db, NewQuery, Run and Rows.
class QueryTest : public ConnectedTest {};

// The library's debug trace of a connection component's calls, written to a
// file in a fresh directory while the object lives; Since() gives what was
// written after the last Mark().
class LibraryTrace {
 public:
  // The log file sits in a temporary directory created with this object. Debugging is switched on
  // with the API-states option only.
  explicit LibraryTrace(TCTLibDatabase& db) : FDb(db), FPath(FDir.Path() + "/calls.log") {
    db.SetDebugFile(FPath);
    db.SetDebug(true);
    db.SetDebugOptions(TDebugOptions{doApi_States});
  }
  // Only the options are reset on destruction; the debug file and flag stay as set.
  ~LibraryTrace() { FDb.SetDebugOptions(TDebugOptions{}); }
  LibraryTrace(const LibraryTrace&) = delete;
  LibraryTrace& operator=(const LibraryTrace&) = delete;
  // Remembers how many bytes the log holds now, so Since returns only what was written after this
  // call.
  void Mark() { FMark = testsupport::ReadWholeFile(FPath).size(); }
  std::string Since() const { return testsupport::ReadWholeFile(FPath).substr(FMark); }

 private:
  TCTLibDatabase& FDb;
  testsupport::TempDirectory FDir{"ctlib-query-trace"};
  std::string FPath;
  std::size_t FMark = 0;
};

// The lines of `text` that start with `call` + "(".
std::vector<std::string> CallLines(const std::string& text, const std::string& call) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(call + "(", 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_F(QueryTest, AOneRowSelectIsDescribedThenFetched) {
  // Execute describes the columns, but GetValue stays empty until the first FetchNext.
  auto q = NewQuery("select answer = 42");
  EXPECT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_EQ(q->ColCount(), 1);
  EXPECT_EQ(q->GetColName(1), "answer");
  EXPECT_EQ(q->GetValue(1), "");  // nothing fetched yet
  EXPECT_TRUE(q->Active());
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetValue(1), "42");
  // The single row has already been fetched, so Next finds nothing more.
  EXPECT_FALSE(q->Next());
  EXPECT_TRUE(q->GetRowsReturned());
}

// In both modes the rows of every select come through one loop, the column
// count and descriptions following each select, BeforeCommand before the
// first row of each.
TEST_F(QueryTest, ABatchHandsOutEveryResultSetInOrder) {
  // #a gets two rows and #b gets one, with a char(3) column that pads 'p' to "p  ".
  Run("create table #a (k int, v varchar(10))\ninsert #a values (1, 'one')\ninsert #a values (2, 'two')\n"
      "create table #b (x char(3), y int, z int)\ninsert #b values ('p', 7, 8)");
  // Both modes must give the same events.
  for (const bool textImage : {false, true}) {
    SCOPED_TRACE(textImage ? "text and image" : "bound");
    // The update, the insert and the empty last select fire no BeforeCommand and hand out no rows.
    auto q = NewQuery("update #a set v = v where k > 0\n"
                      "select k, v from #a order by k\n"
                      "insert #a values (3, 'three')\n"
                      "select x, y, z from #b\n"
                      "select k from #a where k > 100");
    q->SetTextImage(textImage);
    std::vector<String> events;
    // Journals each BeforeCommand and checks that its sender is this query.
    q->BeforeCommand = [&](TObject* s) {
      EXPECT_EQ(s, q.get());
      events.push_back("command");
    };
    ASSERT_EQ(q->Execute(), CS_SUCCEED);
    while (q->FetchNext()) {
      String names, row;
      for (int i = 1; i <= q->ColCount(); ++i) {
        names += (i > 1 ? "," : "") + q->GetColName(i);
        row += (i > 1 ? "|" : "") + q->GetValue(i);
      }
      events.push_back("row " + names + ": " + row);
    }
    EXPECT_EQ(events, (std::vector<String>{"command", "row k,v: 1|one", "row k,v: 2|two", "command",
                                           "row x,y,z: p  |7|8"}));
    EXPECT_FALSE(q->FetchNext());
    // Removes the row the batch inserted, so the second pass starts from the same two rows.
    Run("delete #a where k = 3");
  }
  // Bound mode describes the last select, without rows, on the way to the end.
  auto q = NewQuery("select x from #b\nselect k from #a where k > 100");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_EQ(Rows(*q), (Rowset{{"p  "}}));
  // In bound mode, the empty select is still described after the last row, so the column name is
  // "k".
  EXPECT_EQ(q->GetColName(1), "k");
}

TEST_F(QueryTest, ABatchWithoutRowsIsWalkedToItsEnd) {
  Run("create table #u (k int)\ninsert #u values (1)\ninsert #u values (2)\ninsert #u values (3)");
  auto q = NewQuery("update #u set k = k + 1 where k > 1");
  EXPECT_EQ(q->Execute(), CS_SUCCEED);
  // k=2 and k=3 are updated, so the row count is 2; no rows are handed out.
  EXPECT_EQ(q->GetRowCount(), 2);
  EXPECT_FALSE(q->GetRowsReturned());
  EXPECT_FALSE(q->FetchNext());
}

// A batch that runs no statement ends with its command success, after
// which the query describes no columns, whatever the run before it left.
TEST_F(QueryTest, ABatchThatRunsNoStatementLeavesNoColumnsDescribed) {
  auto q = NewQuery("select a = 1, b = 2");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_EQ(q->ColCount(), 2);
  while (q->FetchNext()) {
  }
  for (const char* batch :
       {"if 1=0 select 1", "declare @x int", "if object_id('x_absent') is not null drop table x_absent"}) {
    // Reuses the query that last described two columns; each of these batches must reset the count
    // to 0.
    q->SetSql(batch);
    EXPECT_EQ(q->Execute(), CS_SUCCEED) << batch;
    EXPECT_EQ(q->ColCount(), 0) << batch;
    EXPECT_EQ(q->GetRowCount(), 0) << batch;
    EXPECT_FALSE(q->GetRowsReturned()) << batch;
    EXPECT_FALSE(q->FetchNext()) << batch;
  }
}

TEST_F(QueryTest, ASecondSelectWithoutRowsEndsTheHandOut) {
  Run("create table #e (name varchar(10))");
  auto q = NewQuery("select 1 union all select 2\nselect name from #e where 1 = 2");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  // The empty second select ends the loop without a row of its own.
  EXPECT_EQ(Rows(*q), (Rowset{{"1"}, {"2"}}));
  EXPECT_FALSE(q->FetchNext());
}

// The server's compute results come between the groups' rows and after the
// last one; the query fetches and discards them, in both modes, and hands
// out every row of every group.
TEST_F(QueryTest, ComputeResultsAreFetchedAndPassedOver) {
  Run("create table #c (g char(1), x int)\n"
      "insert #c values ('a', 1) insert #c values ('a', 2) insert #c values ('b', 5)");
  for (const bool textImage : {false, true}) {
    SCOPED_TRACE(textImage ? "text and image" : "bound");
    auto q = NewQuery("select g, x from #c order by g compute sum(x) by g compute count(x)\n"
                      "select 'next'");
    q->SetTextImage(textImage);
    ASSERT_EQ(q->Execute(), CS_SUCCEED);
    // The compute rows never appear; the groups' rows and the next select's row come out in order.
    EXPECT_EQ(Rows(*q), (Rowset{{"a", "1"}, {"a", "2"}, {"b", "5"}, {"next"}}));
    EXPECT_FALSE(q->FetchNext());
  }
}

TEST_F(QueryTest, MaxRowsStopsTheHandOutAndFiresOnce) {
  Run("create table #m (k int)\n"
      "declare @i int select @i = 1 while @i <= 25 begin insert #m values (@i) select @i = @i + 1 end");
  auto q = NewQuery("select k from #m order by k");
  q->SetMaxRows(10);
  int fired = 0;
  q->OnMaxRows = [&](TObject* s) {
    EXPECT_EQ(s, q.get());
    ++fired;
  };
  // Ten rows come out ending at 10, and OnMaxRows fires once with this query as sender.
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  const Rowset rows = Rows(*q);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.back(), (std::vector<String>{"10"}));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(q->GetRowCount(), 10);
  // Another fetch after the limit gives nothing and does not fire again.
  EXPECT_FALSE(q->FetchNext());
  EXPECT_EQ(fired, 1);
}

TEST_F(QueryTest, TrimResultsTrimsBlanksAndLineBreaks) {
  // The value has leading and trailing blanks plus CR LF at the end.
  const String sql = "select v = '  padded \r\n', w = 'plain'";
  auto plain = NewQuery(sql);
  plain->Execute();
  EXPECT_EQ(Rows(*plain), (Rowset{{"  padded \r\n", "plain"}}));
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  // Tracing needs an owner as well as Monitor, as NoTraceWithoutMonitorOrWithoutOwner checks.
  auto trimmed = NewQuery(sql, &owner);
  trimmed->SetTrimResults(true);
  trimmed->SetMonitor(true);
  trimmed->Execute();
  // Trimming removes both blanks and line breaks: "  padded \r\n" becomes "padded".
  EXPECT_EQ(Rows(*trimmed), (Rowset{{"padded", "plain"}}));
  // The data-out trace shows the trimmed value too.
  const std::vector<String> lines = monitor.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "SQL Data Out: Column = 1, Name = v, Type = char, Precision = 0, Scale = 0, Data = padded"),
            lines.end());
}

// GetValue hands out the query's own text: values held by reference stay
// apart, trimming leaves the row's text as the server sent it, and the
// untrimmed value is the row's text itself, not a copy.
TEST_F(QueryTest, ValuesReadTogetherStayApartAndTheRowKeepsItsOwnText) {
  auto q = NewQuery("select v = '  a ', w = ' b', x = 'c  '");
  q->SetTrimResults(true);
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetValue(1) + "|" + q->GetValue(2) + "|" + q->GetValue(3), "a|b|c");
  // These references are held together, so each value must stay separate rather than share one
  // buffer that the next call overwrites.
  const String& first = q->GetValue(1);
  const String& second = q->GetValue(2);
  const String& third = q->GetValue(3);
  EXPECT_EQ(first, "a");
  EXPECT_EQ(second, "b");
  EXPECT_EQ(third, "c");
  // Binds are indexed from 1 like the columns, and column 1 still holds the untrimmed text.
  EXPECT_EQ(q->Binds()[1].Text, "  a ");
  q->SetTrimResults(false);
  EXPECT_EQ(q->GetValue(1), "  a ");
  // With trimming off, the reference is to the bind's own Text.
  EXPECT_EQ(&q->GetValue(2), &q->Binds()[2].Text);
  // Column 0, a column past the last one, and a negative number all give an empty text.
  for (const int outside : {0, 4, -1}) EXPECT_EQ(q->GetValue(outside), "") << outside;
  EXPECT_FALSE(q->FetchNext());
}


// ---------------------------------------------------------------------------
// Values of every datatype, bound as text or read chunk by chunk

const char* kAllTypes =
    "create table #t (c char(5) null, v varchar(10) null, ti tinyint null, si smallint null, i int null,"
    " b bit, r real null, f float null, m money null, sm smallmoney null, d datetime null,"
    " sd smalldatetime null, n numeric(10,2) null, de decimal(5,0) null, bi binary(3) null,"
    " vb varbinary(4) null, tx text null, im image null)\n"
    "insert #t values ('ab', 'xyz  ', 255, -32768, 2147483647, 1, 1.5, 0.1, 12.34567, -3.5,"
    " 'Sep  7 2025  4:32:53:490PM', '1999-12-29 10:29:31', 12345678.456, 99999, 0x0102, 0xabcdef,"
    " 'long text', 0x00ff)\n"
    "insert #t values (null, null, null, null, null, 0, null, null, null, null, null, null, null, null,"
    " null, null, null, null)";

// A varchar column is described as char and a varbinary one as binary, as
// the client library describes server columns by their client type.
const std::vector<String> kTypeNames = {"char",     "char",     "tinyint",  "smallint",      "int",
                                        "bit",      "real",     "float",    "money",         "smallmoney",
                                        "datetime", "smalldatetime", "numeric", "decimal",   "binary",
                                        "binary",   "text",     "image"};

class ValueTest : public QueryTest {
 protected:
  // Every test gets a fresh #t from kAllTypes.
  void SetUp() override {
    QueryTest::SetUp();
    Run(kAllTypes);
  }
  // Checks the type names on every row, so a wrong description fails even when the values match.
  Rowset Read(bool textImage, bool kerrat = false) {
    auto q = NewQuery("select * from #t");
    q->SetTextImage(textImage);
    q->SetKerratDtFmt(kerrat);
    EXPECT_EQ(q->Execute(), CS_SUCCEED);
    Rowset rows;
    while (q->FetchNext()) {
      std::vector<String> names, row;
      for (int i = 1; i <= q->ColCount(); ++i) {
        names.push_back(q->GetColTypeName(i));
        row.push_back(q->GetValue(i));
      }
      EXPECT_EQ(names, kTypeNames);
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(ValueTest, BoundModeGivesEveryTypeAsText) {
  const Rowset rows = Read(false);
  ASSERT_EQ(rows.size(), 2u);
  // Money shows four decimals (12.34567 becomes 12.3457) and smallmoney too (-3.5000). The
  // smalldatetime shows 10:30 where 10:29:31 went in. The numeric is cut to its scale of 2.
  // binary(3) pads 0x0102 to "010200", while varbinary keeps its own length.
  EXPECT_EQ(rows[0], (std::vector<String>{"ab   ", "xyz  ", "255", "-32768", "2147483647", "1", "1.5", "0.1",
                                          "12.3457", "-3.5000", "Sep  7 2025  4:32:53:490PM",
                                          "Dec 29 1999 10:30:00:000AM", "12345678.46", "99999", "010200",
                                          "abcdef", "long text", "00ff"}));
  // A NULL leaves what the library put in the buffer: an empty text.
  EXPECT_EQ(rows[1], (std::vector<String>{"", "", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "",
                                          ""}));
}

TEST_F(ValueTest, TextAndImageModeReadsEachColumnItself) {
  const Rowset rows = Read(true);
  ASSERT_EQ(rows.size(), 2u);
  // Character and binary values come unconverted, binary bytes as they are.
  EXPECT_EQ(rows[0], (std::vector<String>{"ab   ", "xyz  ", "255", "-32768", "2147483647", "1", "1.5", "0.1",
                                          "12.3457", "-3.5000", "Sep  7 2025  4:32:53:490PM",
                                          "Dec 29 1999 10:30:00:000AM", "12345678.46", "99999",
                                          String("\x01\x02\x00", 3), "\xab\xcd\xef", "long text",
                                          String("\x00\xff", 2)}));
  EXPECT_EQ(rows[1], (std::vector<String>{"", "", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "",
                                          ""}));
}

TEST_F(ValueTest, TextAndImageModeKeepsWholeValuesInStreams) {
  Run("create table #big (tx text null, im image null)");
  const String text(5000, 'q');
  // 3000 hex digits make 1500 bytes of 0xaa. The text of 5000 characters goes in as a literal.
  Run("insert #big values ('" + text + "', 0x" + String(3000, 'a') + ")");
  auto q = NewQuery("select tx, im from #big");
  q->SetTextImage(true);
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetValue(1), text);
  EXPECT_EQ(q->GetValue(2), String(1500, '\xaa'));
  ASSERT_NE(q->Binds()[1].Stream, nullptr);
  // Whole values end up in each bind's Stream. For the text column, DataLength is expected to be
  // one more than the stream's size.
  EXPECT_EQ(q->Binds()[1].Stream->Size(), 5000);
  EXPECT_EQ(q->Binds()[1].DataLength, 5001);
  EXPECT_EQ(q->Binds()[2].Stream->Size(), 1500);
  EXPECT_FALSE(q->FetchNext());
}

TEST_F(ValueTest, ANumericReadInTextAndImageModeGivesItsValuesPrecisionAndScale) {
  auto q = NewQuery("select n, de from #t where i is not null");
  q->SetTextImage(true);
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  ASSERT_TRUE(q->FetchNext());
  // numeric(10,2) and decimal(5,0) report their declared precision and scale.
  EXPECT_EQ(q->GetColPrecision(1), 10);
  EXPECT_EQ(q->GetColScale(1), 2);
  EXPECT_EQ(q->GetColPrecision(2), 5);
  EXPECT_EQ(q->GetColScale(2), 0);
}

TEST_F(ValueTest, KerratDtFmtRendersDateTimesInTheHostsFormat) {
  for (bool textImage : {false, true}) {
    SCOPED_TRACE(textImage ? "text and image" : "bound");
    // Reads each mode both without and with KerratDtFmt, so the two results can be compared column
    // by column.
    const Rowset plain = Read(textImage);
    const Rowset rendered = Read(textImage, true);
    ASSERT_EQ(rendered.size(), 2u);
    // Whole seconds only: the 490 milliseconds are gone.
    EXPECT_EQ(rendered[0][10], DateTimeToStr(EncodeDate(2025, 9, 7) + EncodeTime(16, 32, 53, 0)));
    // The smalldatetime renders as the value the server holds, 10:30.
    EXPECT_EQ(rendered[0][11], DateTimeToStr(EncodeDate(1999, 12, 29) + EncodeTime(10, 30, 0, 0)));
    EXPECT_EQ(rendered[1][10], "");  // a NULL stays empty
    // Columns 10 and 11 are the datetime and smalldatetime; every other column must match the
    // plain read exactly.
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
      if (i != 10 && i != 11) {
        EXPECT_EQ(rendered[0][i], plain[0][i]) << kTypeNames[i];
      }
  }
}

TEST_F(QueryTest, KerratDtFmtKeepsTheDayAndTimeOfADateBefore1900) {
  auto q = NewQuery("select convert(datetime, 'Jan  1 1800  6:00:00:000AM')");
  q->SetKerratDtFmt(true);
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  ASSERT_TRUE(q->FetchNext());
  // The expected value is built with ComposeDateTime from the date and the time.
  EXPECT_EQ(q->GetValue(1), DateTimeToStr(ComposeDateTime(EncodeDate(1800, 1, 1), EncodeTime(6, 0, 0, 0))));
}

TEST_F(QueryTest, AVarbinaryOf255BytesIsBoundIntoATextOf1026Bytes) {
  // 510 hex digits fill the column's 255 bytes.
  Run("create table #vb (v varbinary(255) null)\ninsert #vb values (0x" + String(510, 'f') + ")");
  auto q = NewQuery("select v from #vb");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  // Expects a TextLength of 512 even though the bound buffer is 1026 bytes, as the next test reads
  // from the library trace.
  EXPECT_EQ(q->Binds()[1].TextLength, 512);
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->GetValue(1), String(510, 'f'));
  EXPECT_EQ(q->GetColMaxLength(1), 255);
  // The value comes back as null-terminated text and matches the hex digits that went in.
  EXPECT_EQ(q->GetColFormat(1), CS_FMT_NULLTERM);
}

// The binding gives the library the whole buffer: 1026 bytes for the text of
// 255 bytes (W1 512, W2 1024, and two more).
TEST_F(QueryTest, TheTextBufferOfAVarbinaryOf255BytesHolds1026Bytes) {
  Run("create table #vb (v varbinary(255) null, c char(10) null)");
  // Marks the trace after the table is made, so only this query's ct_bind calls are read.
  LibraryTrace trace(*db);
  trace.Mark();
  auto q = NewQuery("select v, c from #vb");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  const std::vector<std::string> binds = CallLines(trace.Since(), "ct_bind");
  ASSERT_EQ(binds.size(), 2u) << trace.Since();
  const std::string asText = std::to_string(CS_CHAR_TYPE);
  // Each bind is a CS_CHAR_TYPE conversion; the test matches the column number and the maxlength
  // written in the trace line.
  EXPECT_NE(binds[0].find(", 1, " + asText + ", maxlength 1026): CS_SUCCEED"), std::string::npos) << binds[0];
  // A char(10): W1 10, W2 11, a buffer of 13.
  EXPECT_NE(binds[1].find(", 2, " + asText + ", maxlength 13): CS_SUCCEED"), std::string::npos) << binds[1];
  // For char(10), TextLength is the column length, smaller than the 13 bytes bound.
  EXPECT_EQ(q->Binds()[2].TextLength, 10);
}

// ---------------------------------------------------------------------------
// Checks before a run

TEST_F(QueryTest, ExecuteChecksTheConnectionNameFirst) {
  // An unowned query with no DbName set.
  auto q = std::make_unique<TCTLibQuery>(nullptr);
  q->SetSql("select 1");
  // An empty name is refused before any lookup; a name no component carries gets the second
  // message.
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { q->Execute(); }), "DBName not specified");
  q->SetDbName("nosuchdb");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { q->Execute(); }),
            "Could not find CTLibDatabase component named nosuchdb");
  EXPECT_FALSE(q->Active());
}

TEST_F(QueryTest, BlankSqlIsRefusedAfterTheStartTrace) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  // Blanks, CR, LF and tab only; all count as empty.
  auto q = NewQuery(" \r\n\t ", &owner);
  q->SetMonitor(true);
  bool before = false;
  q->BeforeExec = [&](TObject*) { before = true; };
  // The start trace line is sent, then the refusal comes before BeforeExec and before any other
  // line.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { q->Execute(); }), "SQL may not be null");
  EXPECT_FALSE(before);
  EXPECT_EQ(monitor.Lines(), (std::vector<String>{"Flow : ** Start of EXECUTE **"}));
  EXPECT_FALSE(q->FetchNext());
}

TEST_F(QueryTest, DbNameKeepsThirtyCharactersAndItsBlanks) {
  auto q = std::make_unique<TCTLibQuery>(nullptr);
  // 2 blanks plus 40 characters are cut to the first 30, leading blanks included.
  q->SetDbName("  " + String(40, 'd'));
  EXPECT_EQ(q->DbName().str(), "  " + String(28, 'd'));
}

TEST_F(QueryTest, ALoginThatCannotBeMadeEndsTheRun) {
  // A connection component named "refused" with a wrong password, LoginPrompt off and ConnectError
  // off. The query finds it by name, and the failed login ends Execute with ECTLibException.
  TCTLibDatabase other(nullptr);
  other.SetName("refused");
  other.SetServerName(cp::kServer);
  other.SetUserName("sa");
  other.SetPassword("wrong");
  other.SetLoginPrompt(false);
  other.SetConnectError(false);
  auto q = std::make_unique<TCTLibQuery>(nullptr);
  q->SetDbName("refused");
  q->SetSql("select 1");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { q->Execute(); }), "Could not login to Server");
  EXPECT_FALSE(other.Connected());
}

// A run on a connection that is not logged in logs it in first, as making
// the query active does.
TEST_F(QueryTest, ExecuteAndActiveLogADisconnectedConnectionIn) {
  // Both Execute and SetActive(true) must log a disconnected connection back in.
  db->DisConnect();
  ASSERT_FALSE(db->Connected());
  auto q = NewQuery("select 41 + 1");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(Rows(*q), (Rowset{{"42"}}));

  db->DisConnect();
  ASSERT_FALSE(db->Connected());
  auto active = NewQuery("select 7");
  active->SetActive(true);
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(active->Active());
  // A query made active runs on that login without logging in again.
  ASSERT_EQ(active->Execute(), CS_SUCCEED) << "the login serves the query's runs";
  EXPECT_EQ(Rows(*active), (Rowset{{"7"}}));
}

// ---------------------------------------------------------------------------
// A failing statement, by message setting

// An owner whose queries run in the background, with the fields a query
// copies into (its server message included).
class TBackgroundOwner : public TComponent {
 public:
  using TComponent::TComponent;
  void SetErrorText(const String& v) { ErrorText = v; }
  void SetMessageText(const String& v) { MessageText = v; }
  void SetServerMsg(const CS_SERVERMSG& v) { ServerMsg = v; }
  bool Background = true;
  String ErrorText, MessageText;
  CS_SERVERMSG ServerMsg{};
};

// An owner with texts but no server message record.
class TTextOwner : public TComponent {
 public:
  using TComponent::TComponent;
  void SetErrorText(const String& v) { ErrorText = v; }
  void SetMessageText(const String& v) { MessageText = v; }
  String ErrorText, MessageText;
};

[[maybe_unused]] const bool ownersRegistered = [] {
  TQueryOwnerTarget background = QueryOwnerTargetOf<TBackgroundOwner>(true);
  // Casts by reference, so only TBackgroundOwner objects may be passed to this callback.
  background.RunsInBackground = [](TComponent* o) { return dynamic_cast<TBackgroundOwner&>(*o).Background; };
  RegisterQueryOwner(typeid(TBackgroundOwner), background);
  RegisterQueryOwner(typeid(TTextOwner), QueryOwnerTargetOf<TTextOwner>(false));
  return true;
}();

const char* kFailing = "select 1\nselect * from nosuchtable\nselect 3";
// A prefix only; tests compare it with the start of ErrorText, leaving the server's wording
// unchecked.
const String kFailingText = "Server   : PUBS\r\nMessage  : 208\r\nSeverity : 16\r\nLine     : 2\r\n\r\n";

class FailureTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // Both recorders journal the caption and answer OK, so no test ever blocks on a box or window.
    dialogs.SetAnswer([this](TDialogRequest& request) {
      journal.push_back("window " + request.Caption);
      return int(mrOk);
    });
    boxes.SetAnswer([this](const TMessageBoxRequest& box) {
      journal.push_back("box " + box.Caption);
      return IDOK;
    });
  }
  // Journals the run events and error events in the order they fire.
  void Watch(TCTLibQuery& q) {
    q.BeforeExec = [this](TObject*) { journal.push_back("BeforeExec"); };
    q.AfterExec = [this](TObject*) { journal.push_back("AfterExec"); };
    q.OnDbError = [this](TObject*) { journal.push_back("OnDbError"); };
    q.AfterDbError = [this](TObject*) { journal.push_back("AfterDbError"); };
  }
  // Runs the failing batch to its end; what the first FetchNext and the
  // run raised.
  String RunFailing(TCTLibQuery& q, int* result = nullptr) {
    try {
      const int r = q.Execute();
      if (result) *result = r;
      while (q.FetchNext()) journal.push_back("row " + q.GetValue(1));
    } catch (const EAbort&) {
      return "EAbort";
    } catch (const EDatabaseError& e) {
      return "EDatabaseError " + e.Message();
    }
    return "";
  }
  TDialogRecorder dialogs;
  TMessageBoxRecorder boxes;
  std::vector<String> journal;
};

TEST_F(FailureTest, WithTheDefaultSettingsTheErrorTravelsInTheException) {
  auto q = NewQuery(kFailing);
  Watch(*q);
  const String raised = RunFailing(*q);
  // With no display flags set, the text travels in the exception and no box or window is shown.
  EXPECT_EQ(raised, "EDatabaseError " + q->ErrorText());
  EXPECT_EQ(q->ErrorText().substr(0, kFailingText.size()), kFailingText);
  EXPECT_EQ(q->ServerMsg().msgnumber, 208);
  // The first select's row comes out first; the error ends the hand-out.
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "AfterExec", "row 1", "OnDbError", "AfterDbError"}));
  // The connection carries on.
  EXPECT_EQ(Rows(*NewQuery("select 5")), (Rowset{})) << "an unexecuted query hands out nothing";
  auto again = NewQuery("select 5");
  again->Execute();
  EXPECT_EQ(Rows(*again), (Rowset{{"5"}}));
}

TEST_F(FailureTest, AnErrorWhileExecuteWalksEndsItWithoutAfterExec) {
  // The only statement fails while Execute is still running.
  auto q = NewQuery("update nosuchtable set x = 1");
  Watch(*q);
  EXPECT_EQ(RunFailing(*q).substr(0, 15), "EDatabaseError ");
  // AfterExec does not fire when Execute itself fails.
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "OnDbError", "AfterDbError"}));
}

TEST_F(FailureTest, EnhErrShowsTheWindowAndAbortsSilently) {
  auto q = NewQuery("update nosuchtable set x = 1");
  Watch(*q);
  q->SetMsgDialogs(TMsgDialogs{mdEnhErr});
  EXPECT_EQ(RunFailing(*q), "EAbort");
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "OnDbError", "window CT-Library error", "AfterDbError"}));
}

TEST_F(FailureTest, WithoutShowDbMessagesTheRunEndsSilently) {
  auto q = NewQuery("update nosuchtable set x = 1");
  Watch(*q);
  q->SetShowDbMessages(TShowDbMessages{});
  EXPECT_EQ(RunFailing(*q), "EAbort");
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "OnDbError", "AfterDbError"}));
  EXPECT_NE(q->ErrorText().find("nosuchtable"), String::npos);
}

TEST_F(FailureTest, RemovingAMemberKeepsItsFlagRaised) {
  auto q = NewQuery("update nosuchtable set x = 1");
  q->SetMsgDialogs(TMsgDialogs{mdEnhErr});
  // Watch is not called, so the journal shows only the window, which proves the EnhErr flag
  // survives the empty set.
  q->SetMsgDialogs(TMsgDialogs{});
  EXPECT_EQ(RunFailing(*q), "EAbort");
  EXPECT_EQ(journal, (std::vector<String>{"window CT-Library error"}));
}

TEST_F(FailureTest, UnderABackgroundOwnerTheBoxShowsAndTheRunReturnsZero) {
  TBackgroundOwner owner(nullptr);
  auto q = NewQuery("update nosuchtable set x = 1\nselect 2", &owner);
  Watch(*q);
  // False while the owner reports Background as true.
  EXPECT_FALSE(q->CanRaise());
  int result = -1;
  EXPECT_EQ(RunFailing(*q, &result), "");
  // Execute returns 0 instead of raising, and AfterExec still fires after the box.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "OnDbError", "box CT-Library error", "AfterDbError",
                                          "AfterExec"}));
  // The owner receives both the text and the server record through its row.
  EXPECT_EQ(owner.ErrorText, q->ErrorText());
  EXPECT_EQ(owner.ServerMsg.msgnumber, 208);

  owner.Background = false;
  // Flipping the field changes CanRaise at once.
  EXPECT_TRUE(q->CanRaise());
}

TEST_F(FailureTest, UnderABackgroundOwnerAFailedRowSetEndsTheHandOutQuietly) {
  TBackgroundOwner owner(nullptr);
  auto q = NewQuery(kFailing, &owner);
  Watch(*q);
  // The failure inside FetchNext ends the loop with a box and no exception.
  EXPECT_EQ(RunFailing(*q), "");
  EXPECT_EQ(journal, (std::vector<String>{"BeforeExec", "AfterExec", "row 1", "OnDbError", "box CT-Library error",
                                          "AfterDbError"}));
}

TEST_F(FailureTest, AfterABackgroundRunAFailedLoginShowsTheBoxAndReturnsZero) {
  TBackgroundOwner owner(nullptr);
  auto q = NewQuery("select 1", &owner);
  // This first run is what makes the later failed login report through a box instead of raising.
  ASSERT_EQ(q->Execute(), CS_SUCCEED);  // under the background owner: no raising
  TCTLibDatabase refused(nullptr);
  refused.SetName("refused");
  refused.SetServerName(cp::kServer);
  refused.SetUserName("sa");
  refused.SetPassword("wrong");
  refused.SetLoginPrompt(false);
  refused.SetConnectError(false);
  q->SetDbName("refused");
  EXPECT_EQ(q->Execute(), 0);
  EXPECT_EQ(journal, (std::vector<String>{"box CT-Library error"}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, "Could not login to Server");
  // The box carries the login failure text with the error icon.
  EXPECT_EQ(boxes.Boxes()[0].Flags, MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Copying into the owner

TEST_F(QueryTest, TheOwnersTextsFollowEachRun) {
  // Owned by the test, not by a form; the query is created as its child.
  auto owner = std::make_unique<TCTLibDatabase>(nullptr);  // a connection that owns the query
  TMessageBoxRecorder boxes;
  auto q = NewQuery("print 'hello'\nselect 1", owner.get());
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  EXPECT_EQ(q->MessageText(), "Server   : PUBS\r\nhello");
  EXPECT_EQ(owner->MessageText(), q->MessageText());
  while (q->FetchNext()) {
  }

  q->SetSql("raiserror 20001 'broken'");
  // The first run raised both display flags, and an empty set lowers none.
  q->SetShowDbMessages(TShowDbMessages{});
  EXPECT_THROW(q->Execute(), EDatabaseError);
  // The previous message text is removed even though this run prints nothing.
  EXPECT_EQ(owner->MessageText(), "");  // emptied at the start of the run
  EXPECT_EQ(owner->ErrorText(), q->ErrorText());
  EXPECT_NE(owner->ErrorText().find("broken"), String::npos);
  EXPECT_EQ(owner->ServerMsg().msgnumber, 20001);

  q->SetSql("select 1");
  // A clean run empties the owner's error text and zeroes its server record.
  q->Execute();
  EXPECT_EQ(owner->ErrorText(), "");
  EXPECT_EQ(owner->ServerMsg().msgnumber, 0);
}

TEST_F(QueryTest, AnOwnerWithoutARecordGetsTheTextsOnly) {
  TTextOwner owner(nullptr);
  auto q = NewQuery("raiserror 20001 'for the functions'", &owner);
  // With the display flags lowered, the run aborts silently; only the copied text is checked.
  q->SetShowDbMessages(TShowDbMessages{});
  EXPECT_THROW(q->Execute(), EAbort);
  EXPECT_NE(owner.ErrorText.find("for the functions"), String::npos);
  // The owner has no server record, so the query keeps its own.
  EXPECT_EQ(q->ServerMsg().msgnumber, 20001);
}

TEST_F(QueryTest, OtherOwnersAndNoOwnerGetNothing) {
  TComponent plain(nullptr);
  for (TComponent* owner : {&plain, static_cast<TComponent*>(nullptr)}) {
    auto q = NewQuery("raiserror 20001 'kept by the query'", owner);
    q->SetShowDbMessages(TShowDbMessages{});
    EXPECT_THROW(q->Execute(), EAbort);
    EXPECT_NE(q->ErrorText().find("kept by the query"), String::npos);
    // Owners without a row never stop the query from raising.
    EXPECT_TRUE(q->CanRaise());
  }
}

// ---------------------------------------------------------------------------
// Trace lines

TEST_F(QueryTest, ARunSendsItsTraceLinesInOrder) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  Run("create table #tr (k int, v varchar(5))\ninsert #tr values (1, 'a')\ninsert #tr values (2, 'b')");
  // A select with two rows and then an update of both rows.
  auto q = NewQuery("select k, v from #tr order by k\nupdate #tr set v = v", &owner);
  q->SetMonitor(true);
  // Drops the lines written while NewQuery set things up.
  monitor.Clear();
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  while (q->FetchNext()) {
  }
  // The two data-out lines one row gives, with the column values given.
  auto data = [](const char* k, const char* v) {
    return std::vector<String>{
        String("SQL Data Out: Column = 1, Name = k, Type = int, Precision = 0, Scale = 0, Data = ") + k,
        String("SQL Data Out: Column = 2, Name = v, Type = char, Precision = 0, Scale = 0, Data = ") + v};
  };
  // The command of the previous run (made by SetDbName) is dropped after the
  // start line.
  std::vector<String> expected{"Flow : ** Start of EXECUTE **",
                               "Open-Client: ct_cmd_drop",
                               "SQL Execute: select k, v from #tr order by k\nupdate #tr set v = v",
                               "Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : 2",
                               "Open-Client: ct_bind - Column Name : k",
                               "Open-Client: ct_bind - Column Name : v",
                               "Flow : ** End of EXECUTE **",
                               "Open-Client: ct_fetch"};
  for (const String& line : data("1", "a")) expected.push_back(line);
  expected.push_back("Open-Client: ct_fetch");
  for (const String& line : data("2", "b")) expected.push_back(line);
  expected.push_back("Open-Client: ct_fetch");  // the end of the rows repeats the last row
  for (const String& line : data("2", "b")) expected.push_back(line);
  // The select's done, the update's success and its done.
  for (int i = 0; i < 3; ++i) expected.push_back("Open-Client: ct_res_info(CS_ROW_COUNT) - Number of rows : 2");
  EXPECT_EQ(monitor.Lines(), expected);
}

// In text and image mode nothing is bound: the first fetch reads the column
// count, and each data-out line follows the reading of the row's columns;
// a later select is counted on the way to it and its first row fetched at
// once.
TEST_F(QueryTest, ATextAndImageRunSendsItsTraceLinesInOrder) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  Run("create table #tr (k int, v varchar(5))\ninsert #tr values (1, 'a')\ninsert #tr values (2, 'b')");
  // Two selects, the second giving the single value 'z'.
  auto q = NewQuery("select k, v from #tr order by k\nselect w = 'z'", &owner);
  q->SetMonitor(true);
  q->SetTextImage(true);
  monitor.Clear();
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  std::vector<String> rows;
  while (q->FetchNext()) rows.push_back(q->GetValue(1));
  // Both selects' rows come out through the same loop.
  EXPECT_EQ(rows, (std::vector<String>{"1", "2", "z"}));
  auto data = [](const char* k, const char* v) {
    return std::vector<String>{
        String("SQL Data Out: Column = 1, Name = k, Type = int, Precision = 0, Scale = 0, Data = ") + k,
        String("SQL Data Out: Column = 2, Name = v, Type = char, Precision = 0, Scale = 0, Data = ") + v};
  };
  // The data-out line of the second select's row, which is expected twice because the end of its
  // rows repeats it.
  const String w = "SQL Data Out: Column = 1, Name = w, Type = char, Precision = 0, Scale = 0, Data = z";
  std::vector<String> expected{"Flow : ** Start of EXECUTE **",
                               "Open-Client: ct_cmd_drop",
                               "SQL Execute: select k, v from #tr order by k\nselect w = 'z'",
                               "Flow : ** End of EXECUTE **",
                               "Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : 2",
                               "Open-Client: ct_fetch"};
  for (const String& line : data("1", "a")) expected.push_back(line);
  expected.push_back("Open-Client: ct_fetch");
  for (const String& line : data("2", "b")) expected.push_back(line);
  expected.push_back("Open-Client: ct_fetch");  // the end of the rows repeats the last row
  for (const String& line : data("2", "b")) expected.push_back(line);
  expected.push_back("Open-Client: ct_res_info(CS_ROW_COUNT) - Number of rows : 2");
  expected.push_back("Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : 1");
  expected.push_back("Open-Client: ct_fetch");
  expected.push_back(w);
  expected.push_back("Open-Client: ct_fetch");
  expected.push_back(w);
  expected.push_back("Open-Client: ct_res_info(CS_ROW_COUNT) - Number of rows : 1");
  EXPECT_EQ(monitor.Lines(), expected);
}

// A form whose create handler runs a monitored query it owns, before the
// form is ever shown.
class TQueryingForm : public TForm {
 public:
  // Everything runs inside the constructor, so the query traces before the form is ever shown.
  TQueryingForm(TComponent* owner, const String& dbName) : TForm(owner) {
    SetCaption("Querying form");
    auto* query = new TCTLibQuery(this);
    query->SetDbName(dbName);
    query->SetSql("select 1");
    query->SetMonitor(true);
    Result = query->Execute();
    while (query->FetchNext()) {
    }
    // Read after the run, so the test can compare it with the senders of the trace lines.
    WindowAtRun = Handle();
  }
  CS_RETCODE Result;
  HWND WindowAtRun;
};

TEST_F(QueryTest, TraceLinesOfAFormNotYetShownCarryItsNewWindow) {
  MonitorStandIn monitor;
  // "qdb" is the connection name that AFormResourceSetsThePublishedProperties also gives its
  // query.
  TQueryingForm form(nullptr, "qdb");
  EXPECT_EQ(form.Result, CS_SUCCEED);
  EXPECT_FALSE(form.Visible()) << "the window is made, not shown";
  ASSERT_NE(form.WindowAtRun, nullptr);
  // The window exists and is found by its class and caption, even though the form is hidden.
  EXPECT_EQ(FindWindowA(form.WindowClassName().c_str(), "Querying form"), form.WindowAtRun);
  const std::vector<HWND> senders = monitor.Senders();
  ASSERT_FALSE(senders.empty());
  EXPECT_EQ(senders.front(), form.WindowAtRun) << "the first line already has the window";
  for (HWND sender : senders) EXPECT_EQ(sender, form.WindowAtRun);
}

TEST_F(QueryTest, NoTraceWithoutMonitorOrWithoutOwner) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  // Monitor on but no owner: no lines.
  auto unowned = NewQuery("select 1");
  unowned->SetMonitor(true);
  unowned->Execute();
  Rows(*unowned);
  // An owner but Monitor off: no lines either.
  auto quiet = NewQuery("select 1", &owner);
  quiet->Execute();
  Rows(*quiet);
  EXPECT_TRUE(monitor.Lines().empty());
}

// ---------------------------------------------------------------------------
// Properties, naming, housekeeping

TEST_F(QueryTest, ANewQueryHasItsDefaults) {
  TCTLibQuery q(nullptr);
  EXPECT_EQ(q.CurFetchRows(), 10);
  EXPECT_EQ(q.MaxRows(), 0);
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.IsCursor());
  EXPECT_FALSE(q.ReadOnly());
  EXPECT_FALSE(q.TextImage());
  EXPECT_FALSE(q.KerratDtFmt());
  // Both display flags start raised and no dialog flag is set.
  EXPECT_EQ(q.ShowDbMessages(), (TShowDbMessages{smDbMsg, smDbErr}));
  EXPECT_TRUE(q.MsgDialogs().Empty());
  EXPECT_EQ(q.ColCount(), 0);
  // Every read on an unexecuted query gives false, empty or 0 rather than failing.
  EXPECT_FALSE(q.FetchNext());  // before any Execute
  EXPECT_TRUE(q.CanRaise());
  EXPECT_EQ(q.GetValue(1), "");
  EXPECT_EQ(q.GetColName(0), "");
}

TEST_F(QueryTest, NamingEntersTheRegistryOnce) {
  auto q = std::make_unique<TCTLibQuery>(nullptr);
  EXPECT_FALSE(QueryList().Contains(q.get()));
  q->SetName("q1");
  // Naming a query twice still leaves a single entry in the list.
  q->SetName("q2");
  EXPECT_TRUE(QueryList().Contains(q.get()));
  const int count = QueryList().Count();
  TCTLibQuery* raw = q.get();
  // Destroying the query removes its entry, and the count drops by exactly one.
  q.reset();
  EXPECT_FALSE(QueryList().Contains(raw));
  EXPECT_EQ(QueryList().Count(), count - 1);
}

TEST_F(QueryTest, AFormResourceSetsThePublishedProperties) {
  const String resource =
      "object q: TCTLibQuery\n"
      "  Sql = 'select 1'\n"
      "  DbName = 'qdb'\n"
      "  IsCursor = True\n"
      "  ReadOnly = True\n"
      "  CurFetchRows = 25\n"
      "  MaxRows = 7\n"
      "  TextImage = True\n"
      "  TrimResults = True\n"
      "  KerratDtFmt = True\n"
      "  Monitor = True\n"
      "  MsgDialogs = [mdEnhErr]\n"
      "  ShowDbMessages = [smDbErr]\n"
      "  About = 'about'\n"
      "end\n";
  TComponent form(nullptr);
  // The form component owns the object read from the resource text.
  auto* q = dynamic_cast<TCTLibQuery*>(ReadComponentFromText(resource, &form));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Name(), "q");
  EXPECT_EQ(q->Sql(), "select 1");
  EXPECT_EQ(q->DbName(), "qdb");
  EXPECT_TRUE(q->IsCursor());
  EXPECT_TRUE(q->ReadOnly());
  EXPECT_EQ(q->CurFetchRows(), 25);
  EXPECT_EQ(q->MaxRows(), 7);
  EXPECT_TRUE(q->TextImage());
  EXPECT_TRUE(q->TrimResults());
  EXPECT_TRUE(q->KerratDtFmt());
  EXPECT_TRUE(q->Monitor());
  EXPECT_EQ(q->MsgDialogs(), TMsgDialogs{mdEnhErr});
  EXPECT_EQ(q->ShowDbMessages(), TShowDbMessages{smDbErr});
  EXPECT_EQ(q->About(), "about");
  // Being named while read from the resource puts the query in the list.
  EXPECT_TRUE(QueryList().Contains(q));
}

TEST_F(QueryTest, TimeTagRunsTheClockPartsTogether) {
  const String tag = TCTLibQuery::TimeTag();
  ASSERT_FALSE(tag.empty());
  // Only digits, and between 4 and 9 of them.
  EXPECT_TRUE(std::all_of(tag.begin(), tag.end(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_LE(tag.size(), 9u);
  EXPECT_GE(tag.size(), 4u);
}

// Every run names its cursor afresh: the time tag of the run, then "_cur".
TEST_F(QueryTest, ACursorIsNamedByTheTimeTagOfItsRun) {
  LibraryTrace trace(*db);
  auto q = NewQuery("select 1");
  q->SetIsCursor(true);
  for (int run = 0; run < 2; ++run) {
    trace.Mark();
    // Brackets the run so the cursor's tag can be matched against every millisecond the run took.
    const auto before = std::chrono::system_clock::now();
    ASSERT_EQ(q->Execute(), CS_SUCCEED);
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(Rows(*q), (Rowset{{"1"}}));
    // The tags of every millisecond the run took.
    std::set<String> tags;
    // Starts at the millisecond containing `before` and stops at `after`, building each tag from
    // local time the way the run would. Example: a run spanning 12:00:00.998 to 12:00:01.001 gives
    // four tags.
    for (auto t = std::chrono::floor<std::chrono::milliseconds>(before); t <= after;
         t += std::chrono::milliseconds(1)) {
      const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
      std::tm local{};
      localtime_r(&seconds, &local);
      const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          t.time_since_epoch()).count() % 1000);
      tags.insert(TimeTagOf(local.tm_hour, local.tm_min, local.tm_sec, ms));
    }
    const std::vector<std::string> cursors = CallLines(trace.Since(), "ct_cursor");
    ASSERT_FALSE(cursors.empty());
    std::smatch match;
    // Captures the digits before "_cur" in the declare call, which must use the SQL and the
    // for-update option.
    const std::regex declared(", " + std::to_string(CS_CURSOR_DECLARE) + ", \"([0-9]+)_cur\", \"select 1\", " +
                              std::to_string(CS_FOR_UPDATE) + "\\): CS_SUCCEED");
    ASSERT_TRUE(std::regex_search(cursors[0], match, declared)) << cursors[0];
    EXPECT_EQ(tags.count(match[1].str()), 1u) << match[1].str();
    // A short pause, so the second run falls in a later millisecond and gets another tag.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}

TEST_F(QueryTest, ActiveFalseDropsTheCommandAndTrueConnects) {
  MonitorStandIn monitor;
  TComponent owner(nullptr);
  auto q = NewQuery("select 1", &owner);
  q->SetMonitor(true);
  // Active true connects and leaves a command in place for the next step to drop.
  q->SetActive(true);
  EXPECT_TRUE(q->Active());
  monitor.Clear();
  q->SetActive(false);
  EXPECT_FALSE(q->Active());
  // Setting Active to false drops the command and writes exactly one trace line.
  EXPECT_EQ(monitor.Lines(), (std::vector<String>{"Open-Client: ct_cmd_drop"}));
  q->SetActive(false);  // no command left to drop
  EXPECT_EQ(monitor.Lines().size(), 1u);
}

TEST_F(QueryTest, FreeingAQueryInTheMiddleOfItsRowsLeavesTheConnectionUsable) {
  auto q = NewQuery("select 1 union all select 2 union all select 3");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  // Freed after one of three rows; the next query must still run.
  q.reset();
  auto next = NewQuery("select 9");
  next->Execute();
  EXPECT_EQ(Rows(*next), (Rowset{{"9"}}));
}

// ---------------------------------------------------------------------------
// Cancelling by dialect

struct TCancelCase {
  const char* Rdbms;
  bool EmulateASE;
  // Whether the next query on the same connection succeeds after the freeing.
  bool Cancels;
  // The cancel the query asks for, or 0 for none.
  CS_INT Cancel;
};

class CancelTest : public QueryTest, public ::testing::WithParamInterface<TCancelCase> {};

// A query freed in the middle of its rows cancels them by the dialect's
// rule; one that does not cancel leaves the connection busy with them.
// "SQLAnywhere" reads the results to their end before it cancels the
// current one.
TEST_P(CancelTest, AQueryFreedAmidItsRowsCancelsByTheDialect) {
  // The dialect and EmulateASE are set on the connection before the query exists.
  db->SetRdbms(GetParam().Rdbms);
  db->SetEmulateASE(GetParam().EmulateASE);
  LibraryTrace trace(*db);
  auto q = NewQuery("select 1 union all select 2 union all select 3");
  ASSERT_EQ(q->Execute(), CS_SUCCEED);
  ASSERT_TRUE(q->FetchNext());
  trace.Mark();
  q.reset();
  const std::string freeing = trace.Since();
  // ct_cancel(NULL, <command>, <type>): the type, as a number.
  std::vector<std::string> cancels;
  // Takes the text between the last ", " and "): " as the cancel type; for "ct_cancel(NULL, cmd,
  // T): CS_SUCCEED" that is "T". A line without a comma is kept whole.
  for (const std::string& line : CallLines(freeing, "ct_cancel")) {
    const std::size_t end = line.find("): ");
    const std::size_t start = line.rfind(", ", end);
    cancels.push_back(start == std::string::npos ? line : line.substr(start + 2, end - start - 2));
  }
  if (GetParam().Cancel) {
    EXPECT_EQ(cancels, (std::vector<std::string>{std::to_string(GetParam().Cancel)})) << freeing;
  } else {
    EXPECT_TRUE(cancels.empty()) << freeing;
  }
  // For a cancel of the current result, the end of results must appear in the trace before the
  // cancel call.
  if (GetParam().Cancel == CS_CANCEL_CURRENT) {
    const std::size_t drained = freeing.find("): CS_END_RESULTS");
    EXPECT_NE(drained, std::string::npos) << freeing;
    EXPECT_LT(drained, freeing.find("ct_cancel(")) << "the results are read to their end first";
  }

  TMessageBoxRecorder boxes;
  auto next = NewQuery("select 9");
  // With the display flags lowered, a failure ends as an exception, which the try below catches.
  next->SetShowDbMessages(TShowDbMessages{});
  int result = -1;
  try {
    result = next->Execute();
  } catch (const Exception&) {
  }
  if (GetParam().Cancels) {
    EXPECT_EQ(result, CS_SUCCEED);
    EXPECT_EQ(Rows(*next), (Rowset{{"9"}}));
  } else {
    EXPECT_NE(result, CS_SUCCEED);
  }
}

// SQLAnywhere cancels only the current result, whether emulating or not. "Other" cancels
// everything only with EmulateASE; without it nothing is cancelled and the next query fails.
INSTANTIATE_TEST_SUITE_P(Dialects, CancelTest,
                         ::testing::Values(TCancelCase{"Sybase SQL Server", false, true, CS_CANCEL_ALL},
                                           TCancelCase{"SQLAnywhere", false, true, CS_CANCEL_CURRENT},
                                           TCancelCase{"SQLAnywhere", true, true, CS_CANCEL_CURRENT},
                                           TCancelCase{"Other", true, true, CS_CANCEL_ALL},
                                           TCancelCase{"Other", false, false, 0}));

// ---------------------------------------------------------------------------
// A run on a worker thread

TEST_F(QueryTest, EventsOfARunOnAWorkerReachTheUserInterfaceThread) {
  TBackgroundOwner owner(nullptr);
  // Under the background owner, the raiserror shows a box instead of raising on the worker.
  auto q = NewQuery("select 1\nselect 2\nraiserror 20001 'from the worker'", &owner);
  std::vector<String> events;
  auto record = [&](const char* name) {
    // Tags each event with the thread it fired on.
    return [&events, name](TObject*) { events.push_back(String(name) + (IsMainThread() ? " ui" : " worker")); };
  };
  q->BeforeExec = record("BeforeExec");
  q->AfterExec = record("AfterExec");
  q->BeforeCommand = record("BeforeCommand");
  q->OnDbError = record("OnDbError");
  TMessageBoxRecorder boxes;
  std::atomic<bool> done{false};
  std::vector<String> rows;
  std::thread worker([&] {
    q->Execute();
    while (q->FetchNext()) rows.push_back(q->GetValue(1));
    done = true;
    // Wakes the wait below, so ServeSynchronizeUntil checks done again.
    ReleaseSynchronizeWaiters();  // the last step has run; wake the wait
  });
  // Runs the worker's synchronised calls on this thread until done is set or the limit of 10000 is
  // reached.
  ServeSynchronizeUntil([&] { return done.load(); }, 10000);
  worker.join();
  EXPECT_EQ(rows, (std::vector<String>{"1", "2"}));
  // Every event fires on the user-interface thread, one BeforeCommand per select, and the error
  // arrives last.
  EXPECT_EQ(events, (std::vector<String>{"BeforeExec ui", "AfterExec ui", "BeforeCommand ui", "BeforeCommand ui",
                                         "OnDbError ui"}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Caption, "CT-Library error");
}

}  // namespace
