// TCTLibDatabase against the real client library and an embedded server:
// creation and its server list, naming and lookup, the published
// properties, the login with and without the dialog and its failures, the
// trace lines, disconnecting and destruction, and the context properties.
#include <gtest/gtest.h>

#include <algorithm>

#include "CTLibExceptions.h"
#include "CTLib_DbCheck.h"
#include "DatabaseFixture.h"
#include "FailureText.h"
#include "FormReader.h"
#include "Forms.h"
#include "Published.h"
#include "ReceiverProcess.h"
#include "ctliblogin.h"

namespace {

using dbtest::DatabaseTest;
using dbtest::kSaPassword;

// Copies a TStrings list into a vector, so gtest can compare whole lists and print them on
// failure.
std::vector<String> Items(const TStrings& list) {
  std::vector<String> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

// ---------------------------------------------------------------------------
// Creation, naming, lookup

TEST_F(DatabaseTest, StartsWithTheDefaultsAndTheDefaultContext) {
  // The fixture points SYBASE at the test's directory, so the default interfaces path is that
  // directory plus "\\INI\\SQL.INI". The first connection also makes the "default" context, with
  // no owner, and TimeOut, CTLibVersion and CharSet are read through from it.
  TCTLibDatabase db(nullptr);
  EXPECT_EQ(db.ServerName(), "");
  EXPECT_EQ(db.UserName(), "");
  EXPECT_EQ(db.Password(), "");
  EXPECT_EQ(db.AppName(), "");
  EXPECT_EQ(db.HostName(), "");
  EXPECT_EQ(db.DBName(), "master");
  EXPECT_EQ(db.ContextName(), "default");
  EXPECT_EQ(db.Rdbms(), "Sybase SQL Server");
  EXPECT_TRUE(db.LoginPrompt() && db.ServerPrompt() && db.ServerShow() && db.RdbmsPrompt() &&
              db.RdbmsShow() && db.ConnectError());
  EXPECT_TRUE(db.ConProps().Empty());
  EXPECT_EQ(db.PacketSize(), 512);
  EXPECT_FALSE(db.ForceClose());
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(db.Monitor());
  EXPECT_FALSE(db.EmulateASE());
  EXPECT_EQ(db.TextSize(), 32768);
  EXPECT_EQ(db.RowCount(), 0);
  EXPECT_EQ(db.TransLevel(), tlLevel1);
  EXPECT_TRUE(db.ProcOptions().Empty());
  EXPECT_FALSE(db.Debug());
  EXPECT_EQ(db.DebugFile(), "");
  EXPECT_TRUE(db.DebugOptions().Empty());
  EXPECT_TRUE(db.MsgDialogs().Empty());
  EXPECT_EQ(db.ShowDbMessages(), (TShowDbMessages{smDbMsg, smDbErr}));
  EXPECT_EQ(db.Connection(), nullptr);
  EXPECT_EQ(db.IniFile(), Dir() + "\\INI\\SQL.INI");
  EXPECT_EQ(TCTLibDatabase::DefaultIniFile(), Dir() + "\\INI\\SQL.INI");
  EXPECT_FALSE(DatabaseList().Contains(&db)) << "an unnamed connection is not registered";

  TCTLibContext* context = FindContext("default");
  ASSERT_NE(context, nullptr) << "the first connection made the default context";
  EXPECT_EQ(context->Owner(), nullptr);
  EXPECT_EQ(context->Name(), "default");
  EXPECT_EQ(db.TimeOut(), context->TimeOut());
  EXPECT_EQ(db.CTLibVersion(), context->CTLibVersion());
  EXPECT_EQ(db.CharSet(), context->CharSet());

  // A second connection finds a context and makes none.
  const int contexts = ContextList().Count();
  TCTLibDatabase second(nullptr);
  EXPECT_EQ(ContextList().Count(), contexts);
}

// The interfaces file holds PUBS, NETSRV, pubs and ANYWHERE; "pubs" differs from "PUBS" only in
// case and is left out, so a section is listed only when no name equal to it ignoring case is
// there yet.
TEST_F(DatabaseTest, ServerListHoldsTheInterfacesSectionsOnce) {
  TCTLibDatabase db(nullptr);
  EXPECT_EQ(Items(db.ServerList()), (std::vector<String>{"PUBS", "NETSRV", "ANYWHERE"}));
}

// Without an interfaces file the list is empty, but the path is still built. A 600-character
// SYBASE is cut to its first 500 before the suffix is appended.
TEST_F(DatabaseTest, ServerListIsEmptyWithoutTheFileAndSybaseBoundsTheName) {
  ::setenv("SYBASE", (Dir() + "/nowhere").c_str(), 1);
  TCTLibDatabase db(nullptr);
  EXPECT_EQ(db.ServerList().Count(), 0);
  EXPECT_EQ(db.IniFile(), Dir() + "/nowhere\\INI\\SQL.INI");

  const String long_value(600, 's');
  ::setenv("SYBASE", long_value.c_str(), 1);
  EXPECT_EQ(TCTLibDatabase::DefaultIniFile(), String(500, 's') + "\\INI\\SQL.INI");
  ::unsetenv("SYBASE");
  EXPECT_EQ(TCTLibDatabase::DefaultIniFile(), "\\INI\\SQL.INI");
}

// Every name property keeps the first 30 characters as given: the two leading blanks stay,
// followed by 28 'x'.
TEST_F(DatabaseTest, NameCutsToThirtyCharactersUntrimmed) {
  TCTLibDatabase db(nullptr);
  const String padded = "  " + String(40, 'x');
  db.SetServerName(padded);
  db.SetUserName(padded);
  db.SetPassword(padded);
  db.SetAppName(padded);
  db.SetHostName(padded);
  db.SetDBName(padded);
  db.SetContextName(padded);
  db.SetRdbms(padded);
  const String kept = padded.substr(0, 30);
  for (const CTObjectname* value : {&db.ServerName(), &db.UserName(), &db.Password(), &db.AppName(),
                                    &db.HostName(), &db.DBName(), &db.ContextName(), &db.Rdbms()})
    EXPECT_EQ(*value, kept);
}

// A rename to a registered name raises and leaves the component's name and registration as they
// were; the unnamed third stays out of the registry. The check compares exactly, so "DB" beside
// "db", and a component's own current name, both pass.
TEST_F(DatabaseTest, ADuplicateNameIsRefusedAndChangesNothing) {
  TCTLibDatabase* first = NewDb("db");
  TCTLibDatabase* second = NewDb("db2");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { second->SetName("db"); }),
            "A CTLibDatabase component named db already exist");
  EXPECT_EQ(second->Name(), "db2");
  EXPECT_EQ(FindDatabase("db"), first);
  EXPECT_EQ(FindDatabase("db2"), second);

