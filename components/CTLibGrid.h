// TCTLibGrid: a string grid that runs the SQL script of its Sql property on
// the connection named by DbName and lays every result out in its cells: a
// header row of column names, one row per result row with its number in
// column 0, and a row-count line after each batch. Execute cuts the script
// into batches at its "go" lines, runs them one after the other through one
// internal TCTLibQuery (owned by the grid for the run) and, with Background
// on, does the same on a worker thread (Threadgrid) while Execute returns at
// once.
//
// The grid adds no SQL text of its own: every batch is the user's. A run
// copies the grid's settings when it starts, so changing a property while a
// background run proceeds changes the next run only; a second Execute while
// a run is in progress is refused. Destroying the grid (or starting to
// destroy its owner) stops a background run, cancels its command and waits
// for the worker, which touches the grid no more; destroyed from a handler
// the run itself fired (the worker waiting for it), the grid goes at once
// and the abandoned run ends alone, without touching it.
//
// Relies on TCTLibQuery for the server work, TCTLibDatabase (found by name at
// each run), the message reporting, TStringGrid and rtl threads.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CTLibDatabase.h"
#include "CTlib_Components.h"
#include "Grids.h"
#include "Thread.h"
#include "libct.h"

class TCTLibQuery;
class TCTLibGrid;
class TGridRun;

// One entry of a split script: a batch to send, or a row-count line.
struct TGridStatement {
  enum TKind { skBatch, skRowCount };
  TKind Kind = skBatch;
  String Text;  // the batch; empty for a row-count line
  friend bool operator==(const TGridStatement&, const TGridStatement&) = default;
};

// The marker text of a row-count line, as the split lists it.
inline constexpr const char* GridRowCountMarker = "ROWCOUNT";

// Splits Script into its entries: batches separated by "go" lines (g and o
// in any case, then CR, the g at the start of the text or after a CR, LF,
// blank or TAB), each followed by a row-count line when RowCounts is on.
std::vector<TGridStatement> SplitGridScript(const String& Script, bool RowCounts);

// The number of characters of a UTF-8 text.
int GridTextLength(const String& Text);

// The worker of a background run: runs the grid's batches and lays the
// results out through Synchronize steps, then frees itself.
class Threadgrid : public TThread {
 public:
  // Starts at once unless CreateSuspended; frees itself when it ends.
  Threadgrid(bool CreateSuspended, TCTLibGrid* Grid);
  // Makes the grid forget the worker (when the grid still holds it).
  ~Threadgrid() override;

  // Asked by the grid when it (or its owner) is being destroyed: from now on
  // the worker writes no cell, fires no event and shows no box.
  void Abandon() { FAbandoned = true; }
  bool Abandoned() const { return FAbandoned; }

 protected:
  void Execute() override;

 private:
  friend class TCTLibGrid;
  TCTLibGrid* FGrid;
  std::unique_ptr<TGridRun> FRun;  // made by the grid before the start
  std::atomic<bool> FAbandoned{false};
  std::atomic<std::thread::id> FThreadId{};  // the worker's, once it runs
};

class TCTLibGrid : public TStringGrid {
 public:
  explicit TCTLibGrid(TComponent* AOwner);
  // Stops and waits for a background run in progress, then frees the grid.
  ~TCTLibGrid() override;
  // The owner's destruction has begun: a background run is stopped while the
  // components it uses (its connection on the same form) still exist.
  void Destroying() override;

