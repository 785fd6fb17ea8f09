// The connection's server options and debug settings, observed at the
// client library through its call trace and by reading the options back,
// and where the embedded server acts on them, by their effect on it: the
// sequences after a login for both dialects, the setters while connected
// and not, and the debug flags.
#include <gtest/gtest.h>

#include "CTLibExceptions.h"
#include "DatabaseFixture.h"

namespace {

using dbtest::DatabaseTest;

// The ct_options call of a switch or a number as the trace shows it.
String Set(const char* option, const String& value) {
  // Joins the parts into one trace line; for example Set("CS_OPT_TEXTSIZE", "1000") gives
  // "ct_options: CS_SET, CS_OPT_TEXTSIZE, 1000, CS_UNUSED".
  return String("ct_options: CS_SET, ") + option + ", " + value + ", CS_UNUSED";
}

// The switches of ProcOptions in the order they are sent, with the value
// of each for the members present in `on`; the other dialect gets only
// CS_OPT_ANSINULL and CS_OPT_QUOTED_IDENT.
std::vector<String> ProcOptionCalls(TProcOptions on, bool sybase) {
  // Always marks the two switches that both dialects receive; the rest are sent only when sybase
  // is true.
  struct Row {
    TProcOption Member;
    const char* Option;
    bool Always;
  };
  // The row order is the order of the expected calls, so moving a row changes every sequence built
  // from this table; poRestrees has no row and so never appears.
  const Row rows[] = {
      {poAnsiNull, "CS_OPT_ANSINULL", true},       {poAnsiPerm, "CS_OPT_ANSIPERM", false},
      {poArithIgnore, "CS_OPT_ARITHIGNORE", false}, {poFormatOnly, "CS_OPT_FORMATONLY", false},
      {poArithAbort, "CS_OPT_ARITHABORT", false},   {poFipsFlag, "CS_OPT_FIPSFLAG", false},
      {poChainXActs, "CS_OPT_CHAINXACTS", false},   {poForcePlan, "CS_OPT_FORCEPLAN", false},
      {poNoCount, "CS_OPT_NOCOUNT", false},         {poParseOnly, "CS_OPT_PARSEONLY", false},
      {poStatsIo, "CS_OPT_STATS_IO", false},        {poStatsTime, "CS_OPT_STATS_TIME", false},
      {poTruncIgnore, "CS_OPT_TRUNCIGNORE", false}, {poNoExec, "CS_OPT_NOEXEC", false},
      {poShowPlan, "CS_OPT_SHOWPLAN", false},       {poQuotedIdent, "CS_OPT_QUOTED_IDENT", true},
      {poStrRTrunc, "CS_OPT_STR_RTRUNC", false},
  };
  std::vector<String> calls;
  // With sybase false and on = {poNoCount}, the result is only ANSINULL CS_FALSE and QUOTED_IDENT
  // CS_FALSE, because NOCOUNT is not an Always row.
  for (const Row& r : rows)
    if (r.Always || sybase) calls.push_back(Set(r.Option, on.Contains(r.Member) ? "CS_TRUE" : "CS_FALSE"));
  return calls;
}

// Takes a by value, so the caller's vector is left unchanged, and returns the elements of a
// followed by those of b.
std::vector<String> Concat(std::vector<String> a, const std::vector<String>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The rows of a temporary table of three rows, made at the first call.
dbtest::BatchResult Rows(CS_CONNECTION* connection) {
  // The first select fails only while #three does not exist on this connection, so later calls
  // reuse the table. A row limit still applies to the select that is returned.
  if (dbtest::RunBatch(connection, "select n from #three").Failed) {
    dbtest::RunBatch(connection, "create table #three (n int)");
    dbtest::RunBatch(connection, "insert #three values (1) insert #three values (2) insert #three values (3)");
  }
  return dbtest::RunBatch(connection, "select n from #three");
}

CS_INT ReadOption(CS_CONNECTION* connection, CS_INT option) {
  // Starts at -1 so that a read that fills nothing matches none of the CS_TRUE, CS_FALSE, 0 or
  // level values the tests expect.
  CS_INT value = -1;
  // EXPECT rather than ASSERT: a failed get is recorded, and the value is still returned to the
  // caller's own check.
  EXPECT_EQ(ct_options(connection, CS_GET, option, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  return value;
}

class OptionsTest : public DatabaseTest {
 protected:
  // Restricts the trace to these two routines, so other library calls made during a login stay out
  // of the expected sequences.
  const std::vector<String> kRoutines = {"ct_options", "ct_debug"};

  TCTLibDatabase* NewOptionsDb(const char* rdbms) {
    TCTLibDatabase* db = NewDb();
    // Connect-only skips the "use" step, so the options are the only work of the login that these
    // tests watch.
    db->SetConProps({cpConnect_Only});
    // The dialect text decides whether the Sybase-only switches, the text size and the row count
    // are sent.
    db->SetRdbms(rdbms);
    return db;
  }
};

// ---------------------------------------------------------------------------
// After a login

TEST_F(OptionsTest, SybaseLoginSendsProcOptionsThenTextSizeIsolationAndRowCount) {
  TCTLibDatabase* db = NewOptionsDb("Sybase SQL Server");
  db->SetProcOptions({poAnsiNull, poNoCount, poRestrees});
  db->SetTextSize(1000);
  db->SetTransLevel(tlLevel3);
  db->SetRowCount(1);
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  EXPECT_TRUE(trace.Calls("ct_options").empty()) << "stored values are sent only at a login";

  std::size_t sentBeforeAfterConnect = 0;
  db->AfterConnect = [&](TObject*) { sentBeforeAfterConnect = trace.Calls("ct_options").size(); };
  db->Connect();
  ASSERT_TRUE(db->Connected());
  // poRestrees is stored but has no row in ProcOptionCalls, so the expected calls carry only
  // poAnsiNull and poNoCount as CS_TRUE.
  const std::vector<String> procOptions = ProcOptionCalls({poAnsiNull, poNoCount}, true);
  // Expects 17 switches followed by 3 more calls, 20 in all; tlLevel3 appears as "3".
  EXPECT_EQ(trace.Calls(kRoutines),
            Concat(procOptions, {Set("CS_OPT_TEXTSIZE", "1000"), Set("CS_OPT_ISOLATION", "3"),
                                 Set("CS_OPT_ROWCOUNT", "1")}));
  EXPECT_EQ(sentBeforeAfterConnect, procOptions.size()) << "ProcOptions come before AfterConnect";

  CS_CONNECTION* c = db->Connection();
  EXPECT_EQ(ReadOption(c, CS_OPT_NOCOUNT), CS_TRUE);
  EXPECT_EQ(ReadOption(c, CS_OPT_ANSINULL), CS_TRUE);
  EXPECT_EQ(ReadOption(c, CS_OPT_QUOTED_IDENT), CS_FALSE);
  EXPECT_EQ(ReadOption(c, CS_OPT_ISOLATION), CS_OPT_LEVEL3);

  // The server acts on the text size and the row limit.
  auto textsize = dbtest::RunBatch(c, "select @@textsize");
  ASSERT_EQ(textsize.Rows.size(), 1u);
  EXPECT_EQ(textsize.Rows[0][0], "1000");
  // Rows creates the three-row table, and RowCount 1 lets the select return only one of its rows.
  EXPECT_EQ(Rows(c).Rows.size(), 1u) << "RowCount 1 limits the rows";
}

TEST_F(OptionsTest, AnywhereLoginSendsOnlyTheSwitchesOfBothDialectsAndIsolation) {
  TCTLibDatabase* db = NewOptionsDb("SQLAnywhere");
  db->SetProcOptions({poNoCount});
  db->SetTextSize(1000);
  db->SetRowCount(1);
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  ASSERT_TRUE(db->Connected());
  // For this dialect only the two shared switches and the isolation level are sent; with no
  // SetTransLevel the isolation is "1". NoCount, the text size and the row count all stay out.
  EXPECT_EQ(trace.Calls(kRoutines),
            (std::vector<String>{Set("CS_OPT_ANSINULL", "CS_FALSE"), Set("CS_OPT_QUOTED_IDENT", "CS_FALSE"),
                                 Set("CS_OPT_ISOLATION", "1")}));
  CS_CONNECTION* c = db->Connection();
  EXPECT_EQ(ReadOption(c, CS_OPT_NOCOUNT), CS_FALSE);
  EXPECT_EQ(ReadOption(c, CS_OPT_ROWCOUNT), 0);
  auto textsize = dbtest::RunBatch(c, "select @@textsize");
  ASSERT_EQ(textsize.Rows.size(), 1u);
  EXPECT_EQ(textsize.Rows[0][0], "32768") << "no text size for this dialect at the login";
  EXPECT_EQ(Rows(c).Rows.size(), 3u);
}

// A dialect text that differs only in case is not Sybase SQL Server: the
// login sends the calls of the other dialect, even with every Sybase-only
// switch on, a row limit and a text size.
TEST_F(OptionsTest, TheDialectIsComparedExactly) {
  // Differs from the Sybase text only in case, so the short sequence is expected even though
  // NOCOUNT, STATS_IO and SHOWPLAN are set.
  TCTLibDatabase* db = NewOptionsDb("sybase sql server");
  db->SetProcOptions({poNoCount, poStatsIo, poShowPlan});
  db->SetTextSize(1000);
  db->SetRowCount(1);
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(trace.Calls(kRoutines),
            (std::vector<String>{Set("CS_OPT_ANSINULL", "CS_FALSE"), Set("CS_OPT_QUOTED_IDENT", "CS_FALSE"),
                                 Set("CS_OPT_ISOLATION", "1")}));
}

// ---------------------------------------------------------------------------
// Setters

TEST_F(OptionsTest, SettersWhileDisconnectedOnlyStore) {
  TCTLibDatabase* db = NewOptionsDb("Sybase SQL Server");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->SetTextSize(10);
  db->SetRowCount(2);
  db->SetTransLevel(tlLevel3);
  db->SetProcOptions({poQuotedIdent});
  db->SetDebug(true);
  db->SetDebugFile(TracePath());
  db->SetDebugOptions({doMem});
  EXPECT_EQ(trace.Calls(kRoutines), std::vector<String>{});
  EXPECT_EQ(db->TextSize(), 10);
  EXPECT_EQ(db->RowCount(), 2);
  EXPECT_EQ(db->TransLevel(), tlLevel3);
  EXPECT_EQ(db->ProcOptions(), (TProcOptions{poQuotedIdent}));
  EXPECT_EQ(db->DebugOptions(), (TDebugOptions{doMem}));
}

TEST_F(OptionsTest, SettersWhileConnectedSendAtOnce) {
  TCTLibDatabase* db = NewOptionsDb("Sybase SQL Server");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  CS_CONNECTION* c = db->Connection();
  // The trace starts after Connect, so the login's own calls are not part of what is compared.
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());

  db->SetProcOptions({poQuotedIdent, poNoCount});
  // A setter sends all 17 switches, not just the changed ones.
  EXPECT_EQ(trace.Calls(kRoutines), ProcOptionCalls({poQuotedIdent, poNoCount}, true));
  EXPECT_EQ(ReadOption(c, CS_OPT_QUOTED_IDENT), CS_TRUE);
  // With quoted identifiers on, a double-quoted name is a column, not a text.
  EXPECT_TRUE(dbtest::RunBatch(c, "select \"no_such_column\"").Failed);
  // An empty set sends every switch as CS_FALSE, so the double-quoted text is read as a string
  // again.
  db->SetProcOptions({});
  EXPECT_FALSE(dbtest::RunBatch(c, "select \"a text\"").Failed);

  trace.Clear();
  db->SetTextSize(77);
  db->SetTransLevel(tlLevel3);
  // Each SetTransLevel call sends its own call, even when a later one overrides it: 3 and then 1
  // both appear in the trace.
  db->SetTransLevel(tlLevel1);
  db->SetRowCount(1);
  EXPECT_EQ(trace.Calls(kRoutines),
            (std::vector<String>{Set("CS_OPT_TEXTSIZE", "77"), Set("CS_OPT_ISOLATION", "3"),
                                 Set("CS_OPT_ISOLATION", "1"), Set("CS_OPT_ROWCOUNT", "1")}));
  EXPECT_EQ(dbtest::RunBatch(c, "select @@textsize").Rows.at(0).at(0), "77");
  EXPECT_EQ(Rows(c).Rows.size(), 1u);
  // A row count of 0 removes the limit, so the select returns all 3 rows again.
  db->SetRowCount(0);
  EXPECT_EQ(Rows(c).Rows.size(), 3u);
}

TEST_F(OptionsTest, OnTheOtherDialectRowCountSendsNothingAndTextSizeIsSent) {
  TCTLibDatabase* db = NewOptionsDb("SQLAnywhere");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->SetProcOptions({poNoCount});
  db->SetRowCount(5);
  db->SetTextSize(99);
  // For the other dialect, ProcOptions sends only the two shared switches and RowCount sends
  // nothing. TextSize is sent while connected, although it is not sent at a login.
  EXPECT_EQ(trace.Calls(kRoutines),
            (std::vector<String>{Set("CS_OPT_ANSINULL", "CS_FALSE"), Set("CS_OPT_QUOTED_IDENT", "CS_FALSE"),
                                 Set("CS_OPT_TEXTSIZE", "99")}));
  EXPECT_EQ(db->RowCount(), 5) << "stored all the same";
}

// ---------------------------------------------------------------------------
// Debug settings

std::vector<String> DebugCalls(const String& file, TDebugOptions on) {
  struct Row {
    TDebugOption Member;
    const char* Flag;
  };
  // These 7 rows give the order of the flag calls; a member with no row, such as doProtocol, adds
  // no call.
  const Row rows[] = {{doAll, "CS_DBG_ALL"},       {doApi_States, "CS_DBG_API_STATES"},
                      {doError, "CS_DBG_ERROR"},   {doMem, "CS_DBG_MEM"},
                      {doNetwork, "CS_DBG_NETWORK"}, {doDiag, "CS_DBG_DIAG"},
                      {doProtocol_States, "CS_DBG_PROTOCOL_STATES"}};
  // Each expected run begins with the file call, the name in quotes, and then sets or clears every
  // flag. For {doMem}: the file, 3 clears, a set of CS_DBG_MEM, then 3 more clears.
  std::vector<String> calls = {"ct_debug: CS_SET_DBG_FILE, CS_UNUSED, \"" + file + "\""};
  for (const Row& r : rows)
    calls.push_back(String("ct_debug: ") + (on.Contains(r.Member) ? "CS_SET_FLAG, " : "CS_CLEAR_FLAG, ") +
                    r.Flag + ", NULL");
  return calls;
}

TEST_F(OptionsTest, DebugOptionsNeedDebugAFileAndALogin) {
  TCTLibDatabase* db = NewOptionsDb("Sybase SQL Server");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());

  // With Debug off, and then with no file named, setting debug options makes no library call even
  // while connected.
  db->SetDebugOptions({doMem});  // Debug off
  db->SetDebug(true);
  db->SetDebugOptions({doMem});  // no file named
  EXPECT_EQ(trace.Calls(kRoutines), std::vector<String>{});

  db->SetDebugFile(TracePath());
  db->SetDebugOptions({doMem, doProtocol});
  // doProtocol has no row in DebugCalls, so the expected sequence is the one for {doMem} alone.
  EXPECT_EQ(trace.Calls(kRoutines), DebugCalls(TracePath(), {doMem}));
  // An empty set clears every flag.
  trace.Clear();
  db->SetDebugOptions({});
  // An empty set still sends the file call followed by all seven clears.
  EXPECT_EQ(trace.Calls(kRoutines), DebugCalls(TracePath(), {}));
}

TEST_F(OptionsTest, ALoginAppliesDebugOptionsBetweenIsolationAndRowCount) {
  TCTLibDatabase* db = NewOptionsDb("Sybase SQL Server");
  db->SetDebug(true);
  db->SetDebugFile(TracePath());
  db->SetDebugOptions({doAll, doDiag});
  db->SetRowCount(3);
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  ASSERT_TRUE(db->Connected());
  // With no ProcOptions, every one of the 17 switches is sent as CS_FALSE.
  std::vector<String> expected = ProcOptionCalls({}, true);
  // No SetTextSize was called, so the value 32768 is what the login sends.
  expected.push_back(Set("CS_OPT_TEXTSIZE", "32768"));
  expected.push_back(Set("CS_OPT_ISOLATION", "1"));
  // The debug calls come after the isolation call and before the row count.
  expected = Concat(expected, DebugCalls(TracePath(), {doAll, doDiag}));
  expected.push_back(Set("CS_OPT_ROWCOUNT", "3"));
  EXPECT_EQ(trace.Calls(kRoutines), expected);
}

}  // namespace