  // Another owner does not matter: the registry is global.
  TComponent otherForm(nullptr);
  auto* third = new TCTLibDatabase(&otherForm);
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { third->SetName("db"); }),
            "A CTLibDatabase component named db already exist");
  EXPECT_EQ(third->Name(), "");
  EXPECT_FALSE(DatabaseList().Contains(third));

  // Its own name again, or one that differs in case, is no duplicate.
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { first->SetName("db"); }), "(no failure)");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { third->SetName("DB"); }), "(no failure)");
  EXPECT_EQ(FindDatabase("DB"), third);
}

// The lookup compares exactly, without trimming. A rename changes the entry in place and a delete
// removes it. The searched name is cut to 30 characters first, so 30 'a' plus "bcd" finds the
// component named with the 30 'a'.
TEST_F(DatabaseTest, FindDatabaseComparesExactlyInRegistryOrder) {
  TCTLibDatabase* first = NewDb("DB");
  TCTLibDatabase* second = NewDb("db2");
  EXPECT_EQ(FindDatabase("DB"), first);
  EXPECT_EQ(FindDatabase("db"), nullptr);  // case counts
  EXPECT_EQ(FindDatabase(" DB"), nullptr);
  EXPECT_EQ(FindDatabase("db2"), second);

  // A rename keeps the single entry and the lookup follows the new name.
  const int count = DatabaseList().Count();
  first->SetName("Main");
  EXPECT_EQ(DatabaseList().Count(), count);
  EXPECT_EQ(FindDatabase("Main"), first);
  EXPECT_EQ(FindDatabase("DB"), nullptr);

  delete second;
  EXPECT_EQ(FindDatabase("db2"), nullptr);
  EXPECT_EQ(DatabaseList().Count(), count - 1);

  const String name30(30, 'a');
  TCTLibDatabase* cut = NewDb(name30);
  EXPECT_EQ(FindDatabase(name30 + "bcd"), cut);
}

// Empty and all-blank names raise "DBName not specified"; any other name is looked up untrimmed,
// so " DB" fails beside "DB", and the message repeats the name as given, leading blank included.
TEST_F(DatabaseTest, CheckDbNameNamesWhatIsMissing) {
  NewDb("DB");
  EXPECT_EQ(FailureOf<EDatabaseError>([] { CheckDbName(""); }), "DBName not specified");
  EXPECT_EQ(FailureOf<EDatabaseError>([] { CheckDbName("   "); }), "DBName not specified");
  EXPECT_EQ(FailureOf<EDatabaseError>([] { CheckDbName("db2"); }),
            "Could not find CTLibDatabase component named db2");
  EXPECT_EQ(FailureOf<EDatabaseError>([] { CheckDbName(" DB"); }),
            "Could not find CTLibDatabase component named  DB");
  EXPECT_EQ(FailureOf<EDatabaseError>([] { CheckDbName("DB"); }), "(no failure)");
}

// ---------------------------------------------------------------------------
// Published properties

class TDbTestForm : public TComponent {
 public:
  using TComponent::TComponent;
  // The method the form resource binds to BeforeConnect by name; each sender is recorded, so the
  // test can see the streamed event reach this form.
  void dbBeforeConnect(TObject* Sender) { Senders.push_back(Sender); }
  std::vector<TObject*> Senders;
};

// Registers the form class and its method under their streamed names during static initialisation,
// before any test reads a resource naming them; the bool exists only to run the lambda.
[[maybe_unused]] const bool kFormRegistered = [] {
  RegisterClass<TDbTestForm, TComponent>("TDbTestForm")
      .Method("dbBeforeConnect", &TDbTestForm::dbBeforeConnect);
  return true;
}();