  // ---- Published properties ----------------------------------------------
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;
  TBeforeExecEvent BeforeExec;
  TAfterExecEvent AfterExec;
  TBeforeCommandEvent BeforeCommand;
  TOnMaxRowsEvent OnMaxRows;

  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value) { FMsgDialogs = value; }
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value) { FShowDbMessages = value; }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }
  bool TrimResults() const { return FTrimResults; }
  void SetTrimResults(bool value) { FTrimResults = value; }
  bool SelectOnly() const { return FSelectOnly; }
  void SetSelectOnly(bool value) { FSelectOnly = value; }
  bool DisConnectAtEnd() const { return FDisConnectAtEnd; }
  void SetDisConnectAtEnd(bool value) { FDisConnectAtEnd = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  // True when no background worker is held, else the worker's stop flag.
  bool Terminated() const { return GetTerminated(); }
  bool GetTerminated() const;
  // Keeps the first 30 characters, untrimmed.
  const CTObjectname& DbName() const { return FDbName; }
  void SetDbName(const CTObjectname& value) { FDbName = value; }
  const String& Sql() const { return FSql; }
  void SetSql(const String& value) { FSql = value; }
  // Setting it True runs Execute first when Sql has 2 or more characters;
  // when that raises, the value stays as it was.
  bool DesignActive() const { return FDesignActive; }
  void SetDesignActive(bool value);
  bool ShowLineNum() const { return FShowLineNum; }
  void SetShowLineNum(bool value) { FShowLineNum = value; }
  // False also turns KeepHeader off.
  bool ShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool value);
  bool ShowHeaderOnNoRows() const { return FShowHeaderOnNoRows; }
  void SetShowHeaderOnNoRows(bool value) { FShowHeaderOnNoRows = value; }
  bool ShowRowCount() const { return FShowRowCount; }
  void SetShowRowCount(bool value) { FShowRowCount = value; }
  bool Background() const { return FBackground; }
  void SetBackground(bool value) { FBackground = value; }
  // True also turns ShowHeader on.
  bool KeepHeader() const { return FKeepHeader; }
  void SetKeepHeader(bool value);
  int MaxRows() const { return FMaxRows; }
  void SetMaxRows(int value) { FMaxRows = value; }

  // ---- Running -------------------------------------------------------------
  // Runs the script. Returns what the internal query's Execute returned for
  // the last batch sent, 0 when none was sent, and 0 at once with Background
  // on. Raises ECTLibException "Execute is still in progress" while a run is
  // in progress (nothing else happens then), and what CheckDbName raises
  // before anything changes; on the calling thread, a failed batch raises
  // after its row-count line is written.
  int Execute();
  // Empties Sql, then reads the file into it, its lines kept as lines
  // (ReadSqlFile). An unreadable file raises EInOutError and leaves Sql empty.
  void LoadSqlFromFile(const String& FileName);
  // Builds the entry list from Sql and ShowRowCount.
  void SplitStatements();
  // The internal query's BeforeCommand: the next delivered row begins a new
  // result.
  void QueryBeforeCommand(TObject* Sender);

  // ---- State of the last run -------------------------------------------------
  const std::vector<TGridStatement>& Statements() const { return FStatements; }
  // The 1-based number of the batch about to be sent, and its text; set
  // before BeforeCommand fires.
  int StatementNo() const { return FStatementNo; }
  const String& StatementText() const { return FStatementText; }
  // Whether the last batch of a run that ended normally returned rows; set
  // before AfterExec fires.
  bool RowsReturned() const { return FRowsReturned; }
  bool Executing() const { return FExecuting; }
  // The width in pixels every width rule counts per character.
  int CharWidth() const { return FCharWidth; }

  // ---- Message texts, copied in by the internal query ----------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

  // Whether the run that made the internal query runs on a worker.
  bool RunsInBackground() const { return FRunInBackground; }

 private:
  friend class TGridRun;
  friend class Threadgrid;
  // Sets the stop flag of a background run in progress, cancels its command
  // and waits until the worker is gone.
  void StopBackgroundRun();

  CTObjectname FDbName;
  String FSql;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages{smDbMsg, smDbErr};
  AboutString FAbout;
  bool FTrimResults = false;
  bool FSelectOnly = false;
  bool FDisConnectAtEnd = false;
  bool FMonitor = false;
  bool FDesignActive = false;
  bool FShowLineNum = true;
  bool FShowHeader = true;
  bool FShowHeaderOnNoRows = true;
  bool FShowRowCount = true;
  bool FBackground = false;
  bool FKeepHeader = true;
  int FMaxRows = 0;

  int FCharWidth = 9;
  std::vector<TGridStatement> FStatements;
  // Set on the user-interface thread (by the query's BeforeCommand and at the
  // start of a run) and read by the run between its steps.
  std::atomic<bool> FHeaderPending{false};
  int FStatementNo = 0;
  String FStatementText;
  bool FRowsReturned = false;
  bool FExecuting = false;
  std::atomic<bool> FRunInBackground{false};
  Threadgrid* FThread = nullptr;

  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
};
