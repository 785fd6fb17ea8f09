// TCTLibBulk: bulk copy of one server table through Bulk-Library: out of
// the table into a text data file, from a data file into the table, or,
// when a second connection and table are named (SrcTarDbName and
// SrcTarTableName), from one table into the other. Execute checks the
// connections, describes the tables, sets up one descriptor per table (a
// "side") with a bound buffer per column, and runs the transfer at once or,
// with Background on, on a ThreadBulk worker while Execute returns.
//
// Data file: one row per line, no header, no quoting. bcCharacter separates
// fields by TAB, bcNone by FieldTerminator, bcNative writes each column's
// raw buffer up to its first zero byte with nothing between; rows end with
// CR LF (nothing for bcNative). Reading, a line ends at CR LF or CR (a lone
// LF is part of the value), byte 26 ends the data and empty lines are
// skipped. Text and image values go whole, whatever the connection's
// TextSize: a copy out reads them in pieces, a copy in binds room that
// grows with the longest value. NULL is an empty
// field: written for a NULL value, and read back as NULL where the column
// allows it, as an empty value in a character column that does not, and as
// a refused row otherwise. A copy out writes a temporary file beside
// DataFile and renames it over DataFile only when the copy succeeded.
//
// Every way out of a copy, on either thread and after any exception, ends
// an unfinished receiving side with CS_BLK_CANCEL and a sending side with
// CS_BLK_ALL and drops its descriptor, so no copy keeps a connection held.
//
// A background copy works on the settings as they stood at Execute; its
// events, message boxes and message reporting reach the user-interface
// thread through Synchronize, and the connections it uses wait for it.
// Relies on TCTLibDatabase (found by name), TCTLibQuery (the table
// descriptions), ReportDbMessages, libblk and libcs.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "CTLibQuery.h"
#include "CTlib_Components.h"
#include "Classes.h"
#include "Component.h"
#include "LibBlk.h"
#include "Thread.h"

enum TBulkDirection { bdIn, bdOut };
enum TFormat { bcNative, bcCharacter, bcNone };

using TBeforeCopyEvent = TNotifyEvent;
using TAfterCopyEvent = TNotifyEvent;
using TBeforeRowEvent = TNotifyEvent;
using TAfterRowEvent = TNotifyEvent;
using TOnBatchEvent = TNotifyEvent;

class ThreadBulk;
struct TBulkCopy;

// The delimited form of a table name for SQL and blk_init: each
// dot-separated part that is not empty in brackets, a "]" in it doubled
// ("db..t" gives "[db]..[t]"). A part may be written delimited already
// ("[my table]", "[a]]b]", "\"a.b\""): it stands for the same name, and is
// delimited as that name. False for a name that has no table part or more
// than three parts, or a delimited part left open or followed by more
// than a dot.
bool DelimitedTableName(const String& Name, String& Delimited);

class TCTLibBulk : public TComponent {
 public:
  explicit TCTLibBulk(TComponent* AOwner);
  // Waits for a running background copy's worker to end (serving what it
  // hands to this thread), then ends and releases both sides. Called from
  // inside an event of its own background copy, it cannot wait: the copy
  // goes on without the component and fires no further event.
  ~TCTLibBulk() override;

  // Runs one copy (see the unit's opening). Failures of the checks and of
  // the set-up raise (ECTLibException, EDatabaseError, EAbort); a copy on
  // the calling thread raises its failures too; a background copy shows
  // them.
  virtual void Execute();