// TimeOut appears twice around ContextName: 33 goes to the "default" context, while 44, read after
// ContextName 'nosuch', finds no context and is dropped.
TEST_F(DatabaseTest, AFormResourceSetsThePublishedProperties) {
  const char* resource = R"(object f_db: TDbTestForm
  object db: TCTLibDatabase
    ServerName = 'PUBS'
    UserName = 'joe'
    AppName = 'Quorrin'
    HostName = 'desk7'
    DBName = 'pubs2'
    Rdbms = 'SQLAnywhere'
    LoginPrompt = False
    ServerPrompt = False
    ServerShow = False
    RdbmsPrompt = False
    RdbmsShow = False
    ConnectError = False
    ConProps = [cpConnect_Only, cpLogin_Status]
    PacketSize = 1024
    ForceClose = True
    ServerList.Strings = ('STORED1' 'STORED2')
    Monitor = True
    EmulateASE = True
    TextSize = 65536
    RowCount = 5
    TransLevel = tlLevel3
    ProcOptions = [poNoCount, poQuotedIdent]
    Debug = True
    DebugFile = 'ct.log'
    DebugOptions = [doMem, doProtocol]
    MsgDialogs = [mdEnhErr]
    ShowDbMessages = [smDbErr]
    BeforeConnect = dbBeforeConnect
    About = 'about'
    TimeOut = 33
    ContextName = 'nosuch'
    TimeOut = 44
  end
end
)";
  // Read with no owner, so the unique_ptr owns the outer form, which owns db; FindComponent finds
  // db by its streamed name.
  std::unique_ptr<TComponent> form(ReadComponentFromText(resource, nullptr, "db.dfm"));
  auto* db = dynamic_cast<TCTLibDatabase*>(form->FindComponent("db"));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(FindDatabase("db"), db);
  EXPECT_EQ(db->ServerName(), "PUBS");
  EXPECT_EQ(db->UserName(), "joe");
  EXPECT_EQ(db->AppName(), "Quorrin");
  EXPECT_EQ(db->HostName(), "desk7");
  EXPECT_EQ(db->DBName(), "pubs2");
  EXPECT_EQ(db->Rdbms(), "SQLAnywhere");
  EXPECT_FALSE(db->LoginPrompt() || db->ServerPrompt() || db->ServerShow() || db->RdbmsPrompt() ||
               db->RdbmsShow() || db->ConnectError());
  EXPECT_EQ(db->ConProps(), (TConProps{cpConnect_Only, cpLogin_Status}));
  EXPECT_EQ(db->PacketSize(), 1024);
  EXPECT_TRUE(db->ForceClose());
  EXPECT_TRUE(db->Monitor());
  EXPECT_TRUE(db->EmulateASE());
  EXPECT_EQ(db->TextSize(), 65536);
  EXPECT_EQ(db->RowCount(), 5);
  EXPECT_EQ(db->TransLevel(), tlLevel3);
  EXPECT_EQ(db->ProcOptions(), (TProcOptions{poNoCount, poQuotedIdent}));
  EXPECT_TRUE(db->Debug());
  EXPECT_EQ(db->DebugFile(), "ct.log");
  EXPECT_EQ(db->DebugOptions(), (TDebugOptions{doMem, doProtocol}));
  EXPECT_EQ(db->MsgDialogs(), (TMsgDialogs{mdEnhErr}));
  EXPECT_EQ(db->ShowDbMessages(), (TShowDbMessages{smDbErr}));
  EXPECT_EQ(db->About(), "about");
  // A context property reaches the context named when it is read; after a
  // name that no context bears, nothing.
  EXPECT_EQ(FindContext("default")->TimeOut(), 33);
  EXPECT_EQ(db->ContextName(), "nosuch");
  // The default context has no owner, so it is not freed with this form; its TimeOut is put back
  // to 60.
  FindContext("default")->SetTimeOut(60);
  EXPECT_FALSE(db->Connected()) << "streamed values are only stored";
  // Loaded put the names read at creation in place of the stored list.
  EXPECT_EQ(Items(db->ServerList()), (std::vector<String>{"PUBS", "NETSRV", "ANYWHERE"}));

  ASSERT_TRUE(db->BeforeConnect);
  db->BeforeConnect(db);
  auto* root = static_cast<TDbTestForm*>(form.get());
  EXPECT_EQ(root->Senders, (std::vector<TObject*>{db}));

  // Connected is not stored, so reading a form never logs in; Password can be set through the
  // property system, yet IsStoredValue reports it as not written.
  const TPropInfo* connected = GetPropInfo(*db, "Connected");
  ASSERT_NE(connected, nullptr);
  EXPECT_FALSE(connected->Stored);
  // A form may set a password, but it is never written into one.
  SetPropValue(*db, "Password", String("secret"));
  EXPECT_EQ(db->Password(), "secret");
  const TPropInfo* password = GetPropInfo(*db, "Password");
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(password->IsStoredValue(*db));
}

// SetServerList copies the items: "C", added to the source afterwards, does not appear. Loaded
// then replaces the list with the interfaces sections, as after streaming.
TEST_F(DatabaseTest, ServerListSetterCopiesTheList) {
  TCTLibDatabase db(nullptr);
  TStringList names;
  names.Add("A");
  names.Add("B");
  db.SetServerList(names);
  names.Add("C");
  EXPECT_EQ(Items(db.ServerList()), (std::vector<String>{"A", "B"}));
  db.Loaded();
  EXPECT_EQ(Items(db.ServerList()), (std::vector<String>{"PUBS", "NETSRV", "ANYWHERE"}));
}

// ---------------------------------------------------------------------------
// Logging in

TEST_F(DatabaseTest, ConnectsWithoutTheDialogAndReadsTheHostBack) {
  // NewDb sets sa on PUBS with no dialog; BeforeConnect and AfterConnect fire once each, in that
  // order, and the connection is made on the default context.
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetHostName("desk7");
  db->SetAppName("Quorrin");
  Log.Attach(*db);
  db->Connect();
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect", "AfterConnect"}));
  ASSERT_NE(db->Connection(), nullptr);
  EXPECT_TRUE(LoginOpen(db->Connection()));
  EXPECT_EQ(db->Context(), DefaultContext());
  EXPECT_TRUE(DatabaseList().Contains(db));
  EXPECT_TRUE(Dialogs.Records().empty()) << "no dialog without LoginPrompt";
  EXPECT_TRUE(Boxes.Boxes().empty());

  // The host name the connection reports replaced the one given.
  char host[1025] = {};
  CS_INT length = 0;
  ASSERT_EQ(ct_con_props(db->Connection(), CS_GET, CS_HOSTNAME, host, sizeof host, &length),
            CS_SUCCEED);
  EXPECT_EQ(db->HostName(), CTObjectname(host));

  // The login is the server's: a statement runs as sa.
  auto result = dbtest::RunBatch(db->Connection(), "select suser_name()");
  ASSERT_EQ(result.Rows.size(), 1u);
  EXPECT_EQ(result.Rows[0][0], "sa");
}

