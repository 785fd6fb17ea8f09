// TCTLibDatabase: the connection component. It holds one Client-Library
// connection to a server, logs in (through the login dialog when LoginPrompt
// is on), switches to its database with "use", applies its server options
// and debug settings, and disconnects. Every other component names its
// connection in its DbName property, finds it at each use with FindDatabase
// and then uses its Connection and Context handles.
//
// The connection reports no server message itself: its internal queries
// (the "use" step, a change of database, the version query) report them by
// the connection's MsgDialogs and ShowDbMessages, and their texts land in
// the connection's ErrorText, MessageText and ServerMsg.
//
// Relies on TCTLibContext (the context is looked up by ContextName at every
// Connect), TCTLibQuery for the internal statements, the login dialog of
// ctliblogin.h, the monitor feed and the client library of libct.h.
#pragma once

#include <array>
#include <memory>

#include "CTlib_Components.h"
#include "Classes.h"
#include "Component.h"
#include "libct.h"

class TCTLibQuery;

// What a connection sets on its Client-Library connection before the login.
enum TConProp {
  cpConnect_Only,
  cpAsync_Notifs,
  cpBulk_Login,
  cpDiag_Timeout,
  cpExtra_Inf,
  cpHidden_Keys,
  cpLogin_Status,
  cpSec_Encryption,
  cpSec_Negotiate
};
using TConProps = Set<TConProp>;

// Transaction isolation, sent as level 1 or 3.
enum TTransLevel { tlLevel1, tlLevel3 };

// The server switches of ProcOptions.
enum TProcOption {
  poAnsiNull,
  poAnsiPerm,
  poArithAbort,
  poArithIgnore,
  poChainXActs,
  poFipsFlag,
  poForcePlan,
  poFormatOnly,
  poNoCount,
  poNoExec,
  poParseOnly,
  poQuotedIdent,
  poRestrees,
  poShowPlan,
  poStatsIo,
  poStatsTime,
  poStrRTrunc,
  poTruncIgnore
};
using TProcOptions = Set<TProcOption>;

// The two server dialects a connection knows; Rdbms is compared with them
// exactly.
inline constexpr int RdbmsCount = 2;
extern const std::array<const char*, RdbmsCount> RdbmsNames;

class TCTLibDatabase : public TComponent {
 public:
  // The defaults; the ownerless context "default" when ContextList holds no
  // context; the server list read from the interfaces file.
  explicit TCTLibDatabase(TComponent* AOwner);
  // Leaves DatabaseList and disconnects when connected (its events fire;
  // a handler that raises ends them, and the login is closed all the same);
  // the queries the connection owns are freed with it.
  ~TCTLibDatabase() override;

  // Replaces a server list streamed from a form by the one read at creation.
  void Loaded() override;
  // Refuses a name another registered connection bears ("A CTLibDatabase
  // component named X already exist", EDatabaseError) and changes nothing;
  // else names the component and enters DatabaseList.
  void SetName(const String& NewName) override;

  // ---- Login and database ------------------------------------------------
  // Name properties keep their first 30 characters, untrimmed.
  const CTObjectname& ServerName() const { return FServerName; }
  void SetServerName(const CTObjectname& value) { FServerName = value; }
  const CTObjectname& UserName() const { return FUserName; }
  void SetUserName(const CTObjectname& value) { FUserName = value; }
  const CTObjectname& Password() const { return FPassword; }
  void SetPassword(const CTObjectname& value) { FPassword = value; }
  const CTObjectname& AppName() const { return FAppName; }
  void SetAppName(const CTObjectname& value) { FAppName = value; }
  // Replaced after a login by the host name the connection reports.
  const CTObjectname& HostName() const { return FHostName; }
  void SetHostName(const CTObjectname& value) { FHostName = value; }
  // While connected, a value that is not blank is sent as "use <value>"
  // first; an exception of that step leaves DBName unchanged.
  const CTObjectname& DBName() const { return FDBName; }
  void SetDBName(const CTObjectname& value);
  const CTObjectname& ContextName() const { return FContextName; }
  void SetContextName(const CTObjectname& value) { FContextName = value; }
  const CTObjectname& Rdbms() const { return FRdbms; }
  void SetRdbms(const CTObjectname& value) { FRdbms = value; }

