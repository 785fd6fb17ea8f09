// TCTLibQuery: running a command, walking its results, binding or reading
// the columns of each row, the conversions to text, the column accessors,
// the copying of message texts into the owner, and the query's row in the
// table of message targets.
//
// Trace lines are built only when they can be sent (Monitor on and an
// owner), so a query that is not monitored pays nothing for them per row.
#include "CTLibQuery.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "CTLibErrorHandling.h"
#include "CTLibExceptions.h"
#include "CTLibMonitor.h"
#include "CTLib_DbCheck.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Published.h"
#include "Thread.h"
#include "WinApi.h"

namespace {

// Never freed: a background run's query may still look up its owner while
// the program's static objects are being destroyed at exit.
TClassRows<TQueryOwnerTarget>& Owners() {
  // The table is made on first use, so a registration from another unit's static initialisation
  // finds it ready whatever order the units start in.
  static auto* table = new TClassRows<TQueryOwnerTarget>;
  return *table;
}

// Chunks of a character or binary value read in text and image mode.
constexpr CS_INT ChunkSize = 1025;
// The text buffer of a conversion.
constexpr CS_INT ConvertBufferSize = 1024;

// The ShowDbMessages default given here is the same set the constructor stores.
[[maybe_unused]] const bool registered = [] {
  RegisterClass<TCTLibQuery, TComponent>("TCTLibQuery")
      .Prop("Sql", &TCTLibQuery::Sql, &TCTLibQuery::SetSql)
      .Prop("DbName", &TCTLibQuery::DbName, &TCTLibQuery::SetDbName)
      .Prop("Active", &TCTLibQuery::Active, &TCTLibQuery::SetActive)
      .NotStored()
      .Prop("IsCursor", &TCTLibQuery::IsCursor, &TCTLibQuery::SetIsCursor)
      .Default(false)
      .Prop("ReadOnly", &TCTLibQuery::ReadOnly, &TCTLibQuery::SetReadOnly)
      .Default(false)
      .Prop("CurFetchRows", &TCTLibQuery::CurFetchRows, &TCTLibQuery::SetCurFetchRows)
      .Default(10)
      .Prop("MaxRows", &TCTLibQuery::MaxRows, &TCTLibQuery::SetMaxRows)
      .Default(0)
      .Prop("TextImage", &TCTLibQuery::TextImage, &TCTLibQuery::SetTextImage)
      .Default(false)
      .Prop("TrimResults", &TCTLibQuery::TrimResults, &TCTLibQuery::SetTrimResults)
      .Default(false)
      .Prop("KerratDtFmt", &TCTLibQuery::KerratDtFmt, &TCTLibQuery::SetKerratDtFmt)
      .Default(false)
      .Prop("Monitor", &TCTLibQuery::Monitor, &TCTLibQuery::SetMonitor)
      .Default(false)
      .Prop("MsgDialogs", &TCTLibQuery::MsgDialogs, &TCTLibQuery::SetMsgDialogs)
      .Prop("ShowDbMessages", &TCTLibQuery::ShowDbMessages, &TCTLibQuery::SetShowDbMessages)
      .Default(TShowDbMessages{smDbMsg, smDbErr})
      .Prop("About", &TCTLibQuery::About, &TCTLibQuery::SetAbout)
      .Prop("BeforeExec", &TCTLibQuery::BeforeExec)
      .Prop("AfterExec", &TCTLibQuery::AfterExec)
      .Prop("BeforeCommand", &TCTLibQuery::BeforeCommand)
      .Prop("OnMaxRows", &TCTLibQuery::OnMaxRows)
      .Prop("OnDbError", &TCTLibQuery::OnDbError)
      .Prop("AfterDbError", &TCTLibQuery::AfterDbError)
      .Prop("OnDbMessage", &TCTLibQuery::OnDbMessage)
      .Prop("AfterDbMessage", &TCTLibQuery::AfterDbMessage);
  // The query stores through its setters, which copy into its owner; error
  // texts of a query carry their line-number line.
  RegisterDbMessageTarget(typeid(TCTLibQuery), DbMessageTargetOf<TCTLibQuery>(true));
  return true;
}();

// A name of a description: up to its first zero, cut to 30 characters on a
// character boundary.
String DescribedName(const CS_DATAFMT& fmt) {
  // BufferText stops at the first zero within the name field. Utf8PrefixLength gives the bytes of
  // at most 30 characters, so no multi-byte character is split.
  const String name = BufferText(fmt.name, sizeof fmt.name);
  return name.substr(0, Utf8PrefixLength(name, 30));
}

// Cursor results count as rows, both for Execute's stop and for FetchNext's walk.
bool IsRowResult(CS_INT type) { return type == CS_ROW_RESULT || type == CS_CURSOR_RESULT; }

}  // namespace

// There is one row per owner class. OwnerTarget and the setters treat a null from FindQueryOwner
// as no row.
void RegisterQueryOwner(std::type_index OwnerClass, TQueryOwnerTarget Target) {
  Owners().Enter(OwnerClass, std::move(Target));
}

const TQueryOwnerTarget* FindQueryOwner(const TComponent* Owner) { return Owners().Find(Owner); }

// ---------------------------------------------------------------------------
// Life cycle and properties

TCTLibQuery::TCTLibQuery(TComponent* AOwner) : TComponent(AOwner) {
  // Stored without raising the display flags: Execute raises them.
  FShowDbMessages = TShowDbMessages{smDbMsg, smDbErr};
  QueryList();
}