// A second SetConnected(true) and a Connect while logged in fire no events and keep the same
// handle; only the context lookup is repeated, so an unknown ContextName clears Context() while
// the login stays open.
TEST_F(DatabaseTest, ConnectWhileConnectedOnlyLooksTheContextUp) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  Log.Attach(*db);
  db->SetConnected(true);
  CS_CONNECTION* handle = db->Connection();
  db->SetConnected(true);
  db->Connect();
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect", "AfterConnect"}));
  EXPECT_EQ(db->Connection(), handle);

  // The lookup happens at every call: an unknown context name leaves no handle.
  db->SetContextName("nosuch");
  db->Connect();
  EXPECT_EQ(db->Context(), nullptr);
  EXPECT_TRUE(db->Connected());
}

TEST_F(DatabaseTest, AnEmptyDatabaseNameBecomesMasterAndAnEmptyContextDefault) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetDBName("");
  db->Connect();
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(db->DBName(), "master");
  db->DisConnect();
  db->SetContextName("");
  // The lookup came first: an empty name finds no context and the
  // allocation fails, after which the name is still empty.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "ct_con_alloc Failed");
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->ContextName(), "");

  // A context that bears the empty name is found, and after the allocation
  // the connection's empty name becomes "default".
  TCTLibContext* context = FindContext("default");
  ASSERT_NE(context, nullptr);
  // The context carries the empty name only for this one login and gets "default" back right
  // after, as the lookups of other connections rely on it.
  context->SetContextName("");
  db->Connect();
  context->SetContextName("default");
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(db->Context(), context->Handle());
  EXPECT_EQ(db->ContextName(), "default");
}

// With no context of that name the allocation fails before any login: BeforeConnect has fired,
// AfterConnect never does, and no handle is kept.
TEST_F(DatabaseTest, AnUnknownContextFailsTheAllocation) {
  TCTLibDatabase* db = NewDb();
  db->SetContextName("nosuch");
  Log.Attach(*db);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "ct_con_alloc Failed");
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Connection(), nullptr);
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect"}));
}

// One refused login per case: a wrong password, an unknown user, a server the interfaces file does
// not list, and the NETSRV section, which is not the embedded server.
struct RefusedLoginCase {
  const char* Name;
  const char* Server;
  const char* User;
  const char* Password;
};

class RefusedLogin : public DatabaseTest, public ::testing::WithParamInterface<RefusedLoginCase> {};

// Both ConnectError settings run in one test, on connections named "on" and "off", since a name
// can be registered only once. Only with ConnectError does a refused login raise; either way the
// connection is dropped and no message reaches a box or the error texts.
TEST_P(RefusedLogin, RaisesOnlyWithConnectErrorAndShowsNothing) {
  const RefusedLoginCase& c = GetParam();
  for (bool connectError : {true, false}) {
    SCOPED_TRACE(connectError ? "ConnectError on" : "ConnectError off");
    TCTLibDatabase* db = NewDb(connectError ? "on" : "off");
    db->SetServerName(c.Server);
    db->SetUserName(c.User);
    db->SetPassword(c.Password);
    db->SetConnectError(connectError);
    Log.Events.clear();
    Log.Attach(*db);
    const String failure = FailureOf<ECTLibException>([&] { db->Connect(); });
    EXPECT_EQ(failure, connectError ? "Could not login to Server" : "(no failure)");
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Connection(), nullptr) << "the connection of a failed login is dropped";
    EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect"}));
    EXPECT_TRUE(Boxes.Boxes().empty()) << "a failed login reads none of its messages";
    EXPECT_TRUE(db->ErrorText().empty());
    EXPECT_TRUE(db->MessageText().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logins, RefusedLogin,
    ::testing::Values(RefusedLoginCase{"WrongPassword", "PUBS", "sa", "not-the-password"},
                      RefusedLoginCase{"UnknownUser", "PUBS", "nobody", "x"},
                      RefusedLoginCase{"UnknownServer", "NOSUCH", "sa", kSaPassword},
                      RefusedLoginCase{"NetworkServer", "NETSRV", "sa", kSaPassword}),
    [](const auto& info) { return String(info.param.Name); });

// The refused attempt leaves no connection behind, so the same component logs in once the password
// is right.
TEST_F(DatabaseTest, ASecondLoginAfterARefusedOneWorks) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetPassword("wrong");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "Could not login to Server");
  db->SetPassword(kSaPassword);
  db->Connect();
  EXPECT_TRUE(db->Connected());
}

// Each failing step of a login, made to fail through the library's test
// switch, raises its own text; the login never happens. The host-name read
// after the login is the one step whose failure raises nothing: the login
// stays and HostName keeps the name given.
struct FailedStepCase {
  const char* Routine;
  int Call;  // which call of the routine fails
  const char* Failure;
  bool LoggedIn = false;
};

class FailedLoginStep : public DatabaseTest, public ::testing::WithParamInterface<FailedStepCase> {};

