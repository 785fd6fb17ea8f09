// TCTLibQuery: the direct-SQL engine of the component set. It runs the text
// of Sql on the Client-Library connection of the TCTLibDatabase named by
// DbName, as one language command (a batch) or as a cursor, walks the
// results, and hands the rows out one at a time as text, result set after
// result set. Other components create it internally for their own SQL.
//
// Pull interface: set DbName, Sql and the options; Execute (which stops at
// the first row-bearing result, described and bound, nothing fetched);
// FetchNext until False, reading GetValue(1 .. ColCount) after each True;
// then GetRowCount / GetRowsReturned. DescribeColumns describes the columns
// of Sql without handing out rows.
//
// Server messages pass through ReportDbMessages with the query as sender;
// the query's ErrorText, MessageText and ServerMsg setters also copy into
// its owner, chosen by the owner's exact class from the table of query
// owners that each owner class fills (RegisterQueryOwner). That table also
// says whether an owner runs the query in the background (then the query
// never raises out of its walk: CanRaise).
//
// Runs on the thread that calls Execute; events and message reporting are
// delivered on the user-interface thread. Relies on TCTLibDatabase, the
// message reporting of CTLibErrorHandling, libct/libcs and the monitor feed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

#include "CTLibDatabase.h"
#include "CTlib_Components.h"
#include "Classes.h"
#include "Component.h"
#include "Libcs.h"
#include "libct.h"

// GetCursorStatus: member 0 always, members 1 to 5 for the CS_CUR_STATUS bits
// declared, open, closed, read-only and updatable.
enum TCTCursorState { ccsAlways, ccsDeclared, ccsOpen, ccsClosed, ccsReadOnly, ccsUpdatable };
using TCTCursorStatus = Set<TCTCursorState>;
// GetColStatusSet: the column status bits 0x1 to 0x400 as members 0 to 10,
// CS_TIMESTAMP as 11, 0x4000 as 12, CS_IDENTITY as 13.
enum TCTColumnState {
  ccHidden,
  ccKey,
  ccVersionKey,
  ccNoData,
  ccUpdatable,
  ccCanBeNull,
  ccDescIn,
  ccDescOut,
  ccInputValue,
  ccUpdateCol,
  ccReturn,
  ccTimestamp,
  ccNoDefault,
  ccIdentity
};
using TCTColumnStatus = Set<TCTColumnState>;

// The mappings of GetCursorStatus and GetColStatusSet from the status bits;
// bits without a member are dropped.
TCTCursorStatus CursorStatusOf(CS_INT Bits);
TCTColumnStatus ColumnStatusOf(CS_INT Bits);
// The time tag of a clock reading: the four numbers in decimal without
// leading zeros, run together.
String TimeTagOf(int Hour, int Minute, int Second, int Millisecond);

using ColData = std::vector<CS_COLUMN_DATA>;
using RecData = std::vector<CS_RECORD_DATA>;

// One row of the table of query owners: what a query copies into an owner
// of the class. An empty function is a field that is not copied.
struct TQueryOwnerTarget {
  std::function<void(TComponent* Owner, const String& Text)> SetErrorText;
  std::function<void(TComponent* Owner, const String& Text)> SetMessageText;
  std::function<void(TComponent* Owner, const CS_SERVERMSG& Msg)> SetServerMsg;
  // True while the owner runs its query on a worker thread.
  std::function<bool(TComponent* Owner)> RunsInBackground;
};

// Enters the row of the owner class, once per class; called while units
// load. A second entry for a class keeps the first.
void RegisterQueryOwner(std::type_index OwnerClass, TQueryOwnerTarget Target);
// The row of the owner's exact class, or null: nothing is copied into such
// an owner, and it never runs a query in the background.
const TQueryOwnerTarget* FindQueryOwner(const TComponent* Owner);

