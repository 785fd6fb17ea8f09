// The background run: Execute returns while a worker copies; the copy's
// events reach the user-interface thread in order; failures are shown in
// message boxes and the copy goes on or ends as they say; the component is
// busy while the worker runs; other work on the connection waits for the
// copy; and destroying the component waits for, or leaves, the worker.
#include <gtest/gtest.h>

#include <thread>

#include "BulkFixture.h"
#include "Thread.h"

namespace {

using bulktest::BulkTest;
using bulktest::Rows;

class BackgroundTest : public BulkTest {
 protected:
  // Serves the user-interface queue until the component is no longer busy.
  static void WaitIdle(TCTLibBulk& bulk) {
    ASSERT_TRUE(ServeSynchronizeUntil([&bulk] { return !bulk.Busy(); }, 30000));
  }
  std::vector<String> BoxTexts() const {
    std::vector<String> texts;
    for (const auto& box : boxes.Boxes()) {
      EXPECT_EQ(box.Caption, "CT-Library error");
      texts.push_back(box.Text);
    }
    return texts;
  }
  // A file of `rows` lines "n<TAB>v".
  String Numbers(const String& name, int rows) {
    String text;
    for (int i = 1; i <= rows; ++i) text += IntToStr(i) + "\tv" + IntToStr(i) + "\r\n";
    return WriteFile(name, text);
  }
  std::unique_ptr<TCTLibBulk> Background(const String& table, TBulkDirection direction) {
    auto bulk = NewBulk(table, direction);
    bulk->SetBackground(true);
    return bulk;
  }
};

TEST_F(BackgroundTest, ExecuteReturnsAndTheEventsFollowOnTheUserInterfaceThread) {
  Table("bg", "a int, b varchar(9)");
  auto bulk = Background("bg", bdIn);
  bulk->SetDataFile(Numbers("bg.txt", 3));
  std::vector<String> events;
  TCTLibBulk* b = bulk.get();
  auto note = [&](const char* what) {
    return [&, what](TObject* sender) {
      EXPECT_EQ(sender, b);
      EXPECT_TRUE(IsMainThread());
      events.push_back(what);
    };
  };
  bulk->BeforeCopy = note("BeforeCopy");
  bulk->BeforeRow = note("BeforeRow");
  bulk->AfterRow = note("AfterRow");
  bulk->AfterCopy = [&](TObject* sender) {
    EXPECT_TRUE(b->Busy());
    note("AfterCopy")(sender);
  };
  bulk->Execute();
  EXPECT_TRUE(bulk->Busy());
  EXPECT_LE(events.size(), 1u);
  WaitIdle(*bulk);
  EXPECT_EQ(events, (std::vector<String>{"BeforeCopy", "BeforeRow", "AfterRow", "BeforeRow", "AfterRow", "BeforeRow",
                                         "AfterRow", "AfterCopy"}));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM bg"), (Rows{{"3"}}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BackgroundTest, ASecondExecuteWhileBusyIsShownAndTheFirstCopyFinishes) {
  Table("twice", "a int, b varchar(9)");
  auto bulk = Background("twice", bdIn);
  bulk->SetDataFile(Numbers("twice.txt", 50));
  int copies = 0;
  bool again = false;
  bulk->AfterCopy = [&](TObject*) {
    ++copies;
    // From AfterCopy the component is still busy.
    if (!again) {
      again = true;
      bulk->Execute();
    }
  };
  bulk->Execute();
  bulk->Execute();
  WaitIdle(*bulk);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"BulkCopy is still in progress", "BulkCopy is still in progress"}));
  EXPECT_EQ(copies, 1);
  // After AfterCopy has returned a new copy starts.
  bulk->Execute();
  WaitIdle(*bulk);
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM twice"), (Rows{{"100"}}));
}

TEST_F(BackgroundTest, AFailedRowIsShownWithoutAfterRowAndTheCopyGoesOn) {
  Table("bgconv", "a int, b varchar(9)");
  auto bulk = Background("bgconv", bdIn);
  bulk->SetDataFile(WriteFile("bgconv.txt", "1\tx\r\nnot a number\ty\r\n3\tz\r\n"));
  std::vector<String> events;
  bulk->AfterRow = [&](TObject*) { events.push_back("AfterRow"); };
  bulk->AfterCopy = [&](TObject*) { events.push_back("AfterCopy"); };
  bulk->Execute();
  WaitIdle(*bulk);
  EXPECT_EQ(events, (std::vector<String>{"AfterRow", "AfterRow", "AfterCopy"}));
  const std::vector<String> texts = [&] {
    std::vector<String> t;
    for (const auto& box : boxes.Boxes()) t.push_back(box.Text);
    return t;
  }();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "blk_rowxfer Failed"), texts.end());
  EXPECT_EQ(Select("SELECT a FROM bgconv ORDER BY a"), (Rows{{"1"}, {"3"}}));
}

