// The connection's internal queries against the embedded server: the "use"
// step of a login and its messages, a change of database while connected
// and not, the version query, and where the texts of their message
// reporting land.
#include <gtest/gtest.h>

#include "CTLibExceptions.h"
#include "CTLibQuery.h"
#include "DatabaseFixture.h"
#include "FailureText.h"
#include "u_ctlib_message.h"

namespace {

using dbtest::DatabaseTest;

// Returns "(no row)" when the batch does not yield exactly one row, so a failed select shows up as
// a mismatch instead of an index past the end.
String CurrentDatabase(TCTLibDatabase& db) {
  auto result = dbtest::RunBatch(db.Connection(), "select db_name()");
  return result.Rows.size() == 1 ? result.Rows[0][0] : String("(no row)");
}

// Counts only the owned components that are TCTLibQuery; any other owned component is ignored.
int OwnedQueries(const TCTLibDatabase& db) {
  int count = 0;
  for (int i = 0; i < db.ComponentCount(); ++i)
    if (dynamic_cast<TCTLibQuery*>(db.Components(i))) ++count;
  return count;
}

// What the message events saw: the event, the sender's class and whether
// the sender is owned by the connection.
struct MessageEvents {
  std::vector<String> Seen;
  void Attach(TCTLibDatabase& db) {
    // Builds one handler per event name. The handlers keep references to this object and to db, so
    // both must outlive the handlers while they can fire.
    auto add = [this, &db](const char* name) {
      return [this, &db, name](TObject* sender) {
        // A sender that is not a TComponent gives null here and is recorded as "not owned".
        auto* component = dynamic_cast<TComponent*>(sender);
        Seen.push_back(String(name) + " " + sender->ClassName() +
                       (component && component->Owner() == &db ? " owned" : " not owned"));
      };
    };
    // Each assignment replaces whatever handler was set on the event before.
    db.OnDbError = add("OnDbError");
    db.AfterDbError = add("AfterDbError");
    db.OnDbMessage = add("OnDbMessage");
    db.AfterDbMessage = add("AfterDbMessage");
  }
};

class UseTest : public DatabaseTest {
 protected:
  MessageEvents Events;
};

TEST_F(UseTest, ALoginSwitchesToTheDatabaseAndTheChangeMessageIsNotReported) {
  TCTLibDatabase* db = NewDb();
  Events.Attach(*db);
  db->SetDBName("pubs2");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
  // The query of the "use" step stays owned by the connection after a successful login.
  EXPECT_EQ(OwnedQueries(*db), 1) << "the \"use\" query is kept";
  EXPECT_TRUE(Events.Seen.empty()) << "5701 is never reported";
  EXPECT_TRUE(db->MessageText().empty());
  EXPECT_TRUE(db->ErrorText().empty());
  EXPECT_TRUE(Boxes.Boxes().empty());

  // One query per successful login, all freed with the connection.
  db->DisConnect();
  db->Connect();
  // DisConnect does not free the first login's query, so the second login brings the count to 2.
  EXPECT_EQ(OwnedQueries(*db), 2);
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
}

TEST_F(UseTest, AnEmptyDatabaseNameUsesMaster) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  EXPECT_EQ(db->DBName(), "master");
  // Exactly one ct_command is expected, the "use" statement; its trace line carries the text in
  // double quotes.
  const std::vector<String> commands = trace.Calls("ct_command");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find("\"use master\""), String::npos) << commands[0];
}

TEST_F(UseTest, DisconnectAfterTheUseStepClosesAndDropsTheLogin) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("pubs2");
  db->Connect();
  CS_CONNECTION* handle = db->Connection();
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->DisConnect();
  std::vector<String> results;
  for (const String& line : dbtest::Lines(trace.Text()))
    if (line.rfind("ct_close(", 0) == 0 || line.rfind("ct_con_drop(", 0) == 0)
      results.push_back(line.substr(0, line.find('(')) + line.substr(line.rfind("): ")));
  EXPECT_EQ(results, (std::vector<String>{"ct_close): CS_SUCCEED", "ct_con_drop): CS_SUCCEED"}));
  // Checks the handle saved before DisConnect, which the connection no longer holds.
  EXPECT_FALSE(LoginOpen(handle)) << "the handle is gone";
}

