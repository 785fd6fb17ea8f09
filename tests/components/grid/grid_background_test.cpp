// The background run of TCTLibGrid against the embedded server: the layout
// and events it shares with the run on the calling thread and what it does
// differently (column 0 at 15 pixels, the failed-batch end, Terminated), a
// login on the user-interface thread through the dialog, a second run
// refused, the user interface answering while a batch waits for another
// connection's lock, one command at a time on the connection, destruction
// in the middle of a run, an exception on the worker, and the monitor lines
// with the grid's window handle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "CTLibExceptions.h"
#include "DialogSeam.h"
#include "FailureText.h"
#include "Forms.h"
#include "GridFixture.h"
#include "MessageBoxSeam.h"
#include "StdCtrls.h"
#include "CTLibContext.h"
#include "ctliblogin.h"

namespace {

using gridtest::Cells;
using gridtest::GridCells;
using gridtest::WaitForRun;

// A transaction of another connection that holds the write lock of a table
// until it is released.
class LockHolder {
 public:
  explicit LockHolder(const std::string& table) { FRaw.Run("begin tran insert " + table + " values (0)"); }
  ~LockHolder() { Release(); }
  void Release() {
    std::lock_guard lock(FLock);
    if (FReleased) return;
    FReleased = true;
    FRaw.Run("rollback tran");
  }

 private:
  cp::RawConnection FRaw;
  std::mutex FLock;
  bool FReleased = false;
};

// The default context's CS_TIMEOUT cut to a few seconds for a test, so
// that a wait nothing wakes ends there instead of at the default minute.
class ShortTimeOut {
 public:
  explicit ShortTimeOut(int seconds) : FContext(FindContext("default")) {
    if (!FContext) return;
    FSeconds = FContext->TimeOut();
    FContext->SetTimeOut(seconds);
  }
  ~ShortTimeOut() {
    if (FContext) FContext->SetTimeOut(FSeconds);
  }

 private:
  TCTLibContext* FContext;
  int FSeconds = 60;
};

class GridBackgroundTest : public gridtest::GridTest {
 protected:
  void SetUp() override {
    gridtest::GridTest::SetUp();
    boxes.AnswerAlways(IDOK);
    grid->SetBackground(true);
  }
  // Serves Synchronize steps until `ready` or the time has passed.
  static bool ServeUntil(const std::function<bool()>& ready, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      CheckSynchronize(10);
    }
    return true;
  }
  static void ServeFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) CheckSynchronize(5);
  }
  TMessageBoxRecorder boxes;
};