// The row of an owner class T with SetErrorText, SetMessageText and, when
// CopyServerMsg, SetServerMsg.
template <class T>
TQueryOwnerTarget QueryOwnerTargetOf(bool CopyServerMsg) {
  TQueryOwnerTarget target;
  target.SetErrorText = [](TComponent* owner, const String& text) { dynamic_cast<T&>(*owner).SetErrorText(text); };
  target.SetMessageText = [](TComponent* owner, const String& text) {
    dynamic_cast<T&>(*owner).SetMessageText(text);
  };
  if constexpr (requires(T & t, const CS_SERVERMSG& m) { t.SetServerMsg(m); }) {
    if (CopyServerMsg)
      target.SetServerMsg = [](TComponent* owner, const CS_SERVERMSG& msg) {
        dynamic_cast<T&>(*owner).SetServerMsg(msg);
      };
  }
  return target;
}

class TCTLibQuery : public TComponent {
 public:
  explicit TCTLibQuery(TComponent* AOwner);
  // Closes, cancels and drops the command when the database is still found
  // and connected; releases buffers and streams; leaves QueryList.
  ~TCTLibQuery() override;
  // Names the component, then enters QueryList.
  void SetName(const String& NewName) override;

  // ---- Published properties ----------------------------------------------
  const String& Sql() const { return FSql; }
  void SetSql(const String& value) { FSql = value; }
  const CTObjectname& DbName() const { return FDbName; }
  // Keeps the first 30 characters, untrimmed, and resets the command.
  void SetDbName(const CTObjectname& value);
  bool Active() const { return FActive; }
  // True: checks DbName, resets the command and connects the database.
  // False: cancels and drops the command. The value is stored either way.
  void SetActive(bool value);
  bool IsCursor() const { return FIsCursor; }
  void SetIsCursor(bool value) { FIsCursor = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  int CurFetchRows() const { return FCurFetchRows; }
  void SetCurFetchRows(int value) { FCurFetchRows = value; }
  int MaxRows() const { return FMaxRows; }
  void SetMaxRows(int value) { FMaxRows = value; }
  bool TextImage() const { return FTextImage; }
  void SetTextImage(bool value) { FTextImage = value; }
  bool TrimResults() const { return FTrimResults; }
  void SetTrimResults(bool value) { FTrimResults = value; }
  bool KerratDtFmt() const { return FKerratDtFmt; }
  void SetKerratDtFmt(bool value) { FKerratDtFmt = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  // Store the set and raise the display flags of the members present; a
  // flag once raised stays raised.
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value);
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value);
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }

  TBeforeExecEvent BeforeExec;
  TAfterExecEvent AfterExec;
  TBeforeCommandEvent BeforeCommand;
  TOnMaxRowsEvent OnMaxRows;
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

  // ---- Results of message reporting, copied into the owner ---------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value);
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value);
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value);
  // Zeroes ServerMsg, the owner's copy too.
  void ClearServerMsg();

  // ---- Running -------------------------------------------------------------
  // Runs Sql: CS_SUCCEED when the command went out and its results began
  // well, 0 when the run failed. Raises EDatabaseError for a missing
  // connection name or connection and, as message reporting decides, for
  // server errors; ECTLibException "Could not login to Server" and "SQL may
  // not be null".
  virtual int Execute();
  // True when a row is ready to be read.
  virtual bool FetchNext();
  bool Next() { return FetchNext(); }
  void Cancel();
  // From any thread: raises the attention (CS_CANCEL_ATTN) of the command
  // the query runs now, and of no other, so that its wait for the
  // connection ends at once and its batch stops. Nothing happens while the
  // query has no command.
  void InterruptCommand();
  void ResetCommand();
  void CloseCursor();
  void DropCommand();
  // Describes the columns of Sql (as a format-only cursor on the first
  // dialect) without handing out rows; IsCursor stays on afterwards. Does
  // nothing when DbName names no connected database.
  void DescribeColumns();
  // Hour, minute, second and millisecond of now, without leading zeros,
  // run together (9:05:03.007 gives 9537).
  static String TimeTag();
  // False when the owner runs the query in the background.
  bool CanRaise() const;
  void MonitorTrace(const String& Text);

  // ---- Rows and columns ----------------------------------------------------
  int ColCount() const { return FColCount; }
  // Text of column Index (1 .. ColCount), trimmed with TrimResults; the
  // empty text for any other number. The text is the query's own: it holds
  // until the next row is fetched (copy it to keep it), and reading it
  // copies nothing.
  const String& GetValue(int Index) const;
  // The column accessors read the description of column Index (1 ..
  // ColCount); for any other number they give the empty text, 0 or False.
  String GetColName(std::uint8_t Index) const;
  int GetColDataType(std::uint8_t Index) const;
  int GetColStatus(std::uint8_t Index) const;
  int GetColUserType(std::uint8_t Index) const;
  int GetColFormat(std::uint8_t Index) const;
  int GetColMaxLength(std::uint8_t Index) const;
  int GetColNameLen(std::uint8_t Index) const;
  int GetColScale(std::uint8_t Index) const;
  int GetColPrecision(std::uint8_t Index) const;
  String GetColTypeName(std::uint8_t Index) const;
  TCTColumnStatus GetColStatusSet(std::uint8_t Index) const;
  bool ColCanBeNull(std::uint8_t Index) const;
  bool ColIsIdentity(std::uint8_t Index) const;
  bool ColIsTimestamp(std::uint8_t Index) const;
  TCTCursorStatus GetCursorStatus();
  // Rows counted in the current run, 0 when negative.
  int GetRowCount() const { return FRowCount < 0 ? 0 : FRowCount; }
  bool GetRowsReturned() const { return FRowsReturned; }

  const ColData& Columns() const { return FColumns; }
  const RecData& Binds() const { return FBinds; }

 private:
  TCTLibDatabase* Database() const;
  void Report();
  void Fire(const TNotifyEvent& event);
  bool OwnerInBackground() const;
  const TQueryOwnerTarget* OwnerTarget() const;
  CS_INT CursorStatusBits();
  void DeclareAndOpenCursor(CS_COMMAND* command, const std::function<void(const char*)>& afterStep);
  void CloseOpenCursor();
  void DropCommandQuietly();
  void NextResult();
  void ReadRowCount();
  void DiscardRows();
  void FetchRow();
  void DescribeAndBind(int NumCols);
  void DescribeAndGetData(int NumCols);
  void RecordDescription(int Index, const CS_DATAFMT& Format, bool UseFormat);
  void GetColumnData(int Index);
  void ConvertToText(int Index, const void* Value, CS_INT Length);
  double TextToDateTime(int Index, const String& Text);
  void RenderDateTimes();
  void TraceDataOut();
  void ReleaseBuffers();
  const CS_COLUMN_DATA* Column(std::uint8_t Index) const;

  String FSql;
  CTObjectname FDbName;
  bool FActive = false;
  bool FIsCursor = false;
  bool FReadOnly = false;
  int FCurFetchRows = 10;
  int FMaxRows = 0;
  bool FTextImage = false;
  bool FTrimResults = false;
  bool FKerratDtFmt = false;
  bool FMonitor = false;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages;
  AboutString FAbout;

  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};

  CS_COMMAND* FCommand = nullptr;
  // Held while FCommand is replaced or dropped, and by InterruptCommand
  // from another thread, so that it never cancels a command handle that
  // has been dropped (and perhaps handed to another component since).
  std::mutex FCommandLock;
  CS_CONNECTION* FConnection = nullptr;
  CS_CONTEXT* FContext = nullptr;
  String FCursorName;
  bool FRaiseOnError = true;
  bool FEnhErr = false;
  bool FEnhMsg = false;
  bool FShowMsg = false;
  bool FShowErr = false;
  CS_SERVERMSG FMsgRecord{};
  CS_CLIENTMSG FClientRecord{};

  int FExecState = 0;
  CS_RETCODE FRetCode = 0;
  CS_INT FResType = 0;
  bool FRowReady = true;
  bool FMoreResults = false;
  bool FFetchPending = false;
  bool FSkipFirstFetch = false;
  bool FFirstResult = true;

  int FColCount = 0;
  ColData FColumns;
  RecData FBinds;
  std::vector<std::size_t> FBufferSizes;  // of each bound text buffer
  // GetValue's trimmed texts, one per column, made when asked for: the
  // untrimmed text stays as the server sent it.
  mutable std::vector<String> FTrimmedTexts;
  int FBoundCount = 0;
  int FRowCount = 0;
  bool FRowsReturned = false;
  CS_INT FCmdNumber = 0;
  CS_INT FLastCmdNumber = 0;
  CS_INT FNumData = 0;
  std::vector<std::unique_ptr<TMemoryStream>> FStreams;
};