TEST_F(UseTest, TheUseStepSendsTheStatementOfTheDatabaseName) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("pubs2");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  const std::vector<String> commands = trace.Calls("ct_command");
  ASSERT_EQ(commands.size(), 1u) << trace.Text();
  EXPECT_NE(commands[0].find("\"use pubs2\""), String::npos) << commands[0];
}

TEST_F(UseTest, ConnectOnlySkipsTheUseStep) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetDBName("pubs2");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  // Without the "use" step the session stays in master, even though DBName names pubs2.
  EXPECT_EQ(CurrentDatabase(*db), "master") << "the login's own default database";
  EXPECT_EQ(OwnedQueries(*db), 0);
}

TEST_F(UseTest, ABlankDatabaseNameMakesTheQueryButSendsNothing) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("   ");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  ASSERT_TRUE(db->Connected());
  // A blank name still creates the query, but no ct_command is sent and DBName keeps the blanks.
  EXPECT_EQ(OwnedQueries(*db), 1);
  EXPECT_TRUE(trace.Calls("ct_command").empty());
  EXPECT_EQ(db->DBName(), "   ");
}

// An unknown database at the login: the "use" query reports the server's
// error by the connection's settings; the login stays, AfterConnect does
// not fire and the options after it are not sent.
struct UnknownDatabaseCase {
  const char* Name;
  // Dialogs and Show are the connection's settings for this case. Raised names the exception
  // expected from Connect, and Window says whether the message window must appear.
  TMsgDialogs Dialogs;
  TShowDbMessages Show;
  const char* Raised;  // "EDatabaseError" or "EAbort"
  bool Window;
};

class UnknownDatabaseAtLogin : public UseTest, public ::testing::WithParamInterface<UnknownDatabaseCase> {};

TEST_P(UnknownDatabaseAtLogin, LeavesTheLoginAndReportsByTheSettings) {
  const UnknownDatabaseCase& c = GetParam();
  TCTLibDatabase* db = NewDb();
  db->SetDBName("nosuch");
  db->SetMsgDialogs(c.Dialogs);
  db->SetShowDbMessages(c.Show);
  db->SetTextSize(1234);
  Log.Attach(*db);
  Events.Attach(*db);
  // Answers OK to any dialog, so a message window the connection opens does not block the test.
  Dialogs.SetAnswer([](TDialogRequest&) { return int(mrOk); });
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());

  String raised = "(nothing)";
  String message;
  try {
    db->Connect();
  } catch (const EAbort&) {
    raised = "EAbort";
  } catch (const EDatabaseError& e) {
    raised = "EDatabaseError";
    message = e.Message();
  }
  EXPECT_EQ(raised, c.Raised);
  // The login survives the failed "use" step; only BeforeConnect was logged, and the text size of
  // 1234 was never sent.
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect"}));
  EXPECT_TRUE(trace.Calls("ct_options").empty()) << "neither ProcOptions nor the text size";
  EXPECT_TRUE(DatabaseList().Contains(db));

  // The query's texts landed in the connection, its events fired with the
  // query as sender.
  EXPECT_EQ(db->ServerMsg().msgnumber, 911);
  EXPECT_NE(db->ErrorText().find("Message  : 911\r\n"), String::npos) << db->ErrorText();
  EXPECT_NE(db->ErrorText().find("Line     : 1\r\n"), String::npos) << "a query's text has its line";
  if (raised == "EDatabaseError") {
    EXPECT_EQ(message, db->ErrorText());
  }
  EXPECT_EQ(Events.Seen, (std::vector<String>{"OnDbError TCTLibQuery owned", "AfterDbError TCTLibQuery owned"}));

  bool windowShown = false;
  // The window is detected either by the form's class or by the class name recorded for the
  // dialog.
  for (const TDialogRecord& r : Dialogs.Records())
    if (dynamic_cast<Tf_ctlib_message*>(r.Form) || r.ClassName == "Tf_ctlib_message") windowShown = true;
  EXPECT_EQ(windowShown, c.Window);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(CurrentDatabase(*db), "master");
  // DBName is cleared instead of naming nosuch, and the server stays in master.
  EXPECT_EQ(db->DBName(), "") << "the refused database is not claimed";
}