TEST_F(GridBackgroundTest, LaysOutAsOnTheCallingThreadWithItsOwnColumnZero) {
  Run("create table blay1 (a int, b varchar(10)) insert blay1 values (1, 'x') insert blay1 values (2, '') "
      "create table blay2 (c int) insert blay2 values (0) insert blay2 values (0)");
  grid->SetSql("select a, b from blay1\r\ngo\r\nupdate blay2 set c = 1");
  std::vector<String> events;
  std::vector<int> widthAtCommand;
  bool onlyOnTheUserInterface = true;
  auto note = [&](TObject* s, const String& what) {
    EXPECT_EQ(s, grid.get());
    onlyOnTheUserInterface = onlyOnTheUserInterface && IsMainThread();
    events.push_back(what);
  };
  grid->BeforeExec = [&](TObject* s) { note(s, "BeforeExec"); };
  grid->BeforeCommand = [&](TObject* s) {
    note(s, "BeforeCommand " + IntToStr(grid->StatementNo()));
    widthAtCommand.push_back(grid->ColWidths(0));
    EXPECT_FALSE(grid->Terminated());
  };
  grid->AfterExec = [&](TObject* s) { note(s, "AfterExec"); };

  EXPECT_EQ(grid->Execute(), 0);
  EXPECT_TRUE(grid->Executing());
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_TRUE(grid->Terminated());
  EXPECT_EQ(events, (std::vector<String>{"BeforeExec", "BeforeCommand 1", "BeforeCommand 2", "AfterExec"}));
  EXPECT_TRUE(onlyOnTheUserInterface);
  EXPECT_EQ(widthAtCommand, (std::vector<int>{15, 14}));
  EXPECT_EQ(GridCells(*grid, 3),
            (Cells{{" ", "a", "b"}, {"1", "1", "x"}, {"2", "2", " "}, {"", "(2 rows affected)", ""}, {"", "", ""},
                   {"", "(2 rows affected)", ""}, {"", "", ""}, {"", "", ""}}));
  EXPECT_EQ(grid->ComponentCount(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Ten rows widen column 0 to two digits (23 pixels) before the no-rows
// header of the second batch takes it back to 15.
TEST_F(GridBackgroundTest, ColumnZeroIsFifteenBeforeANoRowsHeader) {
  Run("create table bnone (p int) create table bten (n int) declare @i int select @i = 1 "
      "while @i <= 10 begin insert bten values (@i) select @i = @i + 1 end");
  grid->SetSql("select n from bten\r\ngo\r\nselect p from bnone");
  std::vector<int> widthAtCommand;
  grid->BeforeCommand = [&](TObject*) { widthAtCommand.push_back(grid->ColWidths(0)); };
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_EQ(widthAtCommand, (std::vector<int>{15, 23}));
  EXPECT_EQ(grid->ColWidths(0), 15);
  EXPECT_EQ(grid->Cells(0, 10), "10");
  EXPECT_EQ(grid->Cells(1, 13), "p");  // after the row-count line and its blank row
}

TEST_F(GridBackgroundTest, ARefusedBatchEndsTheRunAndLeavesTheConnection) {
  grid->SetDisConnectAtEnd(true);
  bool after = false;
  grid->AfterExec = [&](TObject*) { after = true; };
  grid->SetSql("select first = 1\r\ngo\r\nselect * from no_such_table\r\ngo\r\nselect third = 3");
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_TRUE(grid->Terminated());
  EXPECT_EQ(grid->StatementNo(), 2);
  EXPECT_FALSE(after);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(GridCells(*grid, 2),
            (Cells{{" ", "first"}, {"1", "1"}, {"", "(1 rows affected)"}, {"", ""}, {"", "(0 rows affected)"},
                   {"", ""}}));
  EXPECT_NE(grid->ErrorText().find("no_such_table"), String::npos);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "CT-Library error");
  EXPECT_EQ(shown[0].Thread, MainThreadID());
}

// The error is shown, the batch delivers no further row, and the run goes
// on with the row-count line and the next batch.
TEST_F(GridBackgroundTest, AServerErrorWhileRowsComeIsShownAndTheRunGoesOn) {
  Run("create table bfetch (a int) insert bfetch values (1)");
  grid->SetSql("select a from bfetch\r\nselect * from no_such_table\r\nselect never = 'seen'\r\ngo\r\n"
               "insert bfetch values (9)");
  bool after = false;
  grid->AfterExec = [&](TObject*) { after = true; };
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_EQ(grid->StatementNo(), 2);
  EXPECT_TRUE(after);
  auto check = NewQuery("select count(*) from bfetch where a = 9");
  ASSERT_EQ(check->Execute(), CS_SUCCEED);
  ASSERT_TRUE(check->FetchNext());
  EXPECT_EQ(check->GetValue(1), "1");  // the next batch ran
  const Cells cells = GridCells(*grid, 2);
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], (std::vector<String>{" ", "a"}));
  EXPECT_EQ(cells[1], (std::vector<String>{"1", "1"}));
  EXPECT_EQ(cells[2], (std::vector<String>{"", "(1 rows affected)"}));  // the row the batch delivered
  EXPECT_EQ(cells[4], (std::vector<String>{"", "(1 rows affected)"}));
  EXPECT_EQ(cells[6], (std::vector<String>{"", ""}));
  for (const auto& row : cells)
    for (const String& text : row) EXPECT_EQ(text.find("never"), String::npos);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].Text.find("no_such_table"), String::npos) << shown[0].Text;
  EXPECT_EQ(shown[0].Thread, MainThreadID());
}