// With every accepted property set, ct_con_props is called 14 times in a fixed order, so the nth
// call names one step: 9 is the packet size, 10 and 11 user and password, 12 and 13 app and host
// name, 14 the host name read back after the login. Only that last failure lets the login stand.
TEST_P(FailedLoginStep, RaisesTheStepsText) {
  const FailedStepCase& c = GetParam();
  TCTLibDatabase* db = NewDb();
  // Every property that the library accepts, so that each one is set.
  db->SetConProps({cpConnect_Only, cpAsync_Notifs, cpBulk_Login, cpDiag_Timeout, cpExtra_Inf,
                   cpHidden_Keys, cpLogin_Status, cpSec_Encryption, cpSec_Negotiate});
  db->SetHostName("desk7");
  ASSERT_EQ(oc_fail_call(c.Routine, c.Call), 1);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), c.Failure);
  EXPECT_EQ(db->Connected(), c.LoggedIn);
  // A handle stays only when the login stood, so each failing step before it drops the connection
  // it allocated.
  EXPECT_EQ(db->Connection() != nullptr, c.LoggedIn);
  EXPECT_EQ(db->HostName(), "desk7");
  EXPECT_EQ(db->Password(), kSaPassword) << "only the login copies are wiped";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedLoginStep,
    ::testing::Values(FailedStepCase{"ct_con_alloc", 1, "ct_con_alloc Failed"},
                      FailedStepCase{"ct_con_props", 1, "ct_con_props CS_ASYNC_NOTIFS Failed"},
                      FailedStepCase{"ct_con_props", 2, "ct_con_props CS_BULK_LOGIN Failed"},
                      FailedStepCase{"ct_con_props", 3, "ct_con_props CS_DIAG_TIMEOUT Failed"},
                      FailedStepCase{"ct_con_props", 4, "ct_con_props CS_EXTRA_INF Failed"},
                      FailedStepCase{"ct_con_props", 5, "ct_con_props CS_HIDDEN_KEYS Failed"},
                      FailedStepCase{"ct_con_props", 6, "ct_con_props CS_LOGIN_STATUS Failed"},
                      FailedStepCase{"ct_con_props", 7, "ct_con_props CS_SEC_ENCRYPTION Failed"},
                      FailedStepCase{"ct_con_props", 8, "ct_con_props CS_SEC_NEGOTIATE Failed"},
                      FailedStepCase{"ct_con_props", 9, "ct_con_props CS_PACKETSIZE Failed"},
                      FailedStepCase{"ct_con_props", 10, "ct_con_props CS_USERNAME Failed"},
                      FailedStepCase{"ct_con_props", 11, "ct_con_props CS_PASSWORD Failed"},
                      FailedStepCase{"ct_con_props", 12, "ct_con_props cs_appname Failed"},
                      FailedStepCase{"ct_con_props", 13, "ct_con_props hostname Failed"},
                      FailedStepCase{"ct_con_props", 14, NoFailure, true}),
    [](const auto& info) { return String(info.param.Routine) + "_" + IntToStr(info.param.Call); });

// The trace starts after the settings, so it holds only the login's calls, with the connection
// handle stripped from each. A CS_GET line is compared by prefix only, since the value read
// follows it; the password appears masked.
TEST_F(DatabaseTest, ConnectionPropertiesAreSetInTheirOrder) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only, cpAsync_Notifs, cpBulk_Login, cpDiag_Timeout, cpExtra_Inf,
                   cpHidden_Keys, cpLogin_Status, cpSec_Encryption, cpSec_Negotiate});
  db->SetPacketSize(2048);
  db->SetAppName("Quorrin");
  db->SetHostName("desk7");
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  ASSERT_TRUE(db->Connected());
  const std::vector<String> calls = trace.Calls("ct_con_props");
  const std::vector<String> expected = {
      "CS_SET, CS_ASYNC_NOTIFS, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_BULK_LOGIN, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_DIAG_TIMEOUT, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_EXTRA_INF, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_HIDDEN_KEYS, CS_TRUE, CS_UNUSED",
      "CS_GET, CS_LOGIN_STATUS",  // the value read is not shown
      "CS_SET, CS_SEC_ENCRYPTION, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_SEC_NEGOTIATE, CS_TRUE, CS_UNUSED",
      "CS_SET, CS_PACKETSIZE, 2048, CS_UNUSED",
      "CS_SET, CS_USERNAME, \"sa\", CS_NULLTERM",
      "CS_SET, CS_PASSWORD, \"********\", CS_NULLTERM",
      "CS_SET, CS_APPNAME, \"Quorrin\", CS_NULLTERM",
      "CS_SET, CS_HOSTNAME, \"desk7\", CS_NULLTERM",
      "CS_GET, CS_HOSTNAME",
  };
  // On a count mismatch the whole trace is printed, which shows the missing or extra step.
  ASSERT_EQ(calls.size(), expected.size()) << trace.Text();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (expected[i].rfind("CS_GET", 0) == 0)
      EXPECT_EQ(calls[i].substr(0, expected[i].size()), expected[i]) << i;
    else
      EXPECT_EQ(calls[i], expected[i]) << i;
  }
  EXPECT_EQ(trace.Text().find(kSaPassword), std::string::npos) << "no password in the trace";
}

// A packet size of 0 makes no CS_PACKETSIZE call, so the encryption setting is followed directly
// by the user name; 23 is the length of "CS_GET, CS_LOGIN_STATUS".
TEST_F(DatabaseTest, LoginStatusWithEncryptionStillSetsEncryption) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only, cpLogin_Status, cpSec_Encryption});
  db->SetPacketSize(0);  // no packet size is set
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  const std::vector<String> calls = trace.Calls("ct_con_props");
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].substr(0, 23), "CS_GET, CS_LOGIN_STATUS");
  EXPECT_EQ(calls[1], "CS_SET, CS_SEC_ENCRYPTION, CS_TRUE, CS_UNUSED");
  EXPECT_EQ(calls[2], "CS_SET, CS_USERNAME, \"sa\", CS_NULLTERM");
}

// ---------------------------------------------------------------------------
// The login dialog