// Only with a connected database are the cursor closed, the command cancelled and the command
// dropped, and nothing is traced. Buffers and streams are freed in every case.
TCTLibQuery::~TCTLibQuery() {
  if (TCTLibDatabase* db = Database(); db && db->Connected()) {
    CloseCursor();
    Cancel();
    DropCommandQuietly();
  }
  ReleaseBuffers();
  FStreams.clear();
  QueryList().Leave(this);
}

// Every rename enters the query in the list under its new name.
void TCTLibQuery::SetName(const String& NewName) {
  TComponent::SetName(NewName);
  QueryList().Enter(this);
}

// The old command is dropped at once. A new one is allocated only if the new database is already
// connected.
void TCTLibQuery::SetDbName(const CTObjectname& value) {
  FDbName = value;
  ResetCommand();
}

// FActive is set last, so a CheckDbName failure leaves it unchanged. Deactivating cancels and then
// drops with a trace line.
void TCTLibQuery::SetActive(bool value) {
  if (value) {
    CheckDbName(FDbName);
    ResetCommand();
    if (TCTLibDatabase* db = Database()) db->SetConnected(true);
  } else {
    Cancel();
    DropCommand();
  }
  FActive = value;
}

// Flags are only ever raised here: a set without mdEnhMsg leaves FEnhMsg as it was.
void TCTLibQuery::SetMsgDialogs(TMsgDialogs value) {
  FMsgDialogs = value;
  if (value.Contains(mdEnhMsg)) FEnhMsg = true;
  if (value.Contains(mdEnhErr)) FEnhErr = true;
}

// Like SetMsgDialogs, this only raises FShowMsg and FShowErr. Execute calls it with the stored set
// so the flags match it.
void TCTLibQuery::SetShowDbMessages(TShowDbMessages value) {
  FShowDbMessages = value;
  if (value.Contains(smDbMsg)) FShowMsg = true;
  if (value.Contains(smDbErr)) FShowErr = true;
}

// ---------------------------------------------------------------------------
// Message texts and the owner

const TQueryOwnerTarget* TCTLibQuery::OwnerTarget() const { return FindQueryOwner(Owner()); }

// The text is kept on the query and also copied to the owner, but only when the owner's class
// registered a row with this setter.
void TCTLibQuery::SetErrorText(const String& value) {
  FErrorText = value;
  if (auto* row = OwnerTarget(); row && row->SetErrorText) row->SetErrorText(Owner(), value);
}

void TCTLibQuery::SetMessageText(const String& value) {
  FMessageText = value;
  if (auto* row = OwnerTarget(); row && row->SetMessageText) row->SetMessageText(Owner(), value);
}

void TCTLibQuery::SetServerMsg(const CS_SERVERMSG& value) {
  FServerMsg = value;
  if (auto* row = OwnerTarget(); row && row->SetServerMsg) row->SetServerMsg(Owner(), value);
}

void TCTLibQuery::ClearServerMsg() { SetServerMsg(CS_SERVERMSG{}); }

// A query counts as background only when its owner's row has RunsInBackground and that callback
// says true. CanRaise is the opposite, so a background run's errors are swallowed after Cancel.
bool TCTLibQuery::OwnerInBackground() const {
  const TQueryOwnerTarget* row = OwnerTarget();
  return row && row->RunsInBackground && row->RunsInBackground(Owner());
}

bool TCTLibQuery::CanRaise() const { return !OwnerInBackground(); }

// ---------------------------------------------------------------------------
// The connection, reporting, events, the trace and time tags

TCTLibDatabase* TCTLibQuery::Database() const { return FindDatabase(FDbName); }

// FRaiseOnError is fixed per run in Execute, so reporting raises only for a foreground owner.
void TCTLibQuery::Report() {
  ReportDbMessages(FConnection, FMsgRecord, FClientRecord, this, FRaiseOnError, FEnhErr, FEnhMsg, FShowMsg,
                   FShowErr);
}

// An empty event is skipped without a thread switch. A set one runs with this query as sender.
void TCTLibQuery::Fire(const TNotifyEvent& event) {
  if (event) TThread::Synchronize(nullptr, [this, &event] { event(this); });
}

// The owner's window is asked for only when a line is actually sent. FormWindowOf may create the
// form's window on the user-interface thread.
void TCTLibQuery::MonitorTrace(const String& Text) {
  MonitorTraceLine(FMonitor, Owner(), [this] { return FormWindowOf(Owner()); }, Text);
}

// Hours, minutes and seconds come from local time. Milliseconds come from the epoch count modulo
// 1000.
String TCTLibQuery::TimeTag() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return TimeTagOf(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
}

// The parts are joined without padding or separators. Example: 9:05:03.007 gives "9537", and
// Execute's cursor name becomes "9537_cur".
String TimeTagOf(int Hour, int Minute, int Second, int Millisecond) {
  return IntToStr(Hour) + IntToStr(Minute) + IntToStr(Second) + IntToStr(Millisecond);
}

// ccsAlways is in every result, so even CS_CURSTAT_NONE gives a non-empty set.
TCTCursorStatus CursorStatusOf(CS_INT Bits) {
  TCTCursorStatus status{ccsAlways};
  if (Bits & CS_CURSTAT_DECLARED) status.Include(ccsDeclared);
  if (Bits & CS_CURSTAT_OPEN) status.Include(ccsOpen);
  if (Bits & CS_CURSTAT_CLOSED) status.Include(ccsClosed);
  if (Bits & CS_CURSTAT_RDONLY) status.Include(ccsReadOnly);
  if (Bits & CS_CURSTAT_UPDATABLE) status.Include(ccsUpdatable);
  return status;
}