// Raises: with no dialogs and messages shown, Connect raises EDatabaseError. Window: mdEnhErr
// shows the window and then raises EAbort. Silent: nothing is shown and Connect raises EAbort.
// Each case's Name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Settings, UnknownDatabaseAtLogin,
    ::testing::Values(UnknownDatabaseCase{"Raises", {}, {smDbMsg, smDbErr}, "EDatabaseError", false},
                      UnknownDatabaseCase{"Window", {mdEnhErr}, {smDbMsg, smDbErr}, "EAbort", true},
                      UnknownDatabaseCase{"Silent", {}, {}, "EAbort", false}),
    [](const auto& info) { return String(info.param.Name); });

// A "use" statement the library did not send switched nothing: the login
// step fails as a refused database does, and DBName does not claim the
// database the server never entered.
TEST_F(UseTest, AnUnsentUseStepAtLoginRaisesAndClaimsNoDatabase) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("pubs2");
  Log.Attach(*db);
  // Makes one ct_send call fail, so the "use" query is not sent; the result must be 1 for the rest
  // of the test to hold.
  ASSERT_EQ(oc_fail_call("ct_send", 1), 1);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "ct_send Failed");
  EXPECT_TRUE(db->Connected()) << "the login itself succeeded";
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect"}));
  EXPECT_EQ(CurrentDatabase(*db), "master");
  EXPECT_EQ(db->DBName(), "") << "no database is claimed";
  // Once switched for real, DBName names the database again.
  db->SetDBName("pubs2");
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
  EXPECT_EQ(db->DBName(), "pubs2");
}

TEST_F(UseTest, AnUnsentSwitchWhileConnectedRaisesAndKeepsDBName) {
  TCTLibDatabase* db = NewDb();
  db->Connect();
  ASSERT_EQ(CurrentDatabase(*db), "master");
  ASSERT_EQ(oc_fail_call("ct_send", 1), 1);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->SetDBName("pubs2"); }), "ct_send Failed");
  EXPECT_EQ(db->DBName(), "master");
  EXPECT_EQ(CurrentDatabase(*db), "master");
  // The one owned query left is the login's; the failed change's own query is already gone.
  EXPECT_EQ(OwnedQueries(*db), 1) << "the change's query is freed";
  // The copy a new login sends is unchanged too.
  db->DisConnect();
  db->Connect();
  EXPECT_EQ(CurrentDatabase(*db), "master");
}

// A database name that is not a server name never reaches the SQL: the
// switch fails as an unsent one does, at the login and while connected,
// and the statement it might have carried does not run.
class HostileDatabaseName : public UseTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UseTest::SetUp();
    // A second connection creates victim with one row in master; VictimRows reading "1" shows that
    // no text carried inside a name was run.
    TCTLibDatabase* setup = NewDb("setup");
    setup->Connect();
    dbtest::RunBatch(setup->Connection(), "create table victim (a int) insert victim values (1)");
  }
  String VictimRows(TCTLibDatabase& db) {
    auto result = dbtest::RunBatch(db.Connection(), "select count(*) from master..victim");
    return result.Rows.size() == 1 ? result.Rows[0][0] : String("(no row)");
  }
};

TEST_P(HostileDatabaseName, AtLoginSendsNothingAndRaises) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName(GetParam());
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "ct_send Failed");
  EXPECT_TRUE(db->Connected()) << "the login itself succeeded";
  // Each rejected name fails before any ct_command, with the same "ct_send Failed" message as a
  // ct_send that really failed.
  EXPECT_TRUE(trace.Calls("ct_command").empty()) << trace.Text();
  EXPECT_EQ(db->DBName(), "") << "no database is claimed";
  EXPECT_EQ(VictimRows(*db), "1");
}