TEST_F(GridBackgroundTest, TheLoginRunsOnTheUserInterfaceThroughTheDialog) {
  db->DisConnect();
  db->SetLoginPrompt(true);
  std::thread::id connectedOn;
  db->BeforeConnect = [&](TObject*) { connectedOn = std::this_thread::get_id(); };
  TDialogRecorder dialogs;
  dialogs.SetAnswer([](TDialogRequest& request) {
    auto* dialog = dynamic_cast<TCTPasswordDlg*>(request.Form);
    EXPECT_NE(dialog, nullptr);
    if (dialog) dialog->Password->SetText(cp::kSaPassword);
    return mrOk;
  });
  grid->SetSql("select logged = 'in'");
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  const auto shown = dialogs.Records();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Thread, MainThreadID());
  EXPECT_EQ(connectedOn, MainThreadID());
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(grid->Cells(1, 1), "in");
}

TEST_F(GridBackgroundTest, ACancelledLoginEndsTheRunAsAFailedBatch) {
  db->DisConnect();
  db->SetLoginPrompt(true);
  TDialogRecorder dialogs;
  dialogs.SetAnswer([](TDialogRequest&) { return mrCancel; });
  grid->SetSql("select 1");
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(grid->Cells(1, 0), "(0 rows affected)");
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Could not login to Server");
}

TEST_F(GridBackgroundTest, WhileABatchWaitsForALockTheUserInterfaceAnswersAndASecondRunIsRefused) {
  Run("create table block1 (a int)");
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  grid->SetParent(&form);
  form.Show();

  auto lock = std::make_unique<LockHolder>("block1");
  grid->SetSql("select before = 1\r\ngo\r\ninsert block1 values (1)\r\ngo\r\nselect after = 2");
  grid->Execute();
  ASSERT_TRUE(ServeUntil([&] { return grid->StatementNo() == 2; }));
  ServeFor(200);
  // The insert cannot end while the lock is held: the run is still waiting.
  EXPECT_TRUE(grid->Executing());
  EXPECT_FALSE(grid->Terminated());

  const Cells before = GridCells(*grid, 3);
  const auto entries = grid->Statements();
  grid->SetSql("select other = 3");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { grid->Execute(); }), "Execute is still in progress");
  grid->SetBackground(false);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { grid->Execute(); }), "Execute is still in progress");
  EXPECT_EQ(GridCells(*grid, 3), before);
  EXPECT_EQ(grid->Statements(), entries);

  SendKey(*edit, 'A');
  Application->ProcessMessages();
  grid->Repaint();
  EXPECT_EQ(edit->Text(), "a");
  EXPECT_TRUE(grid->Executing());

  lock->Release();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_EQ(grid->Cells(1, 4), "(1 rows affected)");
  EXPECT_EQ(grid->Cells(1, 6), "after");
  form.Hide();
  grid->SetParent(nullptr);
}

TEST_F(GridBackgroundTest, TheUserInterfaceWaitsItsTurnOnTheConnection) {
  Run("create table bturn (a int)");
  auto lock = std::make_unique<LockHolder>("bturn");
  grid->SetSql("insert bturn values (1)\r\ngo\r\nselect n = count(*) from bturn");
  grid->Execute();
  ASSERT_TRUE(ServeUntil([&] { return grid->StatementNo() == 1; }));
  ServeFor(200);
  // The worker's command holds the connection while it waits; a command of
  // the user interface waits its turn (serving the worker's steps) instead
  // of failing, once the other connection lets go.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock->Release();
  });
  auto query = NewQuery("select answer = 42");
  EXPECT_EQ(query->Execute(), CS_SUCCEED);
  ASSERT_TRUE(query->FetchNext());
  EXPECT_EQ(query->GetValue(1), "42");
  while (query->FetchNext()) {
  }
  releaser.join();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_EQ(grid->Cells(1, 0), "(1 rows affected)");
  EXPECT_EQ(grid->Cells(1, 3), "1");
}