// Each set bit n from 0 to 10 includes the state whose value is n. The last three flags map by
// name instead.
TCTColumnStatus ColumnStatusOf(CS_INT Bits) {
  TCTColumnStatus status;
  for (int bit = 0; bit <= 10; ++bit)
    if (Bits & (1 << bit)) status.Include(static_cast<TCTColumnState>(bit));
  if (Bits & CS_TIMESTAMP) status.Include(ccTimestamp);
  if (Bits & CS_NODEFAULT) status.Include(ccNoDefault);
  if (Bits & CS_IDENTITY) status.Include(ccIdentity);
  return status;
}

// ---------------------------------------------------------------------------
// The command's housekeeping

CS_INT TCTLibQuery::CursorStatusBits() {
  // No command, or a failed property read, gives CS_CURSTAT_NONE. CloseCursor and CloseOpenCursor
  // read that as nothing to close.
  CS_INT status = CS_CURSTAT_NONE;
  if (!FCommand || ct_cmd_props(FCommand, CS_GET, CS_CUR_STATUS, &status, CS_UNUSED, nullptr) != CS_SUCCEED)
    return CS_CURSTAT_NONE;
  return status;
}

TCTCursorStatus TCTLibQuery::GetCursorStatus() { return CursorStatusOf(CursorStatusBits()); }

namespace {

// Reads the command's remaining results to their end, discarding them.
void DrainResults(CS_COMMAND* command) {
  CS_INT type = 0;
  if (command)
    while (ct_results(command, &type) == CS_SUCCEED) {
    }
}

// A column's field, or the field's empty value for an index with no column.
template <typename T>
T FieldOf(const CS_COLUMN_DATA* column, T CS_COLUMN_DATA::*field) {
  // A null column gives T{}: 0 for the numbers and an empty String for the name.
  return column ? column->*field : T{};
}

}  // namespace