TEST_P(HostileDatabaseName, WhileConnectedSendsNothingAndKeepsDBName) {
  TCTLibDatabase* db = NewDb();
  db->Connect();
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->SetDBName(GetParam()); }), "ct_send Failed");
  EXPECT_TRUE(trace.Calls("ct_command").empty()) << trace.Text();
  EXPECT_EQ(db->DBName(), "master");
  EXPECT_EQ(VictimRows(*db), "1");
}

// The names cover a second statement after a blank, a semicolon or a newline, a quote, brackets,
// double quotes, a leading digit and a comment marker.
INSTANTIATE_TEST_SUITE_P(Names, HostileDatabaseName,
                         ::testing::Values("master delete master..victim", "master;delete master..victim",
                                           "pubs2'", "[pubs2]", "\"pubs2\"", "1pubs", "pubs2--x",
                                           "master\ndelete master..victim"));

// A valid name with blanks around it switches to the name without them.
TEST_F(UseTest, BlanksAroundTheDatabaseNameAreNotSent) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName(" pubs2 ");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  const std::vector<String> commands = trace.Calls("ct_command");
  ASSERT_EQ(commands.size(), 1u) << trace.Text();
  // The sent statement carries the trimmed name, and the server really enters pubs2.
  EXPECT_NE(commands[0].find("\"use pubs2\""), String::npos) << commands[0];
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
}

// A close the library refuses is forced, so that the dropped handle leaves
// no open login behind.
TEST_F(UseTest, AFailedCloseIsForcedBeforeTheDrop) {
  TCTLibDatabase* db = NewDb();
  db->Connect();
  CS_CONNECTION* handle = db->Connection();
  ASSERT_TRUE(LoginOpen(handle));
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  // Makes one ct_close call fail, while DisConnect still clears Connected and the handle.
  ASSERT_EQ(oc_fail_call("ct_close", 1), 1);
  db->DisConnect();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Connection(), nullptr);
  EXPECT_FALSE(LoginOpen(handle)) << "the login is closed and its handle dropped";
  std::vector<String> results;
  for (const String& line : dbtest::Lines(trace.Text()))
    if (line.rfind("ct_con_drop(", 0) == 0) results.push_back(line.substr(line.rfind("): ")));
  EXPECT_EQ(results, (std::vector<String>{"): CS_SUCCEED"})) << trace.Text();
}

TEST_F(UseTest, AnUnnamedConnectionCannotRunItsUseStep) {
  TCTLibDatabase* db = NewDb("");
  // The login completes first and then Connect raises "DBName not specified"; the connection is
  // never added to DatabaseList.
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { db->Connect(); }), "DBName not specified");
  EXPECT_TRUE(db->Connected()) << "the login itself succeeded";
  EXPECT_FALSE(DatabaseList().Contains(db)) << "the registration comes after the step";
}

// ---------------------------------------------------------------------------
// DBName while connected

TEST_F(UseTest, DBNameWhileConnectedSwitchesAtOnce) {
  TCTLibDatabase* db = NewDb();
  db->Connect();
  ASSERT_EQ(CurrentDatabase(*db), "master");
  Events.Attach(*db);

  db->SetDBName("pubs2");
  EXPECT_EQ(db->DBName(), "pubs2");
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
  // The one owned query left is the login's; the change's query is freed once the switch is done.
  EXPECT_EQ(OwnedQueries(*db), 1) << "the change's query is freed";
  EXPECT_TRUE(Events.Seen.empty());

  // A refused database leaves DBName and the server where they were.
  EXPECT_THROW(db->SetDBName("nosuch"), EDatabaseError);
  EXPECT_EQ(db->DBName(), "pubs2");
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
  EXPECT_EQ(OwnedQueries(*db), 1);
  EXPECT_EQ(db->ServerMsg().msgnumber, 911);

  // Blanks are stored without a query.
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  // Blanks are stored as DBName with no ct_command, and the server stays in pubs2.
  db->SetDBName("  ");
  EXPECT_EQ(db->DBName(), "  ");
  EXPECT_TRUE(trace.Calls("ct_command").empty());
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");

  // The copy the next login sends follows: a new login uses the new name.
  db->SetDBName("pubs2");
  db->DisConnect();
  db->SetDBName("master");
  db->Connect();
  EXPECT_EQ(CurrentDatabase(*db), "master");
}