TEST_F(DatabaseTest, TheDialogIsFilledAndItsAnswerLogsIn) {
  // The dialog opens with the component's server, user and Rdbms filled in and the three
  // server-list names offered; the answer edits the controls as a user would and picks Rdbms item
  // 0, and on OK those edits become the component's values, "Sybase SQL Server" for item 0.
  TCTLibDatabase* db = NewDb();
  db->SetLoginPrompt(true);
  db->SetConProps({cpConnect_Only});
  db->SetServerName("NETSRV");
  db->SetUserName("joe");
  db->SetPassword("");
  db->SetRdbms("SQLAnywhere");
  Dialogs.SetAnswer([](TDialogRequest& request) {
    auto* dlg = dynamic_cast<TCTPasswordDlg*>(request.Form);
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return int(mrCancel);
    EXPECT_EQ(dlg->Caption(), "Login to NETSRV");
    EXPECT_EQ(dlg->username->Text(), "joe");
    EXPECT_EQ(dlg->server->Text(), "NETSRV");
    EXPECT_EQ(dlg->rdbms->Text(), "SQLAnywhere");
    EXPECT_EQ(Items(dlg->server->Items()).size(), 3u) << "the server list is offered";
    dlg->server->WSTextEdited("PUBS");
    dlg->username->WSTextEdited("sa");
    dlg->Password->WSTextEdited(kSaPassword);
    dlg->rdbms->SetItemIndex(0);
    return int(mrOk);
  });
  Log.Attach(*db);
  db->Connect();
  ASSERT_TRUE(db->Connected());
  EXPECT_EQ(Dialogs.Records().size(), 1u);
  EXPECT_EQ(db->ServerName(), "PUBS");
  EXPECT_EQ(db->UserName(), "sa");
  EXPECT_EQ(db->Password(), kSaPassword);
  EXPECT_EQ(db->Rdbms(), "Sybase SQL Server");
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect", "AfterConnect"}));
}

// Cancel raises nothing and reads nothing back: the typed user name is not stored, no ct_connect
// reaches the library, and the connection already allocated is dropped once.
TEST_F(DatabaseTest, CancelInTheDialogEndsQuietly) {
  TCTLibDatabase* db = NewDb();
  db->SetLoginPrompt(true);
  db->SetConProps({cpConnect_Only});
  Dialogs.SetAnswer([](TDialogRequest& request) {
    auto* dlg = dynamic_cast<TCTPasswordDlg*>(request.Form);
    if (dlg) dlg->username->WSTextEdited("typed but cancelled");
    return int(mrCancel);
  });
  Log.Attach(*db);
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db->Connect(); }), "(no failure)");
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeConnect"}));
  EXPECT_EQ(db->UserName(), "sa") << "nothing is read back";
  EXPECT_TRUE(trace.Calls("ct_connect").empty()) << "nothing is sent to the server";
  EXPECT_EQ(trace.Calls("ct_con_drop").size(), 1u) << "the unused connection is dropped";
  EXPECT_EQ(db->Connection(), nullptr);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// With the server flags off the server box is hidden and disabled, and likewise the Rdbms box for
// its flags; the password field is prefilled from the component. On OK the hidden server name
// still logs in, and "neither dialect" comes back as "Sybase SQL Server".
TEST_F(DatabaseTest, TheDialogFollowsThePromptSettings) {
  TCTLibDatabase* db = NewDb();
  db->SetLoginPrompt(true);
  db->SetServerPrompt(false);
  db->SetServerShow(false);
  db->SetRdbmsPrompt(false);
  db->SetRdbmsShow(false);
  db->SetRdbms("neither dialect");
  db->SetConProps({cpConnect_Only});
  Dialogs.SetAnswer([](TDialogRequest& request) {
    auto* dlg = dynamic_cast<TCTPasswordDlg*>(request.Form);
    if (!dlg) return int(mrCancel);
    EXPECT_FALSE(dlg->server->Enabled());
    EXPECT_FALSE(dlg->server->Visible());
    EXPECT_FALSE(dlg->rdbms->Visible());
    EXPECT_FALSE(dlg->rdbms->Enabled());
    EXPECT_EQ(dlg->Password->Text(), kSaPassword);
    return int(mrOk);
  });
  db->Connect();
  EXPECT_TRUE(db->Connected()) << "the hidden server name is sent unchanged";
  EXPECT_EQ(db->Rdbms(), "Sybase SQL Server");
}

// ---------------------------------------------------------------------------
// Trace lines

TEST_F(DatabaseTest, MonitorLinesOfALoginAndALogout) {
  // Each line arrives as WM_COPYDATA whose data is the line with its terminating zero; a login
  // sends two lines and a logout one, three in all.
  ScopedWindowsDir windows;
  ReceiverProcess monitor("Tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetMonitor(true);
  db->Connect();
  db->DisConnect();
  const std::vector<String> expected = {
      "SQL Connect: UserName = sa, ServerName = PUBS, DbName = master",
      "Connected",
      "SQL DisConnect: UserName = sa, ServerName = PUBS, DbName = master",
  };
  for (const String& line : expected) {
    ReceivedMessage got;
    ASSERT_TRUE(monitor.NextMessage(got)) << line;
    EXPECT_EQ(got.Msg, WM_COPYDATA);
    EXPECT_EQ(got.WParam, 0u) << "the owner is no windowed control";
    EXPECT_EQ(got.Data, line + String(1, '\0'));
  }
  EXPECT_EQ(monitor.MessageCount(), 3);

  // A refused login traces its attempt only; without Monitor, or without an
  // owner, nothing is sent.
  db->SetPassword("wrong");
  db->SetConnectError(false);
  db->Connect();
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.Data, expected[0] + String(1, '\0'));
  db->SetMonitor(false);
  db->Connect();
  TCTLibDatabase orphan(nullptr);
  orphan.SetMonitor(true);
  orphan.MonitorTrace("no owner");
  // Four: the three above plus the refused login's attempt line; the Connect without Monitor and
  // the ownerless trace add nothing.
  EXPECT_EQ(monitor.MessageCount(), 4);
}