TEST_F(GridBackgroundTest, DestroyingTheFormMidRunStopsTheWorkerBeforeTheConnectionGoes) {
  Run("create table bgone (a int)");
  auto* form = new TForm(nullptr);
  auto* formGrid = new TCTLibGrid(form);  // created first, so freed last
  auto* formDb = new TCTLibDatabase(form);
  formDb->SetName("fdb");
  formDb->SetServerName(cp::kServer);
  formDb->SetUserName("sa");
  formDb->SetPassword(cp::kSaPassword);
  formDb->SetLoginPrompt(false);
  formDb->SetConProps(TConProps{cpConnect_Only});
  formDb->Connect();
  ASSERT_TRUE(formDb->Connected());
  formGrid->SetParent(form);
  form->Show();

  auto lock = std::make_unique<LockHolder>("bgone");
  formGrid->SetDbName("fdb");
  formGrid->SetBackground(true);
  formGrid->SetSql("insert bgone values (1)\r\ngo\r\nselect after = 2");
  std::atomic<int> eventsAfterStop{0};
  std::atomic<bool> stopping{false};
  formGrid->BeforeCommand = [&](TObject*) {
    if (stopping) ++eventsAfterStop;
  };
  formGrid->AfterExec = [&](TObject*) { ++eventsAfterStop; };
  formGrid->Execute();
  ASSERT_TRUE(ServeUntil([&] { return formGrid->StatementNo() == 1; }));
  ServeFor(200);

  // Should the cancel not end the wait, the lock is let go after a while and
  // the test fails instead of hanging.
  std::mutex m;
  std::condition_variable cv;
  bool destroyed = false;
  std::atomic<bool> forced{false};
  std::thread watchdog([&] {
    std::unique_lock guard(m);
    if (!cv.wait_for(guard, std::chrono::seconds(20), [&] { return destroyed; })) {
      forced = true;
      lock->Release();
    }
  });
  boxes.Clear();
  stopping = true;
  delete form;
  {
    std::lock_guard guard(m);
    destroyed = true;
  }
  cv.notify_all();
  watchdog.join();
  EXPECT_FALSE(forced);
  EXPECT_EQ(eventsAfterStop, 0);
  for (const auto& box : boxes.Boxes()) ADD_FAILURE() << "box after the stop: " << box.Caption << ": " << box.Text;
  EXPECT_EQ(FindDatabase("fdb"), nullptr);
  EXPECT_TRUE(db->Connected());  // the other connection is untouched
}

// Another query holds the connection with rows still to read; the run's
// batch waits its turn. Freeing the grid (alone, or with its form) wakes
// the waiting worker at once and stops nothing but the run's own command:
// the other query reads its remaining rows.
TEST_F(GridBackgroundTest, FreeingTheGridWhileItsRunWaitsForTheConnectionReturnsAtOnce) {
  Run("create table bturn3 (a int) insert bturn3 values (1) insert bturn3 values (2) insert bturn3 values (3)");
  ShortTimeOut timeout(10);

  for (const bool withForm : {false, true}) {
    SCOPED_TRACE(withForm ? "the form freed" : "the grid freed");
    auto other = NewQuery("select a from bturn3 order by a");
    ASSERT_EQ(other->Execute(), CS_SUCCEED);
    ASSERT_TRUE(other->FetchNext());
    EXPECT_EQ(other->GetValue(1), "1");

    auto* form = new TForm(nullptr);
    auto* runGrid = new TCTLibGrid(withForm ? form : nullptr);
    runGrid->SetDbName("qdb");
    runGrid->SetBackground(true);
    runGrid->SetSql("select waiting = 1");
    runGrid->Execute();
    ServeFor(300);
    EXPECT_TRUE(runGrid->Executing()) << "the run should still wait for the connection";

    const auto start = std::chrono::steady_clock::now();
    if (!withForm) delete runGrid;
    delete form;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // The other query's rows are all still there.
    EXPECT_EQ(Rows(*other), (std::vector<std::vector<String>>{{"2"}, {"3"}}));
    EXPECT_TRUE(other->ErrorText().empty()) << other->ErrorText();
  }
  EXPECT_TRUE(db->Connected());
}