TEST_F(UseTest, DBNameWhileDisconnectedOnlyStores) {
  TCTLibDatabase* db = NewDb();
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->SetDBName("nosuch");
  EXPECT_EQ(db->DBName(), "nosuch");
  EXPECT_EQ(OwnedQueries(*db), 0);
  // While disconnected, no library call is traced, even for a database that does not exist.
  EXPECT_TRUE(trace.Text().empty());
  db->SetDBName("pubs2");
  db->Connect();
  EXPECT_EQ(CurrentDatabase(*db), "pubs2");
}

TEST_F(UseTest, WithMessagesOffAFailedChangeEndsSilently) {
  TCTLibDatabase* db = NewDb();
  db->SetShowDbMessages({});
  db->Connect();
  db->SetDBName("pubs2");
  // With no messages shown, a refused change raises EAbort instead of EDatabaseError and opens no
  // box.
  EXPECT_THROW(db->SetDBName("nosuch"), EAbort);
  EXPECT_EQ(db->DBName(), "pubs2");
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// ---------------------------------------------------------------------------
// The version query

TEST_F(UseTest, DbVersionIsTheServersVersionText) {
  TCTLibDatabase* db = NewDb();
  db->Connect();
  const auto expected = dbtest::RunBatch(db->Connection(), "select @@version");
  ASSERT_EQ(expected.Rows.size(), 1u);
  ASSERT_FALSE(expected.Rows[0][0].empty());
  EXPECT_EQ(db->DbVersion(), expected.Rows[0][0]);
  // The one owned query left is the login's "use" query; the version query itself is freed.
  EXPECT_EQ(OwnedQueries(*db), 1) << "the version query is freed";
}

TEST_F(UseTest, DbVersionLogsADisconnectedConnectionIn) {
  TCTLibDatabase* db = NewDb();
  Log.Attach(*db);
  const String version = db->DbVersion();
  EXPECT_TRUE(db->Connected());
  EXPECT_FALSE(version.empty());
  // DbVersion on a disconnected connection runs a full login, and both connect events fire.
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect", "AfterConnect"}));
}

TEST_F(UseTest, DbVersionOfAConnectionThatCannotLogInRaises) {
  TCTLibDatabase* db = NewDb();
  db->SetPassword("wrong");
  EXPECT_THROW(db->DbVersion(), ECTLibException);
  EXPECT_FALSE(db->Connected());
  // When the login fails, DbVersion raises, stays disconnected, and leaves no owned query.
  EXPECT_EQ(OwnedQueries(*db), 0) << "the query is freed in every case";
}

// ---------------------------------------------------------------------------
// Destruction with the owned queries

// Hears of the destruction of the components it watches.
class TFreeWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  int Removed = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    // Calls the base Notification first so the component's own bookkeeping still runs; only
    // opRemove is counted.
    TComponent::Notification(component, operation);
    if (operation == opRemove) ++Removed;
  }
};

TEST_F(UseTest, DestroyingAConnectedConnectionFreesItsQueries) {
  TCTLibDatabase* db = NewDb();
  db->SetDBName("pubs2");
  Log.Attach(*db);
  db->Connect();
  db->DisConnect();
  db->Connect();
  ASSERT_EQ(OwnedQueries(*db), 2) << "one per login";
  // Has no owner and lives on the stack, so it is destroyed with the test and not with the
  // connection.
  TFreeWatcher watcher(nullptr);
  // Asks each owned query to notify the watcher when it is destroyed.
  for (int i = 0; i < db->ComponentCount(); ++i) db->Components(i)->FreeNotification(&watcher);
  Log.Events.clear();
  FreeForm();
  EXPECT_EQ(watcher.Removed, 2) << "both owned queries are freed";
  // Destroying a connected connection first runs its disconnect events, and the connection can
  // then no longer be found by its name.
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeDisConnect", "AfterDisConnect"}));
  EXPECT_EQ(FindDatabase("db"), nullptr);
}

}  // namespace