TEST_F(BackgroundTest, AFileThatCannotBeOpenedIsShownAndAfterCopyStillFires) {
  Table("bgmiss", "a int");
  for (TBulkDirection direction : {bdIn, bdOut}) {
    boxes.Clear();
    auto bulk = Background("bgmiss", direction);
    bulk->SetDataFile(direction == bdIn ? FilePath("missing.txt") : FilePath("no/such/dir.txt"));
    bool afterCopy = false;
    bulk->AfterCopy = [&](TObject*) { afterCopy = true; };
    bulk->Execute();
    WaitIdle(*bulk);
    EXPECT_TRUE(afterCopy);
    EXPECT_FALSE(bulk->Busy());
    EXPECT_EQ(BoxTexts(), (std::vector<String>{"File access error"}));
  }
  Run("SELECT 1");
}

TEST_F(BackgroundTest, OtherWorkOnTheConnectionWaitsForTheCopy) {
  Table("wait", "a int, b varchar(9)");
  auto bulk = Background("wait", bdIn);
  bulk->SetDataFile(Numbers("wait.txt", 2000));
  bulk->Execute();
  // This thread's command waits until the copy has let go of the
  // connection, and then sees every row.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM wait"), (Rows{{"2000"}}));
  WaitIdle(*bulk);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BackgroundTest, TableToTableInTheBackground) {
  Table("bgsrc", "a int, b varchar(9)");
  Table("bgdst", "a int, b varchar(9)");
  Run("INSERT INTO bgsrc VALUES (1, 'long text') INSERT INTO bgsrc VALUES (2, 'x')");
  auto bulk = Background("bgdst", bdIn);
  bulk->SetSrcTarDbName("bdb2");
  bulk->SetSrcTarTableName("bgsrc");
  bulk->Execute();
  WaitIdle(*bulk);
  EXPECT_EQ(Select("SELECT a, b FROM bgdst ORDER BY a"), (Rows{{"1", "long text"}, {"2", "x"}}));
  Run("SELECT 1", db2.get());
}

TEST_F(BackgroundTest, DestroyingTheComponentWaitsForItsCopy) {
  Table("gone", "a int, b varchar(9)");
  auto bulk = Background("gone", bdIn);
  bulk->SetDataFile(Numbers("gone.txt", 500));
  int afterCopy = 0;
  bulk->AfterCopy = [&](TObject*) { ++afterCopy; };
  bulk->Execute();
  bulk.reset();
  EXPECT_EQ(afterCopy, 1);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM gone"), (Rows{{"500"}}));
}

TEST_F(BackgroundTest, AComponentFreedFromItsOwnEventLeavesTheCopyToFinish) {
  Table("orphan", "a int, b varchar(9)");
  auto* bulk = Background("orphan", bdIn).release();
  bulk->SetDataFile(Numbers("orphan.txt", 20));
  int afterRows = 0;
  bool afterCopy = false;
  bulk->AfterRow = [&](TObject* sender) {
    ++afterRows;
    if (afterRows == 3) delete static_cast<TCTLibBulk*>(sender);
  };
  bulk->AfterCopy = [&](TObject*) { afterCopy = true; };
  bulk->Execute();
  // The command waits for the copy to let the connection go.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM orphan"), (Rows{{"20"}}));
  for (int i = 0; i < 20; ++i) CheckSynchronize(10);
  EXPECT_EQ(afterRows, 3);
  EXPECT_FALSE(afterCopy);
}

// A message handler of a background copy that frees the component runs
// while the worker waits for it: the copy goes on alone, fires no later
// event with the freed component, and lets the connection go at its end.
TEST_F(BackgroundTest, AComponentFreedFromItsMessageHandlerLeavesTheCopyToFinish) {
  Table("msgfree", "a int, b varchar(9)");
  Run("create unique index msgfree_a on msgfree (a)");
  auto* bulk = Background("msgfree", bdIn).release();
  bulk->SetDataFile(WriteFile("msgfree.txt", "1\tx\r\n1\ty\r\n2\tz\r\n"));
  int errors = 0, laterEvents = 0;
  bulk->OnDbError = [&](TObject* sender) {
    if (++errors == 1) delete static_cast<TCTLibBulk*>(sender);
  };
  bulk->AfterDbError = bulk->AfterCopy = bulk->AfterRow = [&](TObject*) {
    if (errors > 0) ++laterEvents;
  };
  bulk->Execute();
  ASSERT_TRUE(ServeSynchronizeUntil([&] { return errors > 0; }, 30000)) << "the duplicate key is reported";
  for (int i = 0; i < 50; ++i) CheckSynchronize(10);
  // The connection is free again: the copy has ended.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM msgfree WHERE a = 1"), (Rows{{"1"}}));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(laterEvents, 0);
}

}  // namespace