// A shown TForm owner gives its window handle as wParam.
TEST_F(DatabaseTest, MonitorLinesCarryTheOwningFormsWindow) {
  ScopedWindowsDir windows;
  ReceiverProcess monitor("tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  TForm form(nullptr);
  form.Show();
  ASSERT_NE(form.Handle(), nullptr);
  auto* db = new TCTLibDatabase(&form);
  db->SetMonitor(true);
  db->MonitorTrace("Connected");
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.WParam, reinterpret_cast<WPARAM>(form.Handle()));
  EXPECT_EQ(got.Data, String("Connected") + String(1, '\0'));
  form.Hide();
}

// A form whose create handler traces through a connection it owns, before
// the form is ever shown.
class TTracingForm : public TForm {
 public:
  // The trace runs inside the constructor, before the form is shown; Handle() read afterwards must
  // return the window that the trace carried, and the test finds that window made but not visible.
  explicit TTracingForm(TComponent* owner) : TForm(owner) {
    SetCaption("Tracing form");
    Db = new TCTLibDatabase(this);
    Db->SetMonitor(true);
    Db->MonitorTrace("From the create handler");
    WindowAtTrace = Handle();
  }
  TCTLibDatabase* Db;
  HWND WindowAtTrace;
};

TEST_F(DatabaseTest, AMonitorLineOfAFormNotYetShownCarriesItsNewWindow) {
  ScopedWindowsDir windows;
  ReceiverProcess monitor("tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  TTracingForm form(nullptr);
  EXPECT_FALSE(form.Visible()) << "the window is made, not shown";
  ASSERT_NE(form.WindowAtTrace, nullptr);
  EXPECT_EQ(FindWindowA(form.WindowClassName().c_str(), "Tracing form"), form.WindowAtTrace);
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.WParam, reinterpret_cast<WPARAM>(form.WindowAtTrace));
  EXPECT_EQ(got.Data, String("From the create handler") + String(1, '\0'));
}

// The form's OnDestroy handler traces while the form is being freed; wParam is 0, so no window is
// made for a form on its way out.
TEST_F(DatabaseTest, AFormBeingFreedGetsNoWindowForAMonitorLine) {
  ScopedWindowsDir windows;
  ReceiverProcess monitor("tf_main", "Kestrune");
  ASSERT_NE(monitor.Window(), nullptr);
  auto* form = new TForm(nullptr);
  auto* db = new TCTLibDatabase(form);
  db->SetMonitor(true);
  form->OnDestroy = [db](TObject*) { db->MonitorTrace("From the destroy handler"); };
  delete form;
  ReceivedMessage got;
  ASSERT_TRUE(monitor.NextMessage(got));
  EXPECT_EQ(got.WParam, 0u);
  EXPECT_EQ(got.Data, String("From the destroy handler") + String(1, '\0'));
}

// The first connection makes the default context, so the new one's name is "context" plus the
// count of registered contexts. TimeOut set through db reaches only the named context, and the
// login uses its handle.
TEST_F(DatabaseTest, ANamedContextIsUsedByItsName) {
  NewDb("first");  // the default context exists
  {
    TCTLibContext second(nullptr);
    second.SetName("second");
    ASSERT_EQ(second.ContextName(), "context" + IntToStr(ContextList().Count()));
    TCTLibDatabase* db = NewDb();
    db->SetContextName(second.ContextName());
    db->SetConProps({cpConnect_Only});
    db->SetTimeOut(17);
    EXPECT_EQ(second.TimeOut(), 17);
    EXPECT_NE(FindContext("default")->TimeOut(), 17);
    db->Connect();
    ASSERT_TRUE(db->Connected());
    EXPECT_EQ(db->Context(), second.Handle());
    FreeForm();  // the connections go before their context
  }
}

// The debug file and the trace share one path, so the check covers both outputs: the password
// property is named, the password itself never appears.
TEST_F(DatabaseTest, NoPasswordInTheDebugFile) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetDebug(true);
  db->SetDebugFile(TracePath());
  db->SetDebugOptions({doAll});
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->Connect();
  auto result = dbtest::RunBatch(db->Connection(), "select 1");
  db->DisConnect();
  const std::string text = trace.Text();
  EXPECT_NE(text.find("CS_PASSWORD"), std::string::npos) << text;
  EXPECT_EQ(text.find(kSaPassword), std::string::npos);
}

// ---------------------------------------------------------------------------
// Disconnecting and destruction

TEST_F(DatabaseTest, DisconnectClosesAndFiresItsEventsAlsoWhenNotConnected) {
  // DisConnect fires both events even with no login. After a login, SetConnected(false) cancels,
  // closes with CS_UNUSED and drops the connection once each; a second SetConnected(false), unlike
  // DisConnect, fires nothing.
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  Log.Attach(*db);
  db->DisConnect();
  EXPECT_EQ(Log.Events, (std::vector<String>{"BeforeDisConnect", "AfterDisConnect"}));

  Log.Events.clear();
  db->Connect();
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  db->SetConnected(false);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Connection(), nullptr);
  EXPECT_EQ(Log.Events,
            (std::vector<String>{"BeforeConnect", "AfterConnect", "BeforeDisConnect", "AfterDisConnect"}));
  EXPECT_EQ(trace.Calls("ct_cancel").size(), 1u);
  EXPECT_EQ(trace.Calls("ct_close"), (std::vector<String>{"CS_UNUSED"}));
  EXPECT_EQ(trace.Calls("ct_con_drop").size(), 1u);

  // Connected := False while disconnected does nothing.
  Log.Events.clear();
  db->SetConnected(false);
  EXPECT_TRUE(Log.Events.empty());

  // ForceClose closes with CS_FORCE_CLOSE; a new login works after a logout.
  db->SetForceClose(true);
  db->Connect();
  // Cleared after the new login, so the only close counted is the forced one.
  trace.Clear();
  db->DisConnect();
  EXPECT_EQ(trace.Calls("ct_close"), (std::vector<String>{"CS_FORCE_CLOSE"}));
}