  // ---- Published properties ----------------------------------------------
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value);
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value);
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }
  TFormat Format() const { return FFormat; }
  void SetFormat(TFormat value) { FFormat = value; }
  const String& FieldTerminator() const { return FFieldTerminator; }
  void SetFieldTerminator(const String& value) { FFieldTerminator = value; }
  const String& RowTerminator() const { return FRowTerminator; }
  void SetRowTerminator(const String& value) { FRowTerminator = value; }
  unsigned FirstRow() const { return FFirstRow; }
  void SetFirstRow(unsigned value) { FFirstRow = value; }
  unsigned LastRow() const { return FLastRow; }
  void SetLastRow(unsigned value) { FLastRow = value; }
  unsigned BatchSize() const { return FBatchSize; }
  void SetBatchSize(unsigned value) { FBatchSize = value; }
  const String& ErrorFile() const { return FErrorFile; }
  void SetErrorFile(const String& value) { FErrorFile = value; }
  const String& DataFile() const { return FDataFile; }
  void SetDataFile(const String& value) { FDataFile = value; }
  bool KerratDtFmt() const { return FKerratDtFmt; }
  void SetKerratDtFmt(bool value) { FKerratDtFmt = value; }
  bool Background() const { return FBackground; }
  void SetBackground(bool value) { FBackground = value; }
  bool GetKeys() const { return FGetKeys; }
  void SetGetKeys(bool value) { FGetKeys = value; }
  TBulkDirection Direction() const { return FDirection; }
  void SetDirection(TBulkDirection value) { FDirection = value; }
  // The first 30 characters, untrimmed.
  const CTObjectname& DbName() const { return FDbName; }
  void SetDbName(const CTObjectname& value) { FDbName = value; }
  const CTObjectname& SrcTarDbName() const { return FSrcTarDbName; }
  void SetSrcTarDbName(const CTObjectname& value) { FSrcTarDbName = value; }
  // The first 30 characters, then trimmed.
  const CTObjectname& TableName() const { return FTableName; }
  void SetTableName(const CTObjectname& value);
  const CTObjectname& SrcTarTableName() const { return FSrcTarTableName; }
  void SetSrcTarTableName(const CTObjectname& value);

  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;
  TBeforeCopyEvent BeforeCopy;
  TAfterCopyEvent AfterCopy;
  TBeforeRowEvent BeforeRow;
  TAfterRowEvent AfterRow;
  TOnBatchEvent OnBatch;

  // ---- What message reporting leaves ---------------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

  // ---- State ------------------------------------------------------------------
  // Table-to-table mode: SrcTarDbName and SrcTarTableName, trimmed, both
  // non-empty.
  bool IsSrcTar() const;
  // A background copy of this component is running.
  bool Busy() const { return FBusy.load(); }
  // Rows sent into a table or written to the file by the last copy.
  unsigned RowsCopied() const;
  // When Monitor is on and the component has an owner, sends Text to the
  // SQL monitor.
  void MonitorTrace(const String& Text);

 private:
  friend struct TBulkCopy;
  friend class ThreadBulk;

  // Raised while no background copy runs; shown in a message box (on the
  // user-interface thread) while one does.
  void BulkError(const String& Text);
  // Empties ServerMsg at the start of a copy.
  void ClearServerMsg();

  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages;
  bool FMonitor = false;
  AboutString FAbout;
  TFormat FFormat = bcCharacter;
  String FFieldTerminator;
  String FRowTerminator;
  unsigned FFirstRow = 0;
  unsigned FLastRow = 0;
  unsigned FBatchSize = 0;
  String FErrorFile;
  String FDataFile;
  bool FKerratDtFmt = false;
  bool FBackground = true;
  bool FGetKeys = false;
  TBulkDirection FDirection = bdOut;
  CTObjectname FDbName;
  CTObjectname FTableName;
  CTObjectname FSrcTarDbName;
  CTObjectname FSrcTarTableName;

  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
  bool FEnhErr = false;
  bool FEnhMsg = false;
  bool FShowMsg = false;
  bool FShowErr = false;

  // The copy of the last Execute; shared with its worker while one runs.
  std::shared_ptr<TBulkCopy> FCopy;
  std::atomic<bool> FBusy{false};
  ThreadBulk* FThread = nullptr;
  unsigned FRowsCopied = 0;
};

// The worker of a background copy: runs the transfer of its copy, ends and
// releases both sides, fires BeforeCopy and AfterCopy, and frees itself.
class ThreadBulk : public TThread {
 public:
  // Bulk's busy state is set here, before the worker runs.
  ThreadBulk(bool CreateSuspended, TCTLibBulk* Bulk, std::shared_ptr<TBulkCopy> Copy);
  // Clears the component's busy state and tells a waiting component the
  // worker is gone.
  ~ThreadBulk() override;

 protected:
  void Execute() override;

 private:
  friend class TCTLibBulk;
  friend struct TBulkCopy;
  TCTLibBulk* FBulk;
  std::shared_ptr<TBulkCopy> FCopyState;
  std::atomic<std::thread::id> FThreadId{};  // the worker's, once it runs
};
