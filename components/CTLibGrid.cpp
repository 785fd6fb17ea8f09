// TCTLibGrid and Threadgrid: splitting a script, the layout of results in
// the cells, the run on the calling thread and the run on a worker.
//
// One TGridRun holds a run: the settings it copied when it started, the
// internal query and the layout state (the next row to write, the widest
// column count, the widest row number). Its layout steps always run on the
// user-interface thread: directly in a run on that thread, through
// Synchronize in a background run, which gathers the rows it reads into
// steps of several rows so that the user interface is asked rarely. The
// worker itself only talks to the server through the query.
#include "CTLibGrid.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <functional>

#include "CTLibErrorHandling.h"
#include "CTLibExceptions.h"
#include "CTLibQuery.h"
#include "CTLib_DbCheck.h"
#include "Forms.h"
#include "Published.h"
#include "WinApi.h"

namespace {

// Column 0's width: at the start of a background run and before each of its
// no-rows headers; after each send while row numbers are not shown.
constexpr int BackgroundColumn0Width = 15;
constexpr int UnnumberedColumn0Width = 13;
// A background run hands its rows to the user interface once this time has
// passed since its last step, or when this many rows are waiting: every
// step costs the worker a round trip to the user-interface thread (about a
// millisecond and a half while the grid shows), and a bounded step keeps
// that thread's share of a step short.
constexpr auto RowStepInterval = std::chrono::milliseconds(50);
constexpr std::size_t RowsPerStep = 16384;

// Thrown inside a background run once the grid has abandoned it.
struct TRunAbandoned {};

void OnUserInterface(const std::function<void()>& step) { TThread::Synchronize(nullptr, step); }

String RowCountText(int count) { return "(" + IntToStr(count) + " rows affected)"; }

int DigitCount(int number) {
  int digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

bool IsLineOrWordBreak(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// A separator at index g of text: g, o and CR, the g first in the text or
// after a line end, blank or TAB.
bool IsSeparatorAt(const String& text, std::size_t g) {
  if (g + 2 >= text.size()) return false;
  if ((text[g] | 0x20) != 'g' || (text[g + 1] | 0x20) != 'o' || text[g + 2] != '\r') return false;
  return g == 0 || IsLineOrWordBreak(text[g - 1]);
}

bool HoldsPrintable(const String& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) > 32) return true;
  return false;
}

// A query owner's copies of the message texts land on the user-interface
// thread, wherever the query reports.
[[maybe_unused]] const bool registered = [] {
  TQueryOwnerTarget target;
  target.SetErrorText = [](TComponent* owner, const String& text) {
    OnUserInterface([&] { dynamic_cast<TCTLibGrid&>(*owner).SetErrorText(text); });
  };
  target.SetMessageText = [](TComponent* owner, const String& text) {
    OnUserInterface([&] { dynamic_cast<TCTLibGrid&>(*owner).SetMessageText(text); });
  };
  target.SetServerMsg = [](TComponent* owner, const CS_SERVERMSG& msg) {
    OnUserInterface([&] { dynamic_cast<TCTLibGrid&>(*owner).SetServerMsg(msg); });
  };
  target.RunsInBackground = [](TComponent* owner) {
    return dynamic_cast<const TCTLibGrid&>(*owner).RunsInBackground();
  };
  RegisterQueryOwner(typeid(TCTLibGrid), std::move(target));

  auto readOnly = [](TCTLibGrid&, bool) { throw EPropertyError("Property Terminated is read only"); };
  RegisterClass<TCTLibGrid, TStringGrid>("TCTLibGrid")
      .Prop("OnDbError", &TCTLibGrid::OnDbError)
      .Prop("AfterDbError", &TCTLibGrid::AfterDbError)
      .Prop("OnDbMessage", &TCTLibGrid::OnDbMessage)
      .Prop("AfterDbMessage", &TCTLibGrid::AfterDbMessage)
      .Prop("BeforeExec", &TCTLibGrid::BeforeExec)
      .Prop("AfterExec", &TCTLibGrid::AfterExec)
      .Prop("BeforeCommand", &TCTLibGrid::BeforeCommand)
      .Prop("MsgDialogs", &TCTLibGrid::MsgDialogs, &TCTLibGrid::SetMsgDialogs)
      .Prop("ShowDbMessages", &TCTLibGrid::ShowDbMessages, &TCTLibGrid::SetShowDbMessages)
      .Prop("About", &TCTLibGrid::About, &TCTLibGrid::SetAbout)
      .Prop("TrimResults", &TCTLibGrid::TrimResults, &TCTLibGrid::SetTrimResults)
      .Prop("SelectOnly", &TCTLibGrid::SelectOnly, &TCTLibGrid::SetSelectOnly)
      .Prop("DisConnectAtEnd", &TCTLibGrid::DisConnectAtEnd, &TCTLibGrid::SetDisConnectAtEnd)
      .Prop("Monitor", &TCTLibGrid::Monitor, &TCTLibGrid::SetMonitor)
      .Default(false)
      .Prop("Terminated", &TCTLibGrid::Terminated, readOnly)
      .NotStored()
      .Prop("DbName", &TCTLibGrid::DbName, &TCTLibGrid::SetDbName)
      .Prop("Sql", &TCTLibGrid::Sql, &TCTLibGrid::SetSql)
      .Prop("DesignActive", &TCTLibGrid::DesignActive, &TCTLibGrid::SetDesignActive)
      .NotStored()
      .Prop("ShowLineNum", &TCTLibGrid::ShowLineNum, &TCTLibGrid::SetShowLineNum)
      .Prop("ShowHeader", &TCTLibGrid::ShowHeader, &TCTLibGrid::SetShowHeader)
      .Prop("ShowHeaderOnNoRows", &TCTLibGrid::ShowHeaderOnNoRows, &TCTLibGrid::SetShowHeaderOnNoRows)
      .Prop("ShowRowCount", &TCTLibGrid::ShowRowCount, &TCTLibGrid::SetShowRowCount)
      .Prop("Background", &TCTLibGrid::Background, &TCTLibGrid::SetBackground)
      .Default(false)
      .Prop("KeepHeader", &TCTLibGrid::KeepHeader, &TCTLibGrid::SetKeepHeader)
      .Default(true)
      .Prop("OnMaxRows", &TCTLibGrid::OnMaxRows)
      .Prop("MaxRows", &TCTLibGrid::MaxRows, &TCTLibGrid::SetMaxRows);
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Splitting

int GridTextLength(const String& Text) {
  int count = 0;
  for (unsigned char c : Text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::vector<TGridStatement> SplitGridScript(const String& Script, bool RowCounts) {
  const String text = Script + '\r';
  std::vector<TGridStatement> entries;
  auto addBatch = [&](String batch) {
    entries.push_back({TGridStatement::skBatch, std::move(batch)});
    if (RowCounts) entries.push_back({TGridStatement::skRowCount, String()});
  };
  bool found = false;
  std::size_t start = 0;
  for (std::size_t g = 0; g < text.size(); ++g) {
    if (!IsSeparatorAt(text, g)) continue;
    found = true;
    // The batch ends two characters before the g: the character before the
    // go line (the LF of a CR LF line end) is dropped with it.
    addBatch(g > start ? text.substr(start, g - 1 - start) : String());
    start = g + 3;
    if (start < text.size() && text[start] == '\n') ++start;
    g += 1;  // the search goes on at the separator's CR
  }
  if (!found)
    entries.push_back({TGridStatement::skBatch, text});
  else if (HoldsPrintable(text, start))
    addBatch(text.substr(start));
  if (RowCounts && (entries.empty() || entries.back().Kind != TGridStatement::skRowCount))
    entries.push_back({TGridStatement::skRowCount, String()});
  return entries;
}

// ---------------------------------------------------------------------------
// A run

// One delivered row, read from the query: whether it begins a new result,
// its column count, the column names of a new result and its cells (cell 0
// left for the row number).
struct TGridRow {
  bool NewResult = false;
  int Cols = 0;
  std::vector<String> Names;
  std::vector<String> Cells;
};

class TGridRun {
 public:
  // Copies what the run needs of the grid; on the user-interface thread.
  TGridRun(TCTLibGrid& grid, Threadgrid* worker);
  // The run on the calling thread: raises as the query does, and "Command
  // failed" for a batch that was not run without a report.
  int RunForeground();
  // The run on the worker: never raises.
  void RunBackground();
  // The grid goes while the worker waits for one of its steps: the run keeps
  // its query (no longer the grid's) and touches the grid no more.
  void Orphan();
  // Stops the run's own command: a wait for the connection ends at once,
  // a batch under way stops. On the user-interface thread, which alone
  // creates and frees the query.
  void Interrupt();

 private:
  // Runs step on the user-interface thread; in a background run, once the
  // rows waiting have been handed over, and not at all once abandoned.
  void OnUI(const std::function<void()>& step);
  void Sync(const std::function<void()>& step);
  void Fire(const TNotifyEvent& event);
  // Whether the grid has given a background run up.
  bool Abandoned() const;
  TNotifyEvent Guarded(const TNotifyEvent& event) const;

  // Steps on the user-interface thread.
  void CreateQuery();
  void FreeQuery();
  void BeginLayout();
  void AfterSend();
  void ApplyRow(TGridRow& row);
  void SetRowNumberText(String& cell) const;
  void RowCountLine(int count);
  void FailureRow(int count);
  void NoRowsHeader(const std::vector<String>& names);
  void FinishNormally(bool rowsReturned);
  void Widen(int col, const String& text);
  void GrowColumns(int cols);

  // Reading the query: the delivered row into `row`, whose buffers are
  // used again.
  void Capture(TGridRow& row);
  std::vector<String> ColumnNames() const;
  bool NoRowsHeaderDue() const;
  int SendBatch(const String& text);

  // The background run's own steps.
  void Deliver(TGridRow row);
  void FlushRows();
  bool SendInBackground(const String& text);
  void EndFailedBatch();
  void EndByException(std::exception_ptr failure);
  void FreeQueryQuietly();

  TCTLibGrid& FGrid;
  Threadgrid* FWorker;  // null on the calling thread

  // The grid's settings as the run found them.
  std::vector<TGridStatement> FStatements;
  CTObjectname FDbName;
  bool FMonitor, FTrimResults, FSelectOnly, FDisConnectAtEnd, FShowLineNum, FShowHeader, FShowHeaderOnNoRows,
      FKeepHeader;
  int FMaxRows;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages;
  TNotifyEvent FOnDbError, FAfterDbError, FOnDbMessage, FAfterDbMessage, FOnMaxRows;
  int FCharWidth;

  TCTLibQuery* FQuery = nullptr;
  // The layout: the next row to write, the widest column count and row
  // number width, the current result's row number and column count.
  int FR = 0;
  int FWmax = 1;
  int FDigits = 0;
  int FRowNo = 1;
  int FResultCols = 0;
  bool FFirstDataRow = true;
  bool FLaidOut = false;
  bool FOrphaned = false;  // the grid is gone

  std::vector<TGridRow> FWaiting;
  std::chrono::steady_clock::time_point FLastStep;
};

TGridRun::TGridRun(TCTLibGrid& grid, Threadgrid* worker)
    : FGrid(grid),
      FWorker(worker),
      FStatements(grid.FStatements),
      FDbName(grid.FDbName),
      FMonitor(grid.FMonitor),
      FTrimResults(grid.FTrimResults),
      FSelectOnly(grid.FSelectOnly),
      FDisConnectAtEnd(grid.FDisConnectAtEnd),
      FShowLineNum(grid.FShowLineNum),
      FShowHeader(grid.FShowHeader),
      FShowHeaderOnNoRows(grid.FShowHeaderOnNoRows),
      FKeepHeader(grid.FKeepHeader),
      FMaxRows(grid.FMaxRows),
      FMsgDialogs(grid.FMsgDialogs),
      FShowDbMessages(grid.FShowDbMessages),
      FOnDbError(grid.OnDbError),
      FAfterDbError(grid.AfterDbError),
      FOnDbMessage(grid.OnDbMessage),
      FAfterDbMessage(grid.AfterDbMessage),
      FOnMaxRows(grid.OnMaxRows),
      FCharWidth(grid.FCharWidth),
      FLastStep(std::chrono::steady_clock::now()) {}

void TGridRun::OnUI(const std::function<void()>& step) {
  if (!FWorker) {
    step();
    return;
  }
  FlushRows();
  Sync(step);
}

void TGridRun::Sync(const std::function<void()>& step) {
  if (FWorker->Abandoned()) throw TRunAbandoned{};
  TThread::Synchronize(FWorker, [&] {
    if (!FWorker->Abandoned()) step();
  });
  if (FWorker->Abandoned()) throw TRunAbandoned{};
}

// The handler is copied first: it may free the grid that holds it.
void TGridRun::Fire(const TNotifyEvent& event) {
  const TNotifyEvent handler = event;
  if (handler) handler(&FGrid);
}

bool TGridRun::Abandoned() const { return FWorker && FWorker->Abandoned(); }

void TGridRun::Interrupt() {
  if (FQuery) FQuery->InterruptCommand();
}

void TGridRun::Orphan() {
  FOrphaned = true;
  if (FQuery) FGrid.RemoveComponent(FQuery);
}

// The grid's handlers as the query gets them: silent once the run is
// abandoned.
TNotifyEvent TGridRun::Guarded(const TNotifyEvent& event) const {
  if (!event) return {};
  Threadgrid* worker = FWorker;
  return [event, worker](TObject* sender) {
    if (!worker || !worker->Abandoned()) event(sender);
  };
}

// ---- Steps on the user-interface thread

void TGridRun::CreateQuery() {
  FGrid.FRowsReturned = false;
  FGrid.FRunInBackground = FWorker != nullptr;
  FQuery = new TCTLibQuery(&FGrid);
  TCTLibGrid* grid = &FGrid;
  Threadgrid* worker = FWorker;
  FQuery->BeforeCommand = [grid, worker](TObject* sender) {
    if (!worker || !worker->Abandoned()) grid->QueryBeforeCommand(sender);
  };
  FQuery->SetDbName(FDbName);
  FQuery->SetMonitor(FMonitor);
  FQuery->SetTrimResults(FTrimResults);
  FQuery->SetMaxRows(FMaxRows);
  FQuery->SetMsgDialogs(FMsgDialogs);
  FQuery->SetShowDbMessages(FShowDbMessages);
  FQuery->OnDbError = Guarded(FOnDbError);
  FQuery->AfterDbError = Guarded(FAfterDbError);
  FQuery->OnDbMessage = Guarded(FOnDbMessage);
  FQuery->AfterDbMessage = Guarded(FAfterDbMessage);
  if (FOnMaxRows) FQuery->OnMaxRows = Guarded(FOnMaxRows);
  if (FSelectOnly) {
    FQuery->SetIsCursor(true);
    FQuery->SetReadOnly(true);
  }
  FGrid.FStatementNo = 0;
}

void TGridRun::FreeQuery() {
  delete FQuery;
  FQuery = nullptr;
  if (!FOrphaned) FGrid.FRunInBackground = false;
}

void TGridRun::BeginLayout() {
  Fire(FGrid.BeforeExec);
  if (Abandoned()) return;  // the handler freed the grid
  TCTLibGrid& g = FGrid;
  g.ClearRows(g.FixedRows() > 0 ? g.FixedRows() - 1 : 0);
  FR = g.FixedRows();
  if (FKeepHeader && FShowHeader) {
    if (g.FixedRows() == 0) {
      // A fixed row needs a row below it.
      if (g.RowCount() < 2) g.SetRowCount(2);
      g.SetFixedRows(1);
    }
    FR = g.FixedRows() - 1;
  }
  g.SetColCount(2);
  FWmax = 1;
  FDigits = 0;
  g.Refresh();
  g.FHeaderPending = true;
  FFirstDataRow = true;
  g.SetRowCount(g.FixedRows() + 1);
  if (FWorker) g.SetColWidths(0, BackgroundColumn0Width);
  FLaidOut = true;
}

void TGridRun::AfterSend() {
  if (!FShowLineNum) FGrid.SetColWidths(0, UnnumberedColumn0Width);
}

void TGridRun::Widen(int col, const String& text) {
  const int current = FGrid.ColWidths(col);
  // A text has no more characters than bytes: most fit by their bytes alone,
  // without counting.
  if (text.size() * static_cast<std::size_t>(FCharWidth) <= static_cast<std::size_t>(current)) return;
  const int width = GridTextLength(text) * FCharWidth;
  if (width > current) FGrid.SetColWidths(col, width);
}

void TGridRun::GrowColumns(int cols) {
  FWmax = std::max(FWmax, cols);
  FGrid.SetColCount(FWmax + 1);
}

void TGridRun::ApplyRow(TGridRow& row) {
  TCTLibGrid& g = FGrid;
  if (row.NewResult) {
    FRowNo = 1;
    FResultCols = row.Cols;
    GrowColumns(FResultCols);
    if (FShowHeader) {
      std::vector<String> header(static_cast<std::size_t>(FResultCols) + 1);
      header[0] = " ";
      for (int c = 1; c <= FResultCols; ++c) {
        const String& name = row.Names[static_cast<std::size_t>(c - 1)];
        Widen(c, name);
        header[static_cast<std::size_t>(c)] = name;
      }
      g.SetRows(FR, header, g.RowCount() + 1);
      ++FR;
    }
  }
  // The row count grows with the row's texts, in one change notice.
  int rowCount = g.RowCount();
  if (FFirstDataRow)
    FFirstDataRow = false;
  else
    ++rowCount;
  SetRowNumberText(row.Cells[0]);
  FDigits = std::max(FDigits, DigitCount(FRowNo));
  g.SetColWidths(0, FCharWidth * FDigits + 5);
  for (int c = 1; c <= FResultCols && c < static_cast<int>(row.Cells.size()); ++c) {
    String& value = row.Cells[static_cast<std::size_t>(c)];
    Widen(c, value);
    if (value.empty()) value = " ";
  }
  g.SetRows(FR, row.Cells, rowCount);
  ++FR;
  ++FRowNo;
  FResultCols = row.Cols;
  GrowColumns(FResultCols);
}

// Column 0 of a data row: its number, or one blank without numbers and in
// row 0; written into the buffer the row uses again.
void TGridRun::SetRowNumberText(String& cell) const {
  if (!FShowLineNum || FR <= 0) {
    cell.assign(1, ' ');
    return;
  }
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, FRowNo).ptr;
  cell.assign(digits, static_cast<std::size_t>(end - digits));
}

void TGridRun::RowCountLine(int count) {
  TCTLibGrid& g = FGrid;
  g.SetCells(1, FR, RowCountText(count));
  for (int i = 0; i < 2; ++i) {
    g.SetRowCount(g.RowCount() + 1);
    ++FR;
  }
}

void TGridRun::FailureRow(int count) {
  TCTLibGrid& g = FGrid;
  const String text = RowCountText(count);
  g.SetCells(1, FR, text);
  g.SetColWidths(1, GridTextLength(text) * FCharWidth);
  g.SetRowCount(g.RowCount() + 1);
}

void TGridRun::NoRowsHeader(const std::vector<String>& names) {
  TCTLibGrid& g = FGrid;
  FResultCols = static_cast<int>(names.size());
  GrowColumns(FResultCols);
  for (int c = 1; c <= FResultCols; ++c) {
    const String& name = names[static_cast<std::size_t>(c - 1)];
    Widen(c, name);
    g.SetCells(c, FR, name);
  }
  ++FR;
  g.SetRowCount(g.RowCount() + 1);
}

void TGridRun::FinishNormally(bool rowsReturned) {
  FGrid.FRowsReturned = rowsReturned;
  FreeQuery();
  if (FDisConnectAtEnd)
    if (TCTLibDatabase* db = FindDatabase(FDbName)) db->DisConnect();
  Fire(FGrid.AfterExec);
}

// ---- Reading the query

std::vector<String> TGridRun::ColumnNames() const {
  std::vector<String> names;
  const int cols = FQuery->ColCount();
  for (int c = 1; c <= cols; ++c)
    names.push_back(c <= 255 ? FQuery->GetColName(static_cast<std::uint8_t>(c)) : String());
  return names;
}

void TGridRun::Capture(TGridRow& row) {
  // A handler the query fired while it read the row may have freed the grid.
  if (Abandoned()) throw TRunAbandoned{};
  // Read before it is cleared: most rows continue a result.
  row.NewResult = FGrid.FHeaderPending.load() && FGrid.FHeaderPending.exchange(false);
  row.Cols = FQuery->ColCount();
  if (row.NewResult && FShowHeader) row.Names = ColumnNames();
  row.Cells.resize(static_cast<std::size_t>(row.Cols) + 1);
  for (int c = 1; c <= row.Cols; ++c) row.Cells[static_cast<std::size_t>(c)] = FQuery->GetValue(c);
}

bool TGridRun::NoRowsHeaderDue() const {
  return FQuery->GetRowCount() == 0 && FShowHeaderOnNoRows && FShowHeader;
}

// Sends one batch on the calling thread; a failed send writes its row-count
// line and raises.
int TGridRun::SendBatch(const String& text) {
  FQuery->SetSql(text);
  ++FGrid.FStatementNo;
  FGrid.FStatementText = text;
  Fire(FGrid.BeforeCommand);
  int result = 0;
  try {
    result = FQuery->Execute();
  } catch (...) {
    FailureRow(FQuery->GetRowCount());
    throw;
  }
  // A batch that never ran (connection lost, no command, a send refused)
  // fails like one the server refused, instead of passing for a success.
  if (result == 0) {
    FailureRow(FQuery->GetRowCount());
    throw ECTLibException("Command failed");
  }
  return result;
}

int TGridRun::RunForeground() {
  CreateQuery();
  try {
    BeginLayout();
    int result = 0;
    for (const TGridStatement& entry : FStatements) {
      if (entry.Kind == TGridStatement::skRowCount) {
        RowCountLine(FQuery->GetRowCount());
        continue;
      }
      result = SendBatch(entry.Text);
      AfterSend();
      TGridRow row;
      while (FQuery->FetchNext()) {
        Capture(row);
        ApplyRow(row);
      }
      if (NoRowsHeaderDue()) NoRowsHeader(ColumnNames());
    }
    FinishNormally(FQuery->GetRowsReturned());
    return result;
  } catch (...) {
    FreeQuery();
    throw;
  }
}

// ---- The background run

void TGridRun::Deliver(TGridRow row) {
  FWaiting.push_back(std::move(row));
  if (FWaiting.size() >= RowsPerStep || std::chrono::steady_clock::now() - FLastStep >= RowStepInterval)
    FlushRows();
}

void TGridRun::FlushRows() {
  if (FWaiting.empty()) return;
  Sync([&] {
    for (TGridRow& row : FWaiting) ApplyRow(row);
  });
  FWaiting.clear();
  FLastStep = std::chrono::steady_clock::now();
}

// Sends one batch from the worker: the login, when one is due, runs on the
// user-interface thread first. False when the batch failed.
bool TGridRun::SendInBackground(const String& text) {
  FQuery->SetSql(text);
  OnUI([&] {
    ++FGrid.FStatementNo;
    FGrid.FStatementText = text;
    Fire(FGrid.BeforeCommand);
  });
  bool found = false;
  bool connected = false;
  OnUI([&] {
    TCTLibDatabase* db = FindDatabase(FDbName);
    if (!db) return;
    found = true;
    if (!db->Connected()) db->Connect();
    connected = db->Connected();
  });
  if (found && !connected) {
    OnUI([] { MessageBoxA(GetActiveWindow(), "Could not login to Server", CTLibErrorCaption, MB_ICONERROR); });
    return false;
  }
  return FQuery->Execute() == CS_SUCCEED;
}

void TGridRun::EndFailedBatch() {
  const int count = FQuery->GetRowCount();
  OnUI([&] {
    FailureRow(count);
    FreeQuery();
  });
  FWorker->Terminate();
}

// Frees the query once the run is abandoned: the grid waits for that.
void TGridRun::FreeQueryQuietly() {
  if (!FQuery) return;
  try {
    TThread::Synchronize(FWorker, [this] { FreeQuery(); });
  } catch (...) {
    // The query's own clean-up failed; the grid frees what is left.
  }
}

// An exception on the worker ends the run as a failed batch does and is
// shown in a box on the user-interface thread.
void TGridRun::EndByException(std::exception_ptr failure) {
  try {
    const int count = FQuery ? FQuery->GetRowCount() : 0;
    OnUI([&] {
      if (FLaidOut && FQuery) FailureRow(count);
      FreeQuery();
    });
    OnUI([&] {
      try {
        std::rethrow_exception(failure);
      } catch (...) {
        Application->HandleException(&FGrid);
      }
    });
  } catch (...) {
    FreeQueryQuietly();
  }
  FWorker->Terminate();
}

void TGridRun::RunBackground() {
  try {
    OnUI([&] { CreateQuery(); });
    OnUI([&] { BeginLayout(); });
    for (const TGridStatement& entry : FStatements) {
      if (entry.Kind == TGridStatement::skRowCount) {
        const int count = FQuery->GetRowCount();
        OnUI([&] { RowCountLine(count); });
        continue;
      }
      if (!SendInBackground(entry.Text)) return EndFailedBatch();
      OnUI([&] { AfterSend(); });
      while (FQuery->Next()) {
        TGridRow row;
        Capture(row);
        Deliver(std::move(row));
      }
      FlushRows();
      // A server error while the rows came has been shown by the query's
      // reporting, which delivers no further row of the batch; the run goes
      // on with the next entry, as a run on the calling thread cannot (its
      // reporting raises).
      if (NoRowsHeaderDue()) {
        const std::vector<String> names = ColumnNames();
        OnUI([&] {
          FGrid.SetColWidths(0, BackgroundColumn0Width);
          NoRowsHeader(names);
        });
      }
    }
    const bool rowsReturned = FQuery->GetRowsReturned();
    OnUI([&] { FinishNormally(rowsReturned); });
  } catch (const TRunAbandoned&) {
    FreeQueryQuietly();
  } catch (...) {
    if (FWorker->Abandoned())
      FreeQueryQuietly();
    else
      EndByException(std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// Threadgrid

Threadgrid::Threadgrid(bool CreateSuspended, TCTLibGrid* Grid)
    : TThread(CreateSuspended), FGrid(Grid), FRun(std::make_unique<TGridRun>(*Grid, this)) {
  SetFreeOnTerminate(true);
}

Threadgrid::~Threadgrid() {
  if (FGrid && FGrid->FThread == this) {
    FGrid->FThread = nullptr;
    FGrid->FExecuting = false;
  }
}

void Threadgrid::Execute() {
  FThreadId = std::this_thread::get_id();
  FRun->RunBackground();
}

// ---------------------------------------------------------------------------
// TCTLibGrid

TCTLibGrid::TCTLibGrid(TComponent* AOwner) : TStringGrid(AOwner) {
  SetDefaultRowHeight(20);
  SetRowCount(2);
  SetColCount(2);
  SetFixedRows(1);
  Font().SetName("Courier");
  Font().SetSize(9);
  SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                          goDrawFocusSelected, goColSizing, goTabs, goThumbTracking});
  FCharWidth = 9;
}

TCTLibGrid::~TCTLibGrid() { StopBackgroundRun(); }

void TCTLibGrid::Destroying() {
  StopBackgroundRun();
  TStringGrid::Destroying();
}

void TCTLibGrid::StopBackgroundRun() {
  Threadgrid* worker = FThread;
  if (!worker) return;
  worker->Abandon();
  worker->Terminate();
  // Only the run's own command is stopped: a cancel of the connection would
  // stop whichever command holds it, perhaps another component's whose
  // turn the run waits for.
  if (ServingStepOf(worker->FThreadId.load())) {
    // Freed from a step the worker waits for (a handler of this very run):
    // waiting for the worker here would wait for this thread itself. The
    // run goes on alone to its end, now abandoned, touching the grid no
    // more, and frees its query there.
    worker->FRun->Interrupt();
    worker->FRun->Orphan();
    worker->FGrid = nullptr;
    FThread = nullptr;
    FExecuting = false;
    return;
  }
  // The cancel is repeated until the worker has gone: one that came before
  // the worker's send (or before its query had a command) stops nothing.
  while (FThread == worker) {
    worker->FRun->Interrupt();
    ServeSynchronizeUntil([this, worker] { return FThread != worker; }, 50);
  }
}

bool TCTLibGrid::GetTerminated() const { return FThread ? FThread->Terminated() : true; }

void TCTLibGrid::SetDesignActive(bool value) {
  if (value && GridTextLength(FSql) >= 2) Execute();
  FDesignActive = value;
}

void TCTLibGrid::SetShowHeader(bool value) {
  FShowHeader = value;
  if (!value) FKeepHeader = false;
}

void TCTLibGrid::SetKeepHeader(bool value) {
  FKeepHeader = value;
  if (value) FShowHeader = true;
}

void TCTLibGrid::LoadSqlFromFile(const String& FileName) {
  FSql.clear();
  String text;
  ReadSqlFile(FileName, text);
  FSql = std::move(text);
}

void TCTLibGrid::SplitStatements() { FStatements = SplitGridScript(FSql, FShowRowCount); }

void TCTLibGrid::QueryBeforeCommand(TObject*) { FHeaderPending = true; }

int TCTLibGrid::Execute() {
  if (FExecuting || FThread) throw ECTLibException("Execute is still in progress");
  CheckDbName(FDbName);
  FExecuting = true;
  struct EndOfRun {
    bool& Executing;
    bool Keep = false;
    ~EndOfRun() {
      if (!Keep) Executing = false;
    }
  } end{FExecuting};
  SplitStatements();
  if (FBackground) {
    // The worker holds the run from here on; it ends FExecuting when it goes.
    FThread = TThread::Create<Threadgrid>(false, this);
    end.Keep = true;
    return 0;
  }
  TGridRun run(*this, nullptr);
  return run.RunForeground();
}