// Freeing the owning form destroys the connection, which runs the disconnect events, closes and
// drops the login, and takes the name out of the registry.
TEST_F(DatabaseTest, DestroyingAConnectedConnectionDisconnectsIt) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  Log.Attach(*db);
  db->Connect();
  ASSERT_TRUE(db->Connected());
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  FreeForm();
  EXPECT_EQ(Log.Events,
            (std::vector<String>{"BeforeConnect", "AfterConnect", "BeforeDisConnect", "AfterDisConnect"}));
  EXPECT_EQ(FindDatabase("db"), nullptr);
  EXPECT_EQ(trace.Calls("ct_close").size(), 1u);
  EXPECT_EQ(trace.Calls("ct_con_drop").size(), 1u);
}

// The exception from BeforeDisConnect ends only the events: destruction goes on, the login is
// closed and dropped, and nothing leaves the destructor.
TEST_F(DatabaseTest, AHandlerThatRaisesDuringDestructionEndsOnlyTheEvents) {
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->Connect();
  CS_CONNECTION* handle = db->Connection();
  db->BeforeDisConnect = [](TObject*) { throw Exception("handler failed"); };
  dbtest::LibraryTrace trace(DefaultContext(), TracePath());
  EXPECT_NO_THROW(FreeForm());
  EXPECT_EQ(FindDatabase("db"), nullptr);
  EXPECT_EQ(trace.Calls("ct_close").size(), 1u) << "the login is closed all the same";
  EXPECT_EQ(trace.Calls("ct_con_drop").size(), 1u);
  EXPECT_FALSE(LoginOpen(handle));
}

// ---------------------------------------------------------------------------
// Packet size and the context properties

TEST_F(DatabaseTest, PacketSizeIsReadFromTheConnectionWhileConnected) {
  // Before the login the getter returns the stored 1024; while connected it returns the size the
  // connection reports, whatever SetPacketSize stores meanwhile; at logout the reported size
  // replaces the stored one.
  TCTLibDatabase* db = NewDb();
  db->SetConProps({cpConnect_Only});
  db->SetPacketSize(1024);
  EXPECT_EQ(db->PacketSize(), 1024);
  db->Connect();
  CS_INT size = 0;
  ASSERT_EQ(ct_con_props(db->Connection(), CS_GET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr),
            CS_SUCCEED);
  EXPECT_EQ(db->PacketSize(), size);
  db->SetPacketSize(4096);  // stored; the connection's value wins while connected
  EXPECT_EQ(db->PacketSize(), size);
  db->DisConnect();
  EXPECT_EQ(db->PacketSize(), size) << "the value read was stored";
}

// Each context setter on db goes to the context named by ContextName, and each getter reads from
// it; a refused value raises before reaching it. The test puts back every value it changed on the
// default context.
TEST_F(DatabaseTest, ContextPropertiesPassThroughToTheNamedContext) {
  TCTLibDatabase db(nullptr);
  TCTLibContext* context = FindContext("default");
  ASSERT_NE(context, nullptr);
  const int timeout = context->TimeOut();
  db.SetTimeOut(45);
  EXPECT_EQ(context->TimeOut(), 45);
  EXPECT_EQ(db.TimeOut(), 45);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db.SetTimeOut(0); }), "Invalid TimeOut value");
  EXPECT_EQ(context->TimeOut(), 45) << "a refused value does not reach the context";
  context->SetTimeOut(timeout);

  const int limit = context->MaxConnect();
  db.SetMaxConnect(limit + 1);
  EXPECT_EQ(context->MaxConnect(), limit + 1);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db.SetMaxConnect(0); }), "Invalid MaxConnect value");
  context->SetMaxConnect(limit);

  const String charset = context->CharSet();
  db.SetCharSet("iso_1");
  EXPECT_EQ(db.CharSet(), "iso_1");
  EXPECT_EQ(context->CharSet(), "iso_1");
  context->SetCharSet(charset);
  db.SetLanguage("us_english");
  EXPECT_EQ(db.Language(), context->Language());
  db.SetSortOrder("binary");
  EXPECT_EQ(db.SortOrder(), "binary");
  EXPECT_FALSE(db.CTLibVersion().empty());

  // Without a context of that name the getters give nothing and the setters
  // change nothing; a refused TimeOut still raises.
  db.SetContextName("nosuch");
  EXPECT_EQ(db.TimeOut(), 0);
  EXPECT_EQ(db.MaxConnect(), 0);
  EXPECT_EQ(db.CTLibVersion(), "");
  EXPECT_EQ(db.CharSet(), "");
  EXPECT_EQ(db.Language(), "");
  EXPECT_EQ(db.SortOrder(), "");
  db.SetTimeOut(20);
  EXPECT_EQ(context->TimeOut(), timeout);
  // TimeOut 0 still raises with no context to reach, so the range check comes before the lookup.
  EXPECT_EQ(FailureOf<ECTLibException>([&] { db.SetTimeOut(0); }), "Invalid TimeOut value");
}

}  // namespace