// The connection is closed (with force, as DisConnect closes a busy one)
// while the run's batch waits for another connection's lock: the close
// stops and waits for the worker's call, returns at once, the run ends as
// at a failed batch, and the grid runs again once the connection is back.
TEST_F(GridBackgroundTest, DisconnectingWhileTheRunsBatchWaitsEndsTheRunAtOnce) {
  ShortTimeOut timeout(10);
  Run("create table bdisc (a int)");
  auto lock = std::make_unique<LockHolder>("bdisc");
  bool after = false;
  grid->AfterExec = [&](TObject*) { after = true; };
  grid->SetSql("insert bdisc values (1)\r\ngo\r\nselect after = 2");
  grid->Execute();
  ASSERT_TRUE(ServeUntil([&] { return grid->StatementNo() == 1; }));
  ServeFor(200);
  EXPECT_TRUE(grid->Executing()) << "the insert should still wait for the lock";

  const auto start = std::chrono::steady_clock::now();
  db->DisConnect();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_FALSE(db->Connected());
  ASSERT_TRUE(WaitForRun(*grid, 5000));
  EXPECT_TRUE(grid->Terminated());
  EXPECT_FALSE(after);
  EXPECT_EQ(grid->StatementNo(), 1);
  EXPECT_EQ(grid->ComponentCount(), 0);
  lock->Release();

  db->Connect();
  ASSERT_TRUE(db->Connected());
  grid->SetSql("select again = 3");
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_EQ(grid->Cells(1, 1), "3");
  auto check = NewQuery("select count(*) from bdisc");
  ASSERT_EQ(check->Execute(), CS_SUCCEED);
  ASSERT_TRUE(check->FetchNext());
  EXPECT_EQ(check->GetValue(1), "0");  // the stopped insert left nothing
}

// A handler of the run that frees the grid runs while the worker waits for
// it: the grid goes at once, the run ends alone (no later batch, no event),
// and the connection is free for other work afterwards.
TEST_F(GridBackgroundTest, AHandlerOfTheRunMayFreeTheGrid) {
  Run("create table bfree (a int)");
  struct Case {
    const char* Handler;
    int RowsInserted;  // by the batches that ran
  };
  for (const Case& c : {Case{"BeforeExec", 0}, Case{"BeforeCommand", 1}, Case{"OnDbMessage", 1},
                        Case{"AfterExec", 2}}) {
    SCOPED_TRACE(c.Handler);
    Run("delete bfree");
    if (!grid) {
      grid = std::make_unique<TCTLibGrid>(nullptr);
      grid->SetDbName("qdb");
      grid->SetBackground(true);
    }
    grid->SetSql("insert bfree values (1)\r\ngo\r\nprint 'a note'\r\ngo\r\ninsert bfree values (2)");
    std::atomic<int> eventsAfterFree{0};
    bool freed = false;
    auto free = [&](TObject*) {
      if (freed) {
        ++eventsAfterFree;
        return;
      }
      freed = true;
      grid.reset();
    };
    const String handler = c.Handler;
    if (handler == "BeforeExec") grid->BeforeExec = free;
    if (handler == "BeforeCommand")
      grid->BeforeCommand = [&, free](TObject* sender) {
        if (freed || grid->StatementNo() == 2) free(sender);
      };
    if (handler == "OnDbMessage") grid->OnDbMessage = free;
    if (handler == "AfterExec") grid->AfterExec = free;
    grid->Execute();
    // A grid that waited for its own worker here would never come back.
    ASSERT_TRUE(ServeUntil([&] { return freed; }));
    ServeFor(300);
    EXPECT_EQ(eventsAfterFree, 0);
    auto count = NewQuery("select count(*) from bfree");
    ASSERT_EQ(count->Execute(), CS_SUCCEED);
    EXPECT_EQ(Rows(*count), (std::vector<std::vector<String>>{{std::to_string(c.RowsInserted)}}));
  }
}