// An open cursor is closed and deallocated in one call. A cursor that is only declared is just
// deallocated. Anything else sends nothing.
void TCTLibQuery::CloseCursor() {
  if (!FIsCursor || !FCommand) return;
  const CS_INT bits = CursorStatusBits();
  if (bits & CS_CURSTAT_OPEN)
    ct_cursor(FCommand, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC);
  else if (bits & CS_CURSTAT_DECLARED)
    ct_cursor(FCommand, CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
  else
    return;
  ct_send(FCommand);
  // The close answers CS_CMD_SUCCEED and CS_CMD_DONE; the command holds the
  // connection until its results have ended, so whatever follows the two is
  // read to that end too, and the next command on the connection can run.
  CS_INT type = 0;
  ct_results(FCommand, &type);
  if (ct_results(FCommand, &type) == CS_SUCCEED) DrainResults(FCommand);
}

// Without a database nothing is done, not even a cursor close. SQL Anywhere drains before
// cancelling the current result. The Sybase name, or an emulating database, cancels everything.
// Any other dialect is not cancelled.
void TCTLibQuery::Cancel() {
  TCTLibDatabase* db = Database();
  if (!db) return;
  CloseCursor();
  if (!FCommand) return;
  const String rdbms = db->Rdbms();
  if (rdbms == RdbmsNames[1]) {
    DrainResults(FCommand);
    // What the server said about the results read away here (a row that
    // failed after the ones handed out) is not the next statement's: it
    // would otherwise be reported as that statement's error.
    ClearDiagMessages(FConnection, FMsgRecord, FClientRecord);
    ct_cancel(nullptr, FCommand, CS_CANCEL_CURRENT);
  } else if (rdbms == RdbmsNames[0] || db->EmulateASE()) {
    ct_cancel(nullptr, FCommand, CS_CANCEL_ALL);
  }
}

// Closes and deallocates an open cursor of the query's command, reading
// the results to their end, without reporting: it ends an earlier run.
void TCTLibQuery::CloseOpenCursor() {
  // Unlike CloseCursor, this handles only an open cursor and drains without reading the close's
  // own answers.
  if (!FIsCursor || !FCommand || !(CursorStatusBits() & CS_CURSTAT_OPEN)) return;
  ct_cursor(FCommand, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC);
  ct_send(FCommand);
  DrainResults(FCommand);
}

// The cancel runs while the lock is held, so DropCommandQuietly cannot null and drop the command
// during it.
void TCTLibQuery::InterruptCommand() {
  std::lock_guard lock(FCommandLock);
  if (FCommand) ct_cancel(nullptr, FCommand, CS_CANCEL_ATTN);
}

// The pointer is taken and nulled under the lock, and the drop happens after the lock is released.
// Nothing is traced.
void TCTLibQuery::DropCommandQuietly() {
  if (!FCommand) return;
  CS_COMMAND* command;
  {
    std::lock_guard lock(FCommandLock);
    command = FCommand;
    FCommand = nullptr;
  }
  ct_cmd_drop(command);
}

void TCTLibQuery::DropCommand() {
  if (!FCommand) return;
  DropCommandQuietly();
  MonitorTrace("Open-Client: ct_cmd_drop");
}

// The cancel and cursor close need the old command, so they come before the drop. A failed
// allocation leaves FCommand null, which Execute checks before sending.
void TCTLibQuery::ResetCommand() {
  Cancel();
  CloseOpenCursor();
  // The bindings belong to the command that is dropped.
  ReleaseBuffers();
  DropCommand();
  TCTLibDatabase* db = Database();
  if (!db || !db->Connected()) return;
  FConnection = db->Connection();
  FContext = db->Context();
  CS_COMMAND* command = nullptr;
  if (ct_cmd_alloc(FConnection, &command) != CS_SUCCEED) command = nullptr;
  std::lock_guard lock(FCommandLock);
  FCommand = command;
}

// ---------------------------------------------------------------------------
// Execute and the walk over the results

// Declares the cursor of Sql under FCursorName on `command`, sets its rows
// per fetch and opens it (nothing is sent yet); `afterStep` follows the
// declaration, the rows and the opening, each with the step's name.
void TCTLibQuery::DeclareAndOpenCursor(CS_COMMAND* command, const std::function<void(const char*)>& afterStep) {
  // The cursor is declared on FSql under FCursorName. FCurFetchRows, 10 by default, sets the rows
  // per fetch.
  const CS_INT option = FReadOnly ? CS_READ_ONLY : CS_FOR_UPDATE;
  ct_cursor(command, CS_CURSOR_DECLARE, FCursorName.c_str(), CS_NULLTERM, FSql.c_str(), CS_NULLTERM, option);
  afterStep("CS_CURSOR_DECLARE");
  ct_cursor(command, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, FCurFetchRows);
  afterStep("CS_CURSOR_ROWS");
  ct_cursor(command, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
  afterStep("CS_CURSOR_OPEN");
}

int TCTLibQuery::Execute() {
  CheckDbName(FDbName);
  TCTLibDatabase* db = Database();
  // The connection is made on demand. If it still fails, a foreground owner gets an exception;
  // otherwise a message box is shown on the user-interface thread and 0 is returned.
  if (!db->Connected()) db->Connect();
  if (!db->Connected()) {
    if (FRaiseOnError) throw ECTLibException("Could not login to Server");
    TThread::Synchronize(nullptr, [] {
      MessageBoxA(GetActiveWindow(), "Could not login to Server", "CT-Library error", MB_ICONERROR);
    });
    return 0;
  }

  // The texts are cleared at the start, so the owner sees only this run's messages.
  SetMessageText(String());
  SetErrorText(String());
  ClearServerMsg();
  FCursorName = TimeTag() + "_cur";
  MonitorTrace("Flow : ** Start of EXECUTE **");
  SetShowDbMessages(FShowDbMessages);
  // FRaiseOnError is false when the owner runs in the background, so Report does not raise during
  // this run.
  FRaiseOnError = !OwnerInBackground();
  FRowsReturned = false;
  FRowCount = 0;
  FExecState = 1;
  // No result of this run has been seen yet.
  FRetCode = 0;
  FResType = 0;
  // SQL of blanks only raises with FExecState back at 0, so a later FetchNext returns false.
  if (Trim(FSql).empty()) {
    FExecState = 0;
    throw ECTLibException("SQL may not be null");
  }
  FStreams.clear();
  FFirstResult = true;
  FLastCmdNumber = 0;
  // Each run gets a fresh command, and the database is checked again after it. Without a command
  // the run returns 0 before BeforeExec fires.
  ResetCommand();
  db = Database();
  if (!db || !db->Connected() || !FCommand) return 0;
  Fire(BeforeExec);

  CS_RETCODE result;
  // FSkipFirstFetch stops NextResult fetching on the first row result, so the first FetchNext
  // reads the first row. Without it, the first row would be lost.
  if (FIsCursor) {
    // The declaration and the rows are traced; the opening goes with the send.
    DeclareAndOpenCursor(FCommand, [this](const char* step) {
      if (std::strcmp(step, "CS_CURSOR_OPEN") != 0) MonitorTrace(String("Open-Client: ct_cursor(") + step + ")");
    });
    result = ct_send(FCommand);
    MonitorTrace("SQL Execute: " + FSql);
    Report();
    FFetchPending = FSkipFirstFetch = FMoreResults = FRowReady = true;
  } else {
    ct_command(FCommand, CS_LANG_CMD, FSql.c_str(), CS_NULLTERM, CS_UNUSED);
    Report();
    MonitorTrace("SQL Execute: " + FSql);
    result = ct_send(FCommand);
    Report();
    FFetchPending = FSkipFirstFetch = true;
    FMoreResults = FRowReady = false;
  }

  try {
    // Example: an UPDATE followed by a SELECT passes CS_CMD_SUCCEED and CS_CMD_DONE and stops at
    // the SELECT's row result.
    for (;;) {
      NextResult();
      // Any code but CS_SUCCEED ends the walk: CS_END_RESULTS, CS_FAIL and
      // CS_CANCELED as the walk's own stops, any other so that a library
      // that keeps answering it cannot hold the walk forever.
      if (FRetCode != CS_SUCCEED || IsRowResult(FResType) || FResType == CS_CMD_FAIL) break;
    }
  } catch (...) {
    // An exception from Report or DatabaseError cancels the command. It goes on to the caller only
    // for a foreground owner.
    Cancel();
    if (CanRaise()) throw;
  }

  // A failed or cancelled walk drains what is left and cancels. The return becomes 0, though
  // ct_send had succeeded; FActive is still set.
  if (FRetCode == CS_FAIL || FRetCode == CS_CANCELED || FResType == CS_CMD_FAIL) {
    DrainResults(FCommand);
    Cancel();
    result = 0;
  }
  FActive = true;
  Fire(AfterExec);
  MonitorTrace("Flow : ** End of EXECUTE **");
  return result;
}

void TCTLibQuery::ReadRowCount() {
  CS_INT count = 0;
  // FRetCode takes ct_res_info's answer, so a failed count read ends Execute's walk. A count of -1
  // is stored as 0.
  FRetCode = ct_res_info(FCommand, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
  if (count == -1) count = 0;
  FRowCount = count;
  if (FMonitor && Owner()) MonitorTrace("Open-Client: ct_res_info(CS_ROW_COUNT) - Number of rows : " + IntToStr(count));
}

// The rows of results that are not handed out are fetched and thrown away.
void TCTLibQuery::DiscardRows() {
  while (ct_fetch(FCommand, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
  }
}

void TCTLibQuery::NextResult() {
  // A missing command is treated as CS_FAIL. Each result is reported before its type is looked at.
  FRetCode = FCommand ? ct_results(FCommand, &FResType) : CS_FAIL;
  Report();
  FMoreResults = FRowReady = false;
  FFetchPending = true;
  if (FRetCode != CS_SUCCEED) return;

  switch (FResType) {
    case CS_ROW_RESULT:
    case CS_CURSOR_RESULT: {
      FRowsReturned = true;
      FMoreResults = FRowReady = FFetchPending = true;
      // In text and image mode the first row result is not described here. FetchNext reads its
      // column count, and each row is then read with ct_get_data.
      if (FTextImage && FFirstResult) break;
      CS_INT n = 0;
      ct_res_info(FCommand, CS_NUMDATA, &n, CS_UNUSED, nullptr);
      if (FMonitor && Owner())
        MonitorTrace("Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : " + IntToStr(n));
      // Bound mode describes and binds every column of each row result.
      if (!FTextImage) DescribeAndBind(n);
      FColCount = n;
      if (FSkipFirstFetch)
        FSkipFirstFetch = false;
      else
        FetchRow();
      break;
    }
    case CS_COMPUTE_RESULT:
      DiscardRows();
      FRowsReturned = true;
      FMoreResults = FRowReady = FFetchPending = true;
      break;
    case CS_PARAM_RESULT:
    case CS_STATUS_RESULT:
    case CS_MSG_RESULT:
    case CS_COMPUTEFMT_RESULT:
    case CS_DESCRIBE_RESULT:
      DiscardRows();
      FMoreResults = FRowReady = FFetchPending = true;
      break;
    case CS_ROWFMT_RESULT:
      FMoreResults = FRowReady = FFetchPending = true;
      break;
    case CS_CMD_DONE:
      // For a cursor, FRowCount stays as FetchRow counted it. For a language command it takes the
      // server's count.
      if (!FIsCursor) ReadRowCount();
      FMoreResults = true;
      FRowReady = FFetchPending = false;
      break;
    case CS_CMD_SUCCEED:
      ReadRowCount();
      FColCount = 0;
      FRowsReturned = false;
      FMoreResults = true;
      FRowReady = FFetchPending = false;
      break;
    // The failure goes through DatabaseError. When that raises, the catch in Execute or FetchNext
    // cancels the command.
    case CS_CMD_FAIL:
      FRowsReturned = false;
      FMoreResults = FRowReady = FFetchPending = false;
      DatabaseError("Command failed");
      break;
    default:
      FMoreResults = FRowReady = FFetchPending = false;
      break;
  }
}

// ---------------------------------------------------------------------------
// Rows

bool TCTLibQuery::FetchNext() {
  // This returns false before any run, after an empty-SQL refusal, before any result, and after a
  // failed command.
  if (FExecState != 1 || FResType == 0 || FResType == CS_CMD_FAIL) return false;
  if (FTextImage && FFirstResult) {
    FFirstResult = false;
    if (FCommand) ct_res_info(FCommand, CS_NUMDATA, &FNumData, CS_UNUSED, nullptr);
    if (FMonitor && Owner())
      MonitorTrace("Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : " + IntToStr(FNumData));
    FSkipFirstFetch = false;
  }
  if (!FRowReady) return false;
  // FBoundCount follows the column count of the result being read.
  if (FFetchPending) {
    if (!FTextImage) FBoundCount = FColCount;
    FetchRow();
  }
  if (FRowReady && FMoreResults) return true;
  // No row but more results pending falls through to the walk below. Otherwise a row stopped by
  // MaxRows or an error returns false.
  if (FRowReady || !FMoreResults) return false;

  // The result set has ended; more results may follow.
  try {
    // Example, a SELECT of two rows: the third call's fetch answers CS_END_DATA, the walk passes
    // CS_CMD_DONE, stops at CS_END_RESULTS, and returns false.
    for (;;) {
      NextResult();
      if (!FTextImage) FBoundCount = FColCount;
      if (FRetCode != CS_SUCCEED || FResType == CS_CMD_FAIL) break;
      // A row result whose first fetch ended at once does not stop the walk.
      if (IsRowResult(FResType) && !(!FRowReady && FMoreResults)) break;
    }
  } catch (...) {
    Cancel();
    if (CanRaise()) throw;
  }
  if (FRowReady && FMoreResults) return true;
  // At the end of all results, bound mode cancels and frees the buffers. The last row's texts stay
  // readable through GetValue.
  if (!FTextImage) {
    Cancel();
    ReleaseBuffers();
    FBoundCount = 0;
  }
  return false;
}

void TCTLibQuery::FetchRow() {
  const CS_RETCODE rc = FCommand ? ct_fetch(FCommand, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) : CS_FAIL;
  if (FMonitor && Owner()) MonitorTrace("Open-Client: ct_fetch");
  if (!FTextImage) {
    // Each buffer's text is copied up to its first zero, within the buffer's size.
    if (rc == CS_SUCCEED) {
      // Every column that has a text buffer; a column whose describe or
      // bind failed keeps its text.
      for (std::size_t i = 1; i < FBinds.size(); ++i)
        if (FBinds[i].Buffer) FBinds[i].Text.assign(FBinds[i].Buffer, strnlen(FBinds[i].Buffer, FBufferSizes[i]));
    }
    TraceDataOut();
  }

  switch (rc) {
    case CS_SUCCEED: {
      ct_res_info(FCommand, CS_CMD_NUMBER, &FCmdNumber, CS_UNUSED, nullptr);
      // Execute resets FLastCmdNumber to 0, so BeforeCommand fires on the first row of each
      // statement in a batch.
      if (FCmdNumber != FLastCmdNumber) {
        FLastCmdNumber = FCmdNumber;
        Fire(BeforeCommand);
      }
      ct_res_info(FCommand, CS_NUMDATA, &FNumData, CS_UNUSED, nullptr);
      FColCount = FNumData;
      if (FTextImage) {
        DescribeAndGetData(FNumData);
        TraceDataOut();
      }
      if (FKerratDtFmt) RenderDateTimes();
      FRowReady = FMoreResults = true;
      ++FRowCount;
      // Example: with MaxRows 10, the eleventh fetched row is not counted. No row is ready,
      // OnMaxRows fires, and FetchNext returns false.
      if (FMaxRows >= 1 && GetRowCount() > FMaxRows) {
        --FRowCount;
        FRowReady = FMoreResults = false;
        Fire(OnMaxRows);
      }
      break;
    }
    // The result set has ended, but FMoreResults keeps the walk to the next result open.
    case CS_END_DATA:
      if (FTextImage) TraceDataOut();
      FRowReady = false;
      FMoreResults = true;
      FFetchPending = false;
      break;
    // These codes stop everything. FMoreResults is false, so FetchNext returns false without
    // walking on.
    case CS_ROW_FAIL:
    case CS_CANCELED:
    case CS_FAIL:
    case CS_PENDING:
    case CS_BUSY:
      if (FTextImage) TraceDataOut();
      FRowReady = FMoreResults = FFetchPending = false;
      break;
    default:
      if (FTextImage) TraceDataOut();
      break;
  }
}

// Values come through GetValue, so the trace shows them trimmed when TrimResults is on.
void TCTLibQuery::TraceDataOut() {
  if (!FMonitor || !Owner()) return;
  for (int i = 1; i <= FColCount; ++i) {
    const auto column = static_cast<std::uint8_t>(i);
    MonitorTrace("SQL Data Out: Column = " + IntToStr(i) + ", Name = " + GetColName(column) + ", Type = " +
                 GetColTypeName(column) + ", Precision = " + IntToStr(GetColPrecision(column)) +
                 ", Scale = " + IntToStr(GetColScale(column)) + ", Data = " + GetValue(i));
  }
}

// Only the raw buffers are freed. The column slots and their texts stay, so the last values and
// count stay readable.
void TCTLibQuery::ReleaseBuffers() {
  for (CS_RECORD_DATA& bind : FBinds) {
    delete[] bind.Buffer;
    bind.Buffer = nullptr;
  }
}

// Bound mode passes false, and the bound text format is stored instead. Status is kept only for a
// cursor, so other queries read 0 and ColCanBeNull, ColIsIdentity and ColIsTimestamp give false.
void TCTLibQuery::RecordDescription(int Index, const CS_DATAFMT& Format, bool UseFormat) {
  CS_COLUMN_DATA& column = FColumns[Index];
  column.MaxLength = Format.maxlength;
  column.DataType = Format.datatype;
  column.Name = DescribedName(Format);
  column.NameLen = Format.namelen;
  column.Scale = Format.scale;
  column.Precision = Format.precision;
  if (UseFormat) column.Format = Format.format;
  column.UserType = Format.usertype;
  if (FIsCursor) column.Status = Format.status;
}

void TCTLibQuery::DescribeAndBind(int NumCols) {
  ReleaseBuffers();
  // Slot 0 is unused, so columns are indexed from 1, as the accessors expect.
  const std::size_t size = NumCols > 0 ? static_cast<std::size_t>(NumCols) + 1 : 1;
  FColumns.assign(size, CS_COLUMN_DATA{});
  FBinds.assign(size, CS_RECORD_DATA{});
  FBufferSizes.assign(size, 0);
  for (int i = 1; i <= NumCols; ++i) {
    CS_DATAFMT described{};
    // A failed describe stops the binding. Later columns keep null buffers and empty texts.
    if (ct_describe(FCommand, i, &described) != CS_SUCCEED) return;
    const CS_INT w1 = CSDisplayLength(described);
    const CS_INT w2 = CSDisplayLength(described.datatype, w1 + 1, described.namelen);
    CS_RECORD_DATA& bind = FBinds[i];
    // The buffer is zero-filled and its size is w2 + 2, the same maxlength given to ct_bind.
    FBufferSizes[i] = static_cast<std::size_t>(w2) + 2;
    bind.Buffer = new CS_CHAR[FBufferSizes[i]]();
    bind.TextLength = w1;
    if (FMonitor && Owner())
      MonitorTrace("Open-Client: ct_bind - Column Name : " + BufferText(described.name, sizeof described.name));
    CS_DATAFMT text{};
    text.datatype = CS_CHAR_TYPE;
    text.format = CS_FMT_NULLTERM;
    text.count = 1;
    text.maxlength = w2 + 2;
    const CS_RETCODE bound = ct_bind(FCommand, i, &text, bind.Buffer, &bind.DataLength, &bind.Indicator);
    RecordDescription(i, described, false);
    FColumns[i].Format = text.format;
    if (i == NumCols && bound != CS_SUCCEED) ReleaseBuffers();
  }
}

void TCTLibQuery::DescribeAndGetData(int NumCols) {
  // Nothing is bound here. Every column of every row gets its own stream, and FStreams grows until
  // the next Execute clears it.
  const std::size_t size = NumCols > 0 ? static_cast<std::size_t>(NumCols) + 1 : 1;
  FColumns.assign(size, CS_COLUMN_DATA{});
  FBinds.assign(size, CS_RECORD_DATA{});
  for (int i = 1; i <= NumCols; ++i) {
    CS_DATAFMT described{};
    if (ct_describe(FCommand, i, &described) != CS_SUCCEED) break;
    RecordDescription(i, described, true);
    FBinds[i].TextLength = CSDisplayLength(described);
    GetColumnData(i);
  }
}

void TCTLibQuery::GetColumnData(int Index) {
  CS_RECORD_DATA& bind = FBinds[Index];
  FStreams.push_back(std::make_unique<TMemoryStream>());
  bind.Stream = FStreams.back().get();
  bind.Text.clear();
  CS_COLUMN_DATA& column = FColumns[Index];

  // Reads a value of a fixed size; false for a NULL.
  auto readFixed = [&](void* value, CS_INT size) {
    CS_INT length = 0;
    ct_get_data(FCommand, Index, value, size, &length);
    return length >= 1;
  };

  switch (column.DataType) {
    case CS_CHAR_TYPE:
    case CS_BINARY_TYPE:
    case CS_LONGCHAR_TYPE:
    case CS_LONGBINARY_TYPE:
    case CS_TEXT_TYPE:
    case CS_IMAGE_TYPE: {
      // Example: a 3000-byte text comes in chunks of 1025, 1025 and 950. The total is 3000 and
      // DataLength 3001.
      char chunk[ChunkSize];
      CS_INT total = 0;
      CS_RETCODE rc;
      do {
        CS_INT length = 0;
        rc = ct_get_data(FCommand, Index, chunk, ChunkSize, &length);
        if (length > 0) {
          bind.Stream->Write(chunk, length);
          bind.Text.append(chunk, static_cast<std::size_t>(length));
          total += length;
        }
      } while (rc == CS_SUCCEED);
      bind.DataLength = total + 1;
      break;
    }
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE: {
      std::uint8_t value = 0;
      if (readFixed(&value, 1)) bind.Text = IntToStr(value);
      break;
    }
    case CS_SMALLINT_TYPE: {
      std::int16_t value = 0;
      if (readFixed(&value, 2)) bind.Text = IntToStr(value);
      break;
    }
    case CS_INT_TYPE:
    case CS_LONG_TYPE: {
      std::int32_t value = 0;
      if (readFixed(&value, 4)) bind.Text = IntToStr(value);
      break;
    }
    case CS_USHORT_TYPE: {
      std::uint16_t value = 0;
      if (readFixed(&value, 2)) bind.Text = IntToStr(value);
      break;
    }
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE:
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE:
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE: {
      alignas(8) std::uint8_t value[8] = {};
      // REAL, DATETIME4 and MONEY4 are read in 4 bytes, the others in 8.
      const CS_INT size = column.DataType == CS_REAL_TYPE || column.DataType == CS_DATETIME4_TYPE ||
                                  column.DataType == CS_MONEY4_TYPE
                              ? 4
                              : 8;
      if (readFixed(value, size)) ConvertToText(Index, value, size);
      break;
    }
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE: {
      // The value's own precision and scale replace the described ones before conversion.
      CS_NUMERIC value{};
      if (readFixed(&value, sizeof value)) {
        column.Precision = value.precision;
        column.Scale = value.scale;
        ConvertToText(Index, &value, sizeof value);
      }
      break;
    }
    // Any other type leaves the column's text empty.
    default:
      break;
  }
}

// Both formats start from the column's description. The source then gets the raw type and length,
// and the target gets null-terminated text of 1024 bytes, read to its first zero within 1023.
void TCTLibQuery::ConvertToText(int Index, const void* Value, CS_INT Length) {
  CS_DATAFMT source{};
  CS_DATAFMT destination{};
  ct_describe(FCommand, Index, &source);
  ct_describe(FCommand, Index, &destination);
  source.datatype = FColumns[Index].DataType;
  source.maxlength = Length;
  destination.datatype = CS_CHAR_TYPE;
  destination.maxlength = ConvertBufferSize;
  destination.format = CS_FMT_NULLTERM;
  char buffer[ConvertBufferSize] = {};
  CS_INT length = 0;
  cs_convert(FContext, &source, Value, &destination, buffer, &length);
  FBinds[Index].Text = BufferText(buffer, ConvertBufferSize - 1);
}

// The text is converted back to CS_DATETIME first. Example: dtdays 0 gives day 2, counted from
// 1899-12-30. One hour, 1080000 in dttime, adds 1/24.
double TCTLibQuery::TextToDateTime(int Index, const String& Text) {
  CS_DATAFMT source{};
  CS_DATAFMT destination{};
  ct_describe(FCommand, Index, &source);
  ct_describe(FCommand, Index, &destination);
  source.datatype = CS_CHAR_TYPE;
  source.format = CS_FMT_UNUSED;
  source.maxlength = static_cast<CS_INT>(Text.size());
  destination.datatype = CS_DATETIME_TYPE;
  destination.maxlength = 8;
  CS_DATETIME value{};
  CS_INT length = 0;
  cs_convert(FContext, &source, Text.c_str(), &destination, &value, &length);
  // Days since 1899-12-30, the time of day in whole seconds; before that
  // day the time still runs forward from its own day's midnight.
  return ComposeDateTime(value.dtdays + 2, (value.dttime / 300) / 3600.0 / 24.0);
}

// Only datetime and smalldatetime columns with non-blank text are rewritten through DateTimeToStr.
// The loop stays within FColumns.
void TCTLibQuery::RenderDateTimes() {
  for (int i = 1; i <= FColCount && i < static_cast<int>(FColumns.size()); ++i) {
    const String name = CSTypeName(FColumns[i].DataType);
    if (name != "datetime" && name != "smalldatetime") continue;
    if (Trim(FBinds[i].Text).empty()) continue;
    FBinds[i].Text = DateTimeToStr(TextToDateTime(i, FBinds[i].Text));
  }
}

// ---------------------------------------------------------------------------
// DescribeColumns

void TCTLibQuery::DescribeColumns() {
  // This leaves the query in cursor mode. It works on a temporary command, and FCommand is dropped
  // without a trace and stays null afterwards.
  FIsCursor = true;
  TCTLibDatabase* db = Database();
  if (!db || !db->Connected()) return;

  Cancel();
  CloseOpenCursor();
  ReleaseBuffers();
  DropCommandQuietly();
  FConnection = db->Connection();
  FContext = db->Context();
  CS_COMMAND* command = nullptr;
  if (ct_cmd_alloc(FConnection, &command) != CS_SUCCEED) return;

  // Reporting reads the connection; the command is the temporary one.
  const TProcOptions saved = db->ProcOptions();
  std::exception_ptr failure;
  try {
    // The database's proc options are poFormatOnly for the run. They are restored below on every
    // path.
    db->SetProcOptions(TProcOptions{poFormatOnly});
    FCursorName = TimeTag() + "_cur";
    DeclareAndOpenCursor(command, [this](const char*) { Report(); });
    ct_send(command);
    Report();
    CS_INT type = 0;
    for (;;) {
      const CS_RETCODE rc = ct_results(command, &type);
      Report();
      if (rc != CS_SUCCEED) break;
      // Only row, cursor and compute results are described. Their rows are fetched away, and a
      // later such result overwrites FColumns.
      if (type != CS_ROW_RESULT && type != CS_CURSOR_RESULT && type != CS_COMPUTE_RESULT) continue;
      CS_INT count = 0;
      ct_res_info(command, CS_NUMDATA, &count, CS_UNUSED, nullptr);
      FColCount = count;
      Report();
      if (count <= 0) break;
      FColumns.assign(static_cast<std::size_t>(count) + 1, CS_COLUMN_DATA{});
      for (int i = 1; i <= count; ++i) {
        CS_DATAFMT described{};
        ct_describe(command, i, &described);
        RecordDescription(i, described, true);
      }
      CS_RETCODE fetched;
      do {
        fetched = ct_fetch(command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        Report();
      } while (fetched == CS_SUCCEED || fetched == CS_ROW_FAIL);
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // The end of the run, on every path, each step once.
  try {
    db->SetProcOptions(saved);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  auto step = [&](auto call) {
    call();
    if (failure) return;
    try {
      Report();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  step([&] { ct_cursor(command, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC); });
  step([&] { ct_send(command); });
  step([&] { DrainResults(command); });
  ct_cmd_drop(command);
  if (failure && CanRaise()) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Values and column accessors

const String& TCTLibQuery::GetValue(int Index) const {
  // Never destroyed: a worker still reading values at exit() may reach it.
  static const String& none = *new String;
  // An index out of range returns a reference to a shared empty string.
  if (Index < 1 || Index > FColCount || Index >= static_cast<int>(FBinds.size())) return none;
  const String& text = FBinds[Index].Text;
  if (!FTrimResults) return text;
  // Each column has its own slot, so two values read in one expression
  // stay apart.
  if (FTrimmedTexts.size() < FBinds.size()) FTrimmedTexts.resize(FBinds.size());
  // The trimmed copy stays valid until the same column is read again.
  String& trimmed = FTrimmedTexts[static_cast<std::size_t>(Index)];
  trimmed = Trim(text);
  return trimmed;
}

const CS_COLUMN_DATA* TCTLibQuery::Column(std::uint8_t Index) const {
  // This returns null for index 0 or past the column count. An 8-bit index cannot ask for a column
  // above 255.
  if (Index < 1 || Index > FColCount || Index >= FColumns.size()) return nullptr;
  return &FColumns[Index];
}

String TCTLibQuery::GetColName(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::Name); }
int TCTLibQuery::GetColDataType(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::DataType); }
int TCTLibQuery::GetColStatus(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::Status); }
int TCTLibQuery::GetColUserType(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::UserType); }
int TCTLibQuery::GetColFormat(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::Format); }
int TCTLibQuery::GetColMaxLength(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::MaxLength); }
int TCTLibQuery::GetColNameLen(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::NameLen); }
int TCTLibQuery::GetColScale(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::Scale); }
int TCTLibQuery::GetColPrecision(std::uint8_t Index) const { return FieldOf(Column(Index), &CS_COLUMN_DATA::Precision); }
String TCTLibQuery::GetColTypeName(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = Column(Index);
  return c ? String(CSTypeName(c->DataType)) : String();
}

// Status bits exist only for cursor descriptions, which DescribeColumns provides by switching to
// cursor mode.
TCTColumnStatus TCTLibQuery::GetColStatusSet(std::uint8_t Index) const { return ColumnStatusOf(GetColStatus(Index)); }

bool TCTLibQuery::ColCanBeNull(std::uint8_t Index) const { return GetColStatusSet(Index).Contains(ccCanBeNull); }
bool TCTLibQuery::ColIsIdentity(std::uint8_t Index) const { return GetColStatusSet(Index).Contains(ccIdentity); }
bool TCTLibQuery::ColIsTimestamp(std::uint8_t Index) const {
  return GetColStatusSet(Index).Contains(ccTimestamp);
}