  // ---- The login dialog ---------------------------------------------------
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }
  bool ServerPrompt() const { return FServerPrompt; }
  void SetServerPrompt(bool value) { FServerPrompt = value; }
  bool ServerShow() const { return FServerShow; }
  void SetServerShow(bool value) { FServerShow = value; }
  bool RdbmsPrompt() const { return FRdbmsPrompt; }
  void SetRdbmsPrompt(bool value) { FRdbmsPrompt = value; }
  bool RdbmsShow() const { return FRdbmsShow; }
  void SetRdbmsShow(bool value) { FRdbmsShow = value; }

  // ---- Connecting ---------------------------------------------------------
  bool ConnectError() const { return FConnectError; }
  void SetConnectError(bool value) { FConnectError = value; }
  TConProps ConProps() const { return FConProps; }
  void SetConProps(TConProps value) { FConProps = value; }
  // While connected, the packet size the connection reports (stored when it
  // is read); else the stored value.
  int PacketSize() { return GetPacketSize(); }
  int GetPacketSize();
  void SetPacketSize(int value) { FPacketSize = value; }
  bool ForceClose() const { return FForceClose; }
  void SetForceClose(bool value) { FForceClose = value; }
  bool Connected() const { return FConnected; }
  // True while not connected connects; False while connected disconnects.
  void SetConnected(bool Value);

  // The section names of the interfaces file, read at creation.
  const TStrings& ServerList() const { return *FServerList; }
  void SetServerList(const TStrings& value) { FServerList->Assign(value); }
  // What nothing but the server-list reading uses; that reading sets it.
  const String& IniFile() const { return FIniFile; }
  void SetIniFile(const String& value) { FIniFile = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  // Read by TCTLibQuery.
  bool EmulateASE() const { return FEmulateASE; }
  void SetEmulateASE(bool value) { FEmulateASE = value; }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }

  // ---- Server options and debugging ---------------------------------------
  // Each setter stores; while connected it also sends the option (see each).
  int TextSize() const { return FTextSize; }
  void SetTextSize(int value);  // CS_OPT_TEXTSIZE, for any dialect
  int RowCount() const { return FRowCount; }
  void SetRowCount(int value);  // CS_OPT_ROWCOUNT, Sybase SQL Server only
  TTransLevel TransLevel() const { return FTransLevel; }
  void SetTransLevel(TTransLevel value);  // CS_OPT_ISOLATION, 1 or 3
  TProcOptions ProcOptions() const { return FProcOptions; }
  void SetProcOptions(TProcOptions value);  // one CS_OPT_ switch per member
  bool Debug() const { return FDebug; }
  void SetDebug(bool value) { FDebug = value; }
  const String& DebugFile() const { return FDebugFile; }
  void SetDebugFile(const String& value) { FDebugFile = value; }
  TDebugOptions DebugOptions() const { return FDebugOptions; }
  // With Debug on, a DebugFile named and the connection connected: the file,
  // then one set or clear per debug flag.
  void SetDebugOptions(TDebugOptions value);

  // The server's version text ("SELECT DbVersion=@@version" through an
  // internal query, which logs a disconnected connection in); empty when no
  // row came back.
  String DbVersion() { return GetDbVersion(); }
  String GetDbVersion();

  // ---- Passed through to the context that bears ContextName ---------------
  // The getters give 0 or the empty text when no context bears the name, and
  // the setters then change nothing.
  int TimeOut() const;
  void SetTimeOut(int value);  // "Invalid TimeOut value" below 1
  int MaxConnect() const;
  void SetMaxConnect(int value);
  String CTLibVersion() const;
  CTObjectname SortOrder() const;
  void SetSortOrder(const CTObjectname& value);
  CTObjectname Language() const;
  void SetLanguage(const CTObjectname& value);
  String CharSet() const;
  void SetCharSet(const String& value);

  // ---- Message settings, handed to the internal queries -------------------
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value) { FMsgDialogs = value; }
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value) { FShowDbMessages = value; }

  // What the message reporting of the internal queries left: the last error
  // text, a copy of that error's server message, the collected
  // informational texts. Written by the reporting, never cleared here.
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }

  // ---- State read by other components -------------------------------------
  // The handle of the last connect, owned by the connection component; null
  // once it is dropped (at DisConnect, or when a Connect ends without a
  // login).
  CS_CONNECTION* Connection() const { return FConnection; }
  // The context handle looked up at the last Connect.
  CS_CONTEXT* Context() const { return FContext; }

  // ---- Operations ----------------------------------------------------------
  // Logs in (see the steps in the unit); raises ECTLibException for a failed
  // step, and "Could not login to Server" for a refused login while
  // ConnectError is on. Cancel in the login dialog ends it quietly.
  void Connect();
  // BeforeDisConnect; when connected: CancelAll, close and drop; then
  // AfterDisConnect, also when it was not connected. Reports no failure.
  void DisConnect();
  // The steps after a successful ct_connect: the host name read back, the
  // "use" query (unless cpConnect_Only), the registration, ProcOptions.
  void PostConnect(CS_CONNECTION* Connection);
  // ct_cancel of everything pending on the connection.
  void CancelAll();
  // Reads the section names of the interfaces file into the internal list.
  void LoadServerList();
  // The value of SYBASE (at most 500 characters) followed by "\INI\SQL.INI".
  static String DefaultIniFile();
  // Sends Text to the SQL monitor when Monitor is on and the connection has
  // an owner.
  void MonitorTrace(const String& Text);

  // ---- Events, fired with the connection as sender ------------------------
  TBeforeConEvent BeforeConnect;
  TAfterConEvent AfterConnect;
  TBeforeDisConEvent BeforeDisConnect;
  TAfterDisConEvent AfterDisConnect;
  // Handed to the internal queries, which fire them with themselves as
  // sender.
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

 private:
  bool IsSybase() const;
  // An internal query owned by the connection, given its message settings
  // and events, with the connection as its DbName.
  TCTLibQuery* NewInternalQuery();
  // The "use" step of PostConnect, through a query kept until the
  // connection is destroyed.
  void RunUseStep();
  // Switches to `database` through `query`; raises when the statement was
  // not sent or the query reports a failure.
  void RunUse(TCTLibQuery& query, const String& database);
  void ApplyProcOptions();
  void ApplyDebugOptions();
  void SetOption(CS_INT option, CS_INT value);
  void ApplyConProps();
  // The closing steps of DisConnect: cancel, close, drop, trace.
  void CloseConnection();
  void SetLoginText(CS_INT property, const String& value, const char* failure);
  // Overwrites the bytes of `text` with zeros, then empties it.
  static void Wipe(String& text);
  bool RunLoginDialog();
  String ConnectTraceDetail() const;

  CTObjectname FServerName;
  CTObjectname FUserName;
  CTObjectname FPassword;
  CTObjectname FAppName;
  CTObjectname FHostName;
  CTObjectname FDBName;
  CTObjectname FContextName;
  CTObjectname FRdbms;
  bool FLoginPrompt = true;
  bool FServerPrompt = true;
  bool FServerShow = true;
  bool FRdbmsPrompt = true;
  bool FRdbmsShow = true;
  bool FConnectError = true;
  TConProps FConProps;
  int FPacketSize = 512;
  bool FForceClose = false;
  bool FConnected = false;
  std::unique_ptr<TStringList> FServerList;
  std::unique_ptr<TStringList> FServerNames;  // read at creation
  String FIniFile;
  bool FMonitor = false;
  bool FEmulateASE = false;
  AboutString FAbout;

  int FTextSize = 32768;
  int FRowCount = 0;
  TTransLevel FTransLevel = tlLevel1;
  TProcOptions FProcOptions;
  bool FDebug = false;
  String FDebugFile;
  TDebugOptions FDebugOptions;

  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages{smDbMsg, smDbErr};
  String FErrorText;
  CS_SERVERMSG FServerMsg{};
  String FMessageText;

  CS_CONNECTION* FConnection = nullptr;
  CS_CONTEXT* FContext = nullptr;
  // Zero-terminated copies made at each login; the login and the "use" step
  // send these.
  String FServerCopy;
  String FUserCopy;
  String FPasswordCopy;
  String FDBNameCopy;
  CS_INT FLoginStatus = 0;  // read for cpLogin_Status; nothing uses it
};

// The first entry of DatabaseList, in registry order, whose component name
// equals Name exactly (case counts), or null. Name is cut to 30 characters
// first. Callers look the connection up at every use and keep no reference.
TCTLibDatabase* FindDatabase(const CTObjectname& Name);