// The threads of this process.
int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A handler that the query fires while the worker is inside its step (a
// message of the batch, the row limit; on a language command or a cursor)
// frees the grid and its connection together, as freeing their form does,
// or the connection first: the run ends alone, the worker goes, no later
// batch runs, no event fires, and the server serves other work.
TEST_F(GridBackgroundTest, AHandlerInsideAQueryStepMayFreeTheGridWithItsConnection) {
  Run("create table bboth (a int) insert bboth values (1) insert bboth values (2) insert bboth values (3)");
  struct Case {
    const char* Handler;
    const char* Script;
    bool SelectOnly;
    bool ConnectionFirst;  // the handler frees the connection, then the grid
  };
  for (const Case& c : {Case{"OnDbMessage", "print 'a note'\r\ngo\r\ninsert bboth values (9)", false, false},
                        Case{"OnDbMessage", "print 'a note'\r\ngo\r\ninsert bboth values (9)", false, true},
                        Case{"OnMaxRows", "select a from bboth\r\ngo\r\ninsert bboth values (9)", false, false},
                        Case{"OnMaxRows", "select a from bboth\r\ngo\r\ninsert bboth values (9)", false, true},
                        Case{"OnMaxRows", "select a from bboth\r\ngo\r\nselect a from bboth", true, false},
                        Case{"OnMaxRows", "select a from bboth\r\ngo\r\nselect a from bboth", true, true}}) {
    SCOPED_TRACE(String(c.Handler) + (c.SelectOnly ? ", cursor" : "") + (c.ConnectionFirst ? ", connection first" : ""));
    auto* form = new TForm(nullptr);
    auto* formDb = new TCTLibDatabase(form);
    formDb->SetName("bothdb");
    formDb->SetServerName(cp::kServer);
    formDb->SetUserName("sa");
    formDb->SetPassword(cp::kSaPassword);
    formDb->SetLoginPrompt(false);
    formDb->SetConProps(TConProps{cpConnect_Only});
    formDb->Connect();
    ASSERT_TRUE(formDb->Connected());
    auto* formGrid = new TCTLibGrid(form);
    formGrid->SetParent(form);
    form->Show();
    const int threadsBefore = ThreadCount();  // the window's own included
    formGrid->SetDbName("bothdb");
    formGrid->SetBackground(true);
    formGrid->SetMaxRows(2);
    formGrid->SetSelectOnly(c.SelectOnly);
    formGrid->SetSql(c.Script);
    std::atomic<int> eventsAfterFree{0};
    bool freed = false;
    auto free = [&](TObject*) {
      if (freed) {
        ++eventsAfterFree;
        return;
      }
      freed = true;
      if (c.ConnectionFirst) delete formDb;
      delete form;
    };
    if (String(c.Handler) == "OnDbMessage") formGrid->OnDbMessage = free;
    if (String(c.Handler) == "OnMaxRows") formGrid->OnMaxRows = free;
    formGrid->AfterExec = free;
    formGrid->Execute();
    ASSERT_TRUE(ServeUntil([&] { return freed; }));
    // The worker ends: a run that waited for the connection would keep it.
    EXPECT_TRUE(ServeUntil([&] { return ThreadCount() <= threadsBefore; }, 20000));
    ServeFor(200);
    EXPECT_EQ(eventsAfterFree, 0);
    EXPECT_EQ(FindDatabase("bothdb"), nullptr);
    auto count = NewQuery("select count(*) from bboth where a = 9");
    ASSERT_EQ(count->Execute(), CS_SUCCEED);
    EXPECT_EQ(Rows(*count), (std::vector<std::vector<String>>{{"0"}}));
  }
}

TEST_F(GridBackgroundTest, AnExceptionOnTheWorkerIsShownAndTheGridStaysUsable) {
  grid->SetSql("select a = 1\r\ngo\r\nselect b = 2");
  grid->BeforeCommand = [&](TObject*) {
    if (grid->StatementNo() == 2) throw Exception("the handler failed");
  };
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  EXPECT_TRUE(grid->Terminated());
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "the handler failed.");
  EXPECT_EQ(shown[0].Thread, MainThreadID());
  // The row-count line of the failed batch is written, as at a refused one.
  EXPECT_EQ(grid->Cells(1, 4), "(1 rows affected)");
  EXPECT_EQ(grid->ComponentCount(), 0);

  grid->BeforeCommand = nullptr;
  grid->SetBackground(false);
  EXPECT_EQ(grid->Execute(), CS_SUCCEED);
  EXPECT_EQ(grid->Cells(1, 4), "b");
}

TEST_F(GridBackgroundTest, MonitorLinesCarryTheGridsWindowHandle) {
  cp::MonitorStandIn monitor;
  grid->SetMonitor(true);
  grid->SetSql("select traced = 1");
  grid->Execute();
  ASSERT_TRUE(WaitForRun(*grid));
  ASSERT_NE(grid->Handle(), nullptr);
  const auto senders = monitor.Senders();
  ASSERT_FALSE(senders.empty());
  for (HWND sender : senders) EXPECT_EQ(sender, grid->Handle());
  const auto lines = monitor.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SQL Execute: select traced = 1\r"), lines.end());
}

}  // namespace
