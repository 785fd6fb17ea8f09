// TCTLibDatabase: creation with its server list, naming, the login and its
// steps, the database switch, the server options and debug settings, the
// version query, the context properties and the disconnect, and the
// connection's rows in the tables of message targets and query owners.
//
// Every Client-Library call that a login step depends on raises
// ECTLibException with the call's text when it fails, and so does a
// database switch whose statement was not sent or whose name is not a
// server name (CTLibSqlText.h); the results of options,
// debug settings, cancels and drops are not tested. A close that fails is
// forced, so that no login stays open behind a dropped handle. The
// Client-Library connection of a Connect that ends without a login is
// dropped at once, so no handle outlives the attempt. The password's copies
// are wiped as soon as the library holds it.
#include "CTLibDatabase.h"

#include <cstring>

#include "CTLibContext.h"
#include "CTLibErrorHandling.h"
#include "CTLibExceptions.h"
#include "CTLibMonitor.h"
#include "CTLibQuery.h"
#include "CTLibSqlText.h"
#include "Forms.h"
#include "IniFiles.h"
#include "Published.h"
#include "ctliblogin.h"

const std::array<const char*, RdbmsCount> RdbmsNames = {"Sybase SQL Server", "SQLAnywhere"};

namespace {

// The connection properties of ConProps, in the order they are set; the
// failure texts are those of the component set's built-in texts.
struct TConPropStep {
  TConProp Member;
  CS_INT Property;
  const char* Failure;
};
constexpr TConPropStep kConPropSteps[] = {
    {cpAsync_Notifs, CS_ASYNC_NOTIFS, "ct_con_props CS_ASYNC_NOTIFS Failed"},
    {cpBulk_Login, CS_BULK_LOGIN, "ct_con_props CS_BULK_LOGIN Failed"},
    {cpDiag_Timeout, CS_DIAG_TIMEOUT, "ct_con_props CS_DIAG_TIMEOUT Failed"},
    {cpExtra_Inf, CS_EXTRA_INF, "ct_con_props CS_EXTRA_INF Failed"},
    {cpHidden_Keys, CS_HIDDEN_KEYS, "ct_con_props CS_HIDDEN_KEYS Failed"},
    {cpLogin_Status, CS_LOGIN_STATUS, "ct_con_props CS_LOGIN_STATUS Failed"},
    {cpSec_Encryption, CS_SEC_ENCRYPTION, "ct_con_props CS_SEC_ENCRYPTION Failed"},
    {cpSec_Negotiate, CS_SEC_NEGOTIATE, "ct_con_props CS_SEC_NEGOTIATE Failed"},
};

// The server switches of ProcOptions in the order they are sent, and
// whether the other dialect gets them too. poRestrees sends nothing.
struct TProcOptionStep {
  TProcOption Member;
  CS_INT Option;
  bool EveryDialect;
};
constexpr TProcOptionStep kProcOptionSteps[] = {
    {poAnsiNull, CS_OPT_ANSINULL, true},        {poAnsiPerm, CS_OPT_ANSIPERM, false},
    {poArithIgnore, CS_OPT_ARITHIGNORE, false}, {poFormatOnly, CS_OPT_FORMATONLY, false},
    {poArithAbort, CS_OPT_ARITHABORT, false},   {poFipsFlag, CS_OPT_FIPSFLAG, false},
    {poChainXActs, CS_OPT_CHAINXACTS, false},   {poForcePlan, CS_OPT_FORCEPLAN, false},
    {poNoCount, CS_OPT_NOCOUNT, false},         {poParseOnly, CS_OPT_PARSEONLY, false},
    {poStatsIo, CS_OPT_STATS_IO, false},        {poStatsTime, CS_OPT_STATS_TIME, false},
    {poTruncIgnore, CS_OPT_TRUNCIGNORE, false}, {poNoExec, CS_OPT_NOEXEC, false},
    {poShowPlan, CS_OPT_SHOWPLAN, false},       {poQuotedIdent, CS_OPT_QUOTED_IDENT, true},
    {poStrRTrunc, CS_OPT_STR_RTRUNC, false},
};

// The debug flags of DebugOptions in the order they are sent. doProtocol
// sends nothing.
struct TDebugStep {
  TDebugOption Member;
  CS_INT Flag;
};
constexpr TDebugStep kDebugSteps[] = {
    {doAll, CS_DBG_ALL},       {doApi_States, CS_DBG_API_STATES},
    {doError, CS_DBG_ERROR},   {doMem, CS_DBG_MEM},
    {doNetwork, CS_DBG_NETWORK}, {doDiag, CS_DBG_DIAG},
    {doProtocol_States, CS_DBG_PROTOCOL_STATES},
};

std::vector<String> ListLines(const TStrings& list) {
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

void AssignLines(TStrings& list, const std::vector<String>& lines) {
  list.BeginUpdate();
  list.Clear();
  for (const String& line : lines) list.Add(line);
  list.EndUpdate();
}

[[maybe_unused]] const bool kRegistered = [] {
  RegisterEnumIdents<TConProp>({{"cpConnect_Only", cpConnect_Only},
                                {"cpAsync_Notifs", cpAsync_Notifs},
                                {"cpBulk_Login", cpBulk_Login},
                                {"cpDiag_Timeout", cpDiag_Timeout},
                                {"cpExtra_Inf", cpExtra_Inf},
                                {"cpHidden_Keys", cpHidden_Keys},
                                {"cpLogin_Status", cpLogin_Status},
                                {"cpSec_Encryption", cpSec_Encryption},
                                {"cpSec_Negotiate", cpSec_Negotiate}});
  RegisterEnumIdents<TTransLevel>({{"tlLevel1", tlLevel1}, {"tlLevel3", tlLevel3}});
  RegisterEnumIdents<TProcOption>(
      {{"poAnsiNull", poAnsiNull},       {"poAnsiPerm", poAnsiPerm},
       {"poArithAbort", poArithAbort},   {"poArithIgnore", poArithIgnore},
       {"poChainXActs", poChainXActs},   {"poFipsFlag", poFipsFlag},
       {"poForcePlan", poForcePlan},     {"poFormatOnly", poFormatOnly},
       {"poNoCount", poNoCount},         {"poNoExec", poNoExec},
       {"poParseOnly", poParseOnly},     {"poQuotedIdent", poQuotedIdent},
       {"poRestrees", poRestrees},       {"poShowPlan", poShowPlan},
       {"poStatsIo", poStatsIo},         {"poStatsTime", poStatsTime},
       {"poStrRTrunc", poStrRTrunc},     {"poTruncIgnore", poTruncIgnore}});
  RegisterEnumIdents<TDebugOption>({{"doAll", doAll},
                                    {"doApi_States", doApi_States},
                                    {"doDiag", doDiag},
                                    {"doError", doError},
                                    {"doMem", doMem},
                                    {"doNetwork", doNetwork},
                                    {"doProtocol", doProtocol},
                                    {"doProtocol_States", doProtocol_States}});

  using D = TCTLibDatabase;
  RegisterClass<D, TComponent>("TCTLibDatabase")
      .Prop("ServerName", &D::ServerName, &D::SetServerName)
      .Prop("UserName", &D::UserName, &D::SetUserName)
      // A form may set the password, but it is never written into one.
      .Prop("Password", &D::Password, &D::SetPassword)
      .NotStored()
      .Prop("AppName", &D::AppName, &D::SetAppName)
      .Prop("HostName", &D::HostName, &D::SetHostName)
      .Prop("DBName", &D::DBName, &D::SetDBName)
      .Prop("ContextName", &D::ContextName, &D::SetContextName)
      .Prop("Rdbms", &D::Rdbms, &D::SetRdbms)
      .Prop("LoginPrompt", &D::LoginPrompt, &D::SetLoginPrompt)
      .Default(true)
      .Prop("ServerPrompt", &D::ServerPrompt, &D::SetServerPrompt)
      .Default(true)
      .Prop("ServerShow", &D::ServerShow, &D::SetServerShow)
      .Default(true)
      .Prop("RdbmsPrompt", &D::RdbmsPrompt, &D::SetRdbmsPrompt)
      .Default(true)
      .Prop("RdbmsShow", &D::RdbmsShow, &D::SetRdbmsShow)
      .Default(true)
      .Prop("ConnectError", &D::ConnectError, &D::SetConnectError)
      .Default(true)
      .Prop("ConProps", &D::ConProps, &D::SetConProps)
      .Prop("PacketSize", [](const D& db) { return const_cast<D&>(db).GetPacketSize(); },
            &D::SetPacketSize)
      .Prop("ForceClose", &D::ForceClose, &D::SetForceClose)
      .Prop("Connected", &D::Connected, &D::SetConnected)
      .NotStored()
      .Prop("ServerList.Strings", [](const D& db) { return ListLines(db.ServerList()); },
            [](D& db, const std::vector<String>& lines) {
              TStringList list;
              AssignLines(list, lines);
              db.SetServerList(list);
            })
      .Prop("IniFile", &D::IniFile, &D::SetIniFile)
      .Prop("Monitor", &D::Monitor, &D::SetMonitor)
      .Default(false)
      .Prop("EmulateASE", &D::EmulateASE, &D::SetEmulateASE)
      .Prop("BeforeConnect", &D::BeforeConnect)
      .Prop("AfterConnect", &D::AfterConnect)
      .Prop("BeforeDisConnect", &D::BeforeDisConnect)
      .Prop("AfterDisConnect", &D::AfterDisConnect)
      .Prop("OnDbError", &D::OnDbError)
      .Prop("AfterDbError", &D::AfterDbError)
      .Prop("OnDbMessage", &D::OnDbMessage)
      .Prop("AfterDbMessage", &D::AfterDbMessage)
      .Prop("MsgDialogs", &D::MsgDialogs, &D::SetMsgDialogs)
      .Prop("ShowDbMessages", &D::ShowDbMessages, &D::SetShowDbMessages)
      .Prop("About", &D::About, &D::SetAbout)
      // The options, then the properties passed through to the context that
      // bears ContextName when they are set.
      .Prop("TextSize", &D::TextSize, &D::SetTextSize)
      .Prop("RowCount", &D::RowCount, &D::SetRowCount)
      .Prop("TransLevel", &D::TransLevel, &D::SetTransLevel)
      .Prop("ProcOptions", &D::ProcOptions, &D::SetProcOptions)
      .Prop("Debug", &D::Debug, &D::SetDebug)
      .Prop("DebugFile", &D::DebugFile, &D::SetDebugFile)
      .Prop("DebugOptions", &D::DebugOptions, &D::SetDebugOptions)
      .Prop("TimeOut", &D::TimeOut, &D::SetTimeOut)
      .Prop("MaxConnect", &D::MaxConnect, &D::SetMaxConnect)
      .Prop("SortOrder", &D::SortOrder, &D::SetSortOrder)
      .Prop("Language", &D::Language, &D::SetLanguage)
      .Prop("CharSet", &D::CharSet, &D::SetCharSet);
  // The connection reports nothing itself, but keeps what its internal
  // queries report: its row as a sender (without line numbers) and as the
  // owner those queries copy into.
  RegisterDbMessageTarget(typeid(D), DbMessageTargetOf<D>(false));
  RegisterQueryOwner(typeid(D), QueryOwnerTargetOf<D>(true));
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TCTLibDatabase::TCTLibDatabase(TComponent* AOwner)
    : TComponent(AOwner),
      FServerList(std::make_unique<TStringList>()),
      FServerNames(std::make_unique<TStringList>()) {
  FDBName = "master";
  FContextName = "default";
  FRdbms = RdbmsNames[0];
  FIniFile = DefaultIniFile();
  DatabaseList();  // made on first use
  if (ContextList().Count() == 0) {
    // The default context has no owner and lives to the end of the program.
    auto* context = new TCTLibContext(nullptr);
    context->SetName("default");
  }
  LoadServerList();
  FServerList->Assign(*FServerNames);
}

TCTLibDatabase::~TCTLibDatabase() {
  DatabaseList().Leave(this);
  if (FConnected) {
    // Nothing may leave a destructor: an event handler's exception ends the
    // disconnect's events, not the program, and the login is closed all the
    // same so that no login outlives its component.
    try {
      DisConnect();
    } catch (...) {
    }
    if (FConnected) CloseConnection();
  }
  // The queries the connection owns are freed by the component destructor.
}

void TCTLibDatabase::Loaded() {
  TComponent::Loaded();
  FServerList->Assign(*FServerNames);
}

void TCTLibDatabase::SetName(const String& NewName) {
  const bool taken = DatabaseList().FindFirst([&](const TComponent& db) {
    return &db != this && db.Name() == NewName;
  }) != nullptr;
  if (taken) DatabaseError("A CTLibDatabase component named " + NewName + " already exist");
  TComponent::SetName(NewName);
  DatabaseList().Enter(this);
}

String TCTLibDatabase::DefaultIniFile() {
  return GetEnvironmentVariable("SYBASE").substr(0, 500) + "\\INI\\SQL.INI";
}

void TCTLibDatabase::LoadServerList() {
  FIniFile = DefaultIniFile();
  FServerNames->Clear();
  TStringList sections;
  TIniFile(FIniFile).ReadSections(&sections);
  for (int i = 0; i < sections.Count(); ++i)
    if (FServerNames->IndexOf(sections[i]) < 0) FServerNames->Add(sections[i]);
}

void TCTLibDatabase::MonitorTrace(const String& Text) {
  MonitorTraceLine(FMonitor, Owner(), [this] { return FormWindowOf(Owner()); }, Text);
}

bool TCTLibDatabase::IsSybase() const { return FRdbms == RdbmsNames[0]; }

// ---------------------------------------------------------------------------
// Connecting

String TCTLibDatabase::ConnectTraceDetail() const {
  return "UserName = " + FUserName + ", ServerName = " + FServerName + ", DbName = " + FDBName;
}

bool TCTLibDatabase::RunLoginDialog() {
  TCTLoginPrompt prompt;
  prompt.ServerPrompt = FServerPrompt;
  prompt.ServerShow = FServerShow;
  prompt.RdbmsPrompt = FRdbmsPrompt;
  prompt.RdbmsShow = FRdbmsShow;
  TCTLoginValues values{FServerName, FUserName, FPassword, FRdbms};
  if (!ExecuteLoginDialog(prompt, *FServerList, values)) return false;
  FUserName = values.UserName;
  FPassword = values.Password;
  FServerName = values.ServerName;
  FRdbms = values.Rdbms;
  return true;
}

void TCTLibDatabase::ApplyConProps() {
  for (const TConPropStep& step : kConPropSteps) {
    if (!FConProps.Contains(step.Member)) continue;
    CS_RETCODE result;
    if (step.Member == cpLogin_Status) {
      result = ct_con_props(FConnection, CS_GET, CS_LOGIN_STATUS, &FLoginStatus, CS_UNUSED, nullptr);
    } else {
      CS_INT on = CS_TRUE;
      result = ct_con_props(FConnection, CS_SET, step.Property, &on, CS_UNUSED, nullptr);
    }
    if (result != CS_SUCCEED) throw ECTLibException(step.Failure);
  }
  if (FPacketSize > 0) {
    CS_INT size = FPacketSize;
    if (ct_con_props(FConnection, CS_SET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr) != CS_SUCCEED)
      throw ECTLibException("ct_con_props CS_PACKETSIZE Failed");
  }
  SetLoginText(CS_USERNAME, FUserCopy, "ct_con_props CS_USERNAME Failed");
  SetLoginText(CS_PASSWORD, FPasswordCopy, "ct_con_props CS_PASSWORD Failed");
  Wipe(FPasswordCopy);  // the library holds it now
  SetLoginText(CS_APPNAME, FAppName, "ct_con_props cs_appname Failed");
  SetLoginText(CS_HOSTNAME, FHostName, "ct_con_props hostname Failed");
}

void TCTLibDatabase::SetLoginText(CS_INT property, const String& value, const char* failure) {
  String text = value;  // the library reads a zero-terminated, writable copy
  const CS_RETCODE result = ct_con_props(FConnection, CS_SET, property, text.data(), CS_NULLTERM, nullptr);
  // The copy may hold the password: nothing of it stays in freed memory.
  Wipe(text);
  if (result != CS_SUCCEED) throw ECTLibException(failure);
}

void TCTLibDatabase::Wipe(String& text) {
  // Through a volatile pointer, so that the stores are not dropped as dead.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  text.clear();
}

void TCTLibDatabase::Connect() {
  FContext = FindContextHandle(FContextName);
  if (FConnected) return;
  if (BeforeConnect) BeforeConnect(this);

  if (ct_con_alloc(FContext, &FConnection) != CS_SUCCEED) {
    FConnection = nullptr;
    throw ECTLibException("ct_con_alloc Failed");
  }
  // A Connect that ends without a login drops the connection it allocated.
  bool loggedIn = false;
  struct DropUnlessLoggedIn {
    TCTLibDatabase& Db;
    bool& LoggedIn;
    ~DropUnlessLoggedIn() {
      if (LoggedIn || !Db.FConnection) return;
      ct_con_drop(Db.FConnection);
      Db.FConnection = nullptr;
    }
  } dropGuard{*this, loggedIn};

  ct_diag(FConnection, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr);
  if (FContextName.empty()) FContextName = "default";
  if (FDBName.empty()) FDBName = "master";
  if (FLoginPrompt && !RunLoginDialog()) return;

  FServerCopy = FServerName;
  FUserCopy = FUserName;
  FPasswordCopy = FPassword;
  FDBNameCopy = FDBName;
  {
    // A property refused before the password is set leaves its login copy
    // behind otherwise.
    struct WipeOnExit {
      String& Text;
      ~WipeOnExit() { Wipe(Text); }
    } wipe{FPasswordCopy};
    ApplyConProps();
  }

  MonitorTrace("SQL Connect: " + ConnectTraceDetail());
  if (ct_connect(FConnection, FServerCopy.c_str(), CS_NULLTERM) != CS_SUCCEED) {
    if (FConnectError) throw ECTLibException("Could not login to Server");
    return;
  }
  loggedIn = true;
  MonitorTrace("Connected");
  FConnected = true;
  PostConnect(FConnection);
  if (AfterConnect) AfterConnect(this);
  if (IsSybase()) SetOption(CS_OPT_TEXTSIZE, FTextSize);
  SetTransLevel(FTransLevel);
  SetDebugOptions(FDebugOptions);
  SetRowCount(FRowCount);
}

void TCTLibDatabase::PostConnect(CS_CONNECTION* Connection) {
  char host[1025] = {};
  CS_INT length = 0;
  if (ct_con_props(Connection, CS_GET, CS_HOSTNAME, host, sizeof host, &length) == CS_SUCCEED)
    FHostName = BufferText(host, sizeof host);
  if (!FConProps.Contains(cpConnect_Only)) RunUseStep();
  DatabaseList().Enter(this);
  ApplyProcOptions();
}

void TCTLibDatabase::DisConnect() {
  if (BeforeDisConnect) BeforeDisConnect(this);
  if (FConnected) CloseConnection();
  if (AfterDisConnect) AfterDisConnect(this);
}

void TCTLibDatabase::CloseConnection() {
  CancelAll();
  FConnected = false;
  // A login that a plain close leaves open is closed by force: the library
  // refuses to drop an open connection, and the handle is forgotten below.
  if (ct_close(FConnection, FForceClose ? CS_FORCE_CLOSE : CS_UNUSED) != CS_SUCCEED && !FForceClose)
    ct_close(FConnection, CS_FORCE_CLOSE);
  ct_con_drop(FConnection);
  FConnection = nullptr;
  MonitorTrace("SQL DisConnect: " + ConnectTraceDetail());
}

void TCTLibDatabase::CancelAll() {
  if (FConnection) ct_cancel(FConnection, nullptr, CS_CANCEL_ALL);
}

void TCTLibDatabase::SetConnected(bool Value) {
  if (Value && !FConnected)
    Connect();
  else if (!Value && FConnected)
    DisConnect();
}

int TCTLibDatabase::GetPacketSize() {
  if (!FConnected) return FPacketSize;
  CS_INT size = 0;
  if (ct_con_props(FConnection, CS_GET, CS_PACKETSIZE, &size, CS_UNUSED, nullptr) == CS_SUCCEED)
    FPacketSize = size;
  return FPacketSize;
}

// ---------------------------------------------------------------------------
// The internal queries

TCTLibQuery* TCTLibDatabase::NewInternalQuery() {
  auto* query = new TCTLibQuery(this);
  query->OnDbError = OnDbError;
  query->AfterDbError = AfterDbError;
  query->OnDbMessage = OnDbMessage;
  query->AfterDbMessage = AfterDbMessage;
  query->SetMsgDialogs(FMsgDialogs);
  query->SetShowDbMessages(FShowDbMessages);
  return query;
}

void TCTLibDatabase::RunUseStep() {
  // Kept until the connection is destroyed: one per successful connect.
  TCTLibQuery* query = NewInternalQuery();
  if (Trim(FDBNameCopy).empty()) return;
  try {
    RunUse(*query, FDBNameCopy);
  } catch (...) {
    // The login stays in a database that is not the one asked for, and
    // which one the server chose is not known here: DBName claims none.
    FDBName = CTObjectname();
    FDBNameCopy = String();
    throw;
  }
}

void TCTLibDatabase::RunUse(TCTLibQuery& query, const String& database) {
  // The name goes into the statement only when it is a server name: any
  // other text could carry a statement of its own. A refused name fails as
  // an unsent switch does, and nothing is sent.
  const String name = Trim(database);
  if (!IsServerName(name)) throw ECTLibException("ct_send Failed");
  query.SetDbName(Name());
  query.SetSql("use " + name);
  // A statement that was not sent switched nothing: that is a failure, not
  // a switch that merely returned no rows.
  if (query.Execute() != CS_SUCCEED) throw ECTLibException("ct_send Failed");
  while (query.FetchNext()) {
  }
}

void TCTLibDatabase::SetDBName(const CTObjectname& value) {
  if (FConnected && !Trim(value.str()).empty()) {
    std::unique_ptr<TCTLibQuery> query(NewInternalQuery());
    RunUse(*query, value);
  }
  FDBName = value;
  FDBNameCopy = value;
}

String TCTLibDatabase::GetDbVersion() {
  std::unique_ptr<TCTLibQuery> query(NewInternalQuery());
  query->SetDbName(Name());
  query->SetSql("SELECT DbVersion=@@version");
  query->Execute();
  String version;
  while (query->FetchNext()) version = query->GetValue(1);
  return version;
}

// ---------------------------------------------------------------------------
// Server options and debugging

void TCTLibDatabase::SetOption(CS_INT option, CS_INT value) {
  ct_options(FConnection, CS_SET, option, &value, CS_UNUSED, nullptr);
}

void TCTLibDatabase::SetTextSize(int value) {
  FTextSize = value;
  if (FConnected) SetOption(CS_OPT_TEXTSIZE, value);
}

void TCTLibDatabase::SetRowCount(int value) {
  FRowCount = value;
  if (FConnected && IsSybase()) SetOption(CS_OPT_ROWCOUNT, value);
}

void TCTLibDatabase::SetTransLevel(TTransLevel value) {
  FTransLevel = value;
  if (FConnected) SetOption(CS_OPT_ISOLATION, value == tlLevel3 ? CS_OPT_LEVEL3 : CS_OPT_LEVEL1);
}

void TCTLibDatabase::SetProcOptions(TProcOptions value) {
  FProcOptions = value;
  if (FConnected) ApplyProcOptions();
}

void TCTLibDatabase::ApplyProcOptions() {
  const bool sybase = IsSybase();
  for (const TProcOptionStep& step : kProcOptionSteps)
    if (step.EveryDialect || sybase)
      SetOption(step.Option, FProcOptions.Contains(step.Member) ? CS_TRUE : CS_FALSE);
}

void TCTLibDatabase::SetDebugOptions(TDebugOptions value) {
  FDebugOptions = value;
  if (!FDebugFile.empty() && FDebug && FConnected) ApplyDebugOptions();
}

void TCTLibDatabase::ApplyDebugOptions() {
  // The library takes the name in a buffer of 1025 characters; a longer one
  // is cut to 1024.
  char file[1025] = {};
  std::memcpy(file, FDebugFile.data(), std::min(FDebugFile.size(), sizeof file - 1));
  ct_debug(FContext, FConnection, CS_SET_DBG_FILE, CS_UNUSED, file, sizeof file);
  for (const TDebugStep& step : kDebugSteps)
    ct_debug(FContext, FConnection, FDebugOptions.Contains(step.Member) ? CS_SET_FLAG : CS_CLEAR_FLAG,
             step.Flag, nullptr, CS_UNUSED);
}

// ---------------------------------------------------------------------------
// Context properties: the context is found by ContextName at every call.

int TCTLibDatabase::TimeOut() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->TimeOut() : 0;
}

void TCTLibDatabase::SetTimeOut(int value) {
  if (value < 1) throw ECTLibException("Invalid TimeOut value");
  if (TCTLibContext* context = FindContext(FContextName)) context->SetTimeOut(value);
}

int TCTLibDatabase::MaxConnect() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->MaxConnect() : 0;
}

void TCTLibDatabase::SetMaxConnect(int value) {
  if (TCTLibContext* context = FindContext(FContextName)) context->SetMaxConnect(value);
}

String TCTLibDatabase::CTLibVersion() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->CTLibVersion() : String();
}

CTObjectname TCTLibDatabase::SortOrder() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->SortOrder() : CTObjectname();
}

void TCTLibDatabase::SetSortOrder(const CTObjectname& value) {
  if (TCTLibContext* context = FindContext(FContextName)) context->SetSortOrder(value);
}

CTObjectname TCTLibDatabase::Language() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->Language() : CTObjectname();
}

void TCTLibDatabase::SetLanguage(const CTObjectname& value) {
  if (TCTLibContext* context = FindContext(FContextName)) context->SetLanguage(value);
}

String TCTLibDatabase::CharSet() const {
  TCTLibContext* context = FindContext(FContextName);
  return context ? context->CharSet() : String();
}

void TCTLibDatabase::SetCharSet(const String& value) {
  if (TCTLibContext* context = FindContext(FContextName)) context->SetCharSet(value);
}

// ---------------------------------------------------------------------------

TCTLibDatabase* FindDatabase(const CTObjectname& Name) {
  return dynamic_cast<TCTLibDatabase*>(
      DatabaseList().FindFirst([&](const TComponent& db) { return db.Name() == Name.str(); }));
}
