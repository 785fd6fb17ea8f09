// The bulk-copy dialog driven through its controls: the list of user
// tables with the first selected, a copy out of that table with no click
// in the list, a copy back in, the row counter moving row by row under the
// SQL-wait cursor, the checks before a copy, a copy that moves no row, the
// file chooser, and a failing copy.
#include "CTLibExceptions.h"
#include "DemoFixture.h"
#include "u_bulkcopy.h"

namespace demotest {
namespace {

// Each test connects and creates a_rows with three rows, the empty b_empty and a view; the view is
// not listed, because the list's query keeps only type 'U' objects.
class BulkCopyDialog : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    Connect();
    // a_rows sorts first, so it is the table the dialog selects.
    Run("create table a_rows (n int, t varchar(20) null)\n"
        "insert a_rows values (1, 'one')\n"
        "insert a_rows values (2, 'two')\n"
        "insert a_rows values (3, 'three')\n"
        "create table b_empty (n int, t varchar(20) null)\n"
        "create view c_view as select n from a_rows");
  }

  // Opens the dialog and runs `steps` in it; fails when it did not open.
  void InDialog(const std::function<void(Tf_bulkcopy&)>& steps) {
    bool opened = OpenDialog(MenuEntry("CTLibBulk"), [&](TCustomForm& form) {
      auto* dialog = dynamic_cast<Tf_bulkcopy*>(&form);
      ASSERT_NE(dialog, nullptr);
      // While shown, the dialog is reachable through its global f_bulkcopy, which is checked to be
      // null again once the dialog has closed.
      EXPECT_EQ(dialog, f_bulkcopy) << "kept in its form variable while shown";
      steps(*dialog);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(f_bulkcopy, nullptr) << "freed when it closed";
  }

  // Records what e_cnt shows and the screen cursor after each row.
  void WatchCounter(Tf_bulkcopy& dialog) {
    // The resource's own handler runs first, so e_cnt already shows the new count when it is read.
    // The wrapper captures the dialog by reference, so it is installed only while the dialog
    // lives.
    TNotifyEvent own = dialog.bk->AfterRow;
    ASSERT_TRUE(own) << "the resource binds bkAfterRow";
    dialog.bk->AfterRow = [this, own, &dialog](TObject* sender) {
      own(sender);
      Counts.push_back(dialog.e_cnt->Text());
      Cursors.push_back(Screen->Cursor());
    };
  }

  // One entry per row copied, appended by the AfterRow wrapper.
  std::vector<String> Counts;
  std::vector<TCursor> Cursors;
};

TEST_F(BulkCopyDialog, ItsResourceSetsTheCopyUpAsDesigned) {
  InDialog([](Tf_bulkcopy& d) {
    EXPECT_EQ(d.Caption(), "Bulk-Copy Demo");
    EXPECT_EQ(d.BorderStyle(), bsDialog);
    EXPECT_EQ(d.Position(), poScreenCenter);
    EXPECT_EQ(d.ClientWidth(), 384);
    EXPECT_EQ(d.ClientHeight(), 262);
    EXPECT_EQ(d.Label3->Caption(), "Rows Copied: ");
    EXPECT_EQ(d.RadioGroup1->Caption(), "Direction");
    EXPECT_FALSE(d.RadioButton1->Checked());
    EXPECT_TRUE(d.RadioButton2->Checked());
    EXPECT_EQ(d.bk->Format(), bcCharacter);
    EXPECT_EQ(d.bk->Direction(), bdOut);
    EXPECT_FALSE(d.bk->Background()) << "the copy runs on the user-interface thread";
    EXPECT_EQ(String(d.bk->DbName()), "db");
    EXPECT_EQ(d.lb_tablename->Sql(), "select name\r\nfrom sysobjects\r\nwhere type='U' \r\norder by name");
    // The open dialog's filter is parsed into three entries.
    EXPECT_EQ(ParseFilter(d.OpenDialog1->Filter()).size(), 3u);
  });
}

TEST_F(BulkCopyDialog, ListsTheUserTablesAndSelectsTheFirst) {
  InDialog([](Tf_bulkcopy& d) {
    EXPECT_EQ(d.lb_tablename->ItemsStrings(), (std::vector<String>{"a_rows", "b_empty"}));
    EXPECT_EQ(d.lb_tablename->ItemIndex(), 0);
    // Item 0 is selected, yet the table name stays empty, because only the list's selection
    // handler sets it.
    EXPECT_EQ(String(d.bk->TableName()), "") << "selecting by code runs no click handler";
  });
}

TEST_F(BulkCopyDialog, CopiesTheFirstTableOutWithNoClickInTheListAndTheCounterMoves) {
  const String file = PathOf("a_rows.bcp");
  InDialog([&](Tf_bulkcopy& d) {
    WatchCounter(d);
    d.e_file->WSTextEdited(file);
    EXPECT_EQ(d.bk->DataFile(), file) << "every change of the file name reaches the copy";
    // The copy still goes out of a_rows although no handler set the table name, so the click takes
    // the table from the list's selection.
    d.btn_copy->Click();
    EXPECT_EQ(d.e_cnt->Text(), "3");
    EXPECT_EQ(d.RowCount(), 3);
  });
  EXPECT_EQ(Counts, (std::vector<String>{"1", "2", "3"}));
  // The SQL-wait cursor is shown at each of the three rows, and the default cursor comes back
  // afterwards.
  EXPECT_EQ(Cursors, std::vector<TCursor>(3, crSQLWait));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // Character format writes fields separated by tabs and ends each row with CR LF.
  EXPECT_EQ(ReadText(file), "1\tone\r\n2\ttwo\r\n3\tthree\r\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BulkCopyDialog, CopiesAFileIntoTheTableChosenInTheList) {
  const String file = PathOf("in.bcp");
  testsupport::WriteWholeFile(file, "7\tseven\r\n8\teight\r\n");
  InDialog([&](Tf_bulkcopy& d) {
    WatchCounter(d);
    // Toggling the first radio button, as the toolkit reports it, sets the copy's direction to in
    // and unchecks the second button.
    d.RadioButton1->WSToggled(true);
    EXPECT_EQ(d.bk->Direction(), bdIn);
    EXPECT_FALSE(d.RadioButton2->Checked());
    // Reported as the user selecting item 1, this runs the handler that sets the table name.
    d.lb_tablename->WSSelectionChanged({1}, 1);
    EXPECT_EQ(String(d.bk->TableName()), "b_empty");
    d.e_file->WSTextEdited(file);
    d.btn_copy->Click();
  });
  EXPECT_EQ(Counts, (std::vector<String>{"1", "2"}));
  EXPECT_EQ(Column1("select t from b_empty order by n"), (std::vector<String>{"seven", "eight"}));
}

TEST_F(BulkCopyDialog, OutAgainAfterInSetsTheDirectionBack) {
  const String file = PathOf("out.bcp");
  InDialog([&](Tf_bulkcopy& d) {
    d.RadioButton1->WSToggled(true);
    d.RadioButton2->WSToggled(true);
    EXPECT_EQ(d.bk->Direction(), bdOut);
    d.e_file->WSTextEdited(file);
    d.btn_copy->Click();
  });
  EXPECT_EQ(ReadText(file), "1\tone\r\n2\ttwo\r\n3\tthree\r\n");
  // a_rows still has three rows, so nothing went in.
  EXPECT_EQ(Column1("select count(*) from a_rows"), std::vector<String>{"3"}) << "nothing was copied in";
}

TEST_F(BulkCopyDialog, ACopyThatMovesNoRowShowsZeroNotThePreviousCount) {
  InDialog([&](Tf_bulkcopy& d) {
    d.e_file->WSTextEdited(PathOf("first.bcp"));
    d.btn_copy->Click();
    ASSERT_EQ(d.e_cnt->Text(), "3");
    d.lb_tablename->WSSelectionChanged({1}, 1);
    d.e_file->WSTextEdited(PathOf("empty.bcp"));
    d.btn_copy->Click();
    // b_empty has no row, so the counter is reset to 0 rather than keeping 3, and the file stays
    // empty.
    EXPECT_EQ(d.e_cnt->Text(), "0");
    EXPECT_EQ(d.RowCount(), 0);
  });
  EXPECT_EQ(ReadText(PathOf("empty.bcp")), "");
}

// A file beginning with '/' is turned into that name inside the test's folder.
struct CheckCase {
  const char* name;
  const char* file;       // typed into e_file
  bool clearSelection;    // the user deselects the table
  const char* message;
};

class BulkCopyChecks : public BulkCopyDialog, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(BulkCopyChecks, StopBeforeTheCopyAndKeepTheCounter) {
  const CheckCase& c = GetParam();
  InDialog([&](Tf_bulkcopy& d) {
    d.e_file->WSTextEdited(PathOf("before.bcp"));
    d.btn_copy->Click();
    ASSERT_EQ(d.e_cnt->Text(), "3");
    // The records are cleared after the good copy, so only the check's message is counted.
    ClearRecords();
    if (c.clearSelection) d.lb_tablename->WSSelectionChanged({}, -1);
    d.e_file->WSTextEdited(c.file[0] == '/' ? PathOf(c.file + 1) : String(c.file));
    d.btn_copy->Click();
    EXPECT_EQ(d.e_cnt->Text(), "3") << "the failed check leaves the old count";
  });
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].Box.Text, c.message);
  EXPECT_EQ(Records()[0].Box.Caption, "Quorrin");
  // never.bcp must not have been written.
  EXPECT_FALSE(testsupport::ReadWholeFile(PathOf("never.bcp")).size());
}

// With both a blank name and no table, the message is about the file name, so the name is checked
// first.
INSTANTIATE_TEST_SUITE_P(Cases, BulkCopyChecks,
                         ::testing::Values(CheckCase{"EmptyFileName", "", false, "Invalid filename"},
                                           CheckCase{"BlankFileName", "   ", false, "Invalid filename"},
                                           CheckCase{"BlankNameBeforeTable", "  ", true, "Invalid filename"},
                                           CheckCase{"NoTableSelected", "/never.bcp", true, "Invalid tablename"}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(BulkCopyDialog, TheFileButtonPutsTheChosenFileIntoTheFileName) {
  OpenFileAnswer = PathOf("chosen.txt");
  InDialog([&](Tf_bulkcopy& d) {
    // A chosen file sets both the edit's text and the copy's data file.
    d.btn_file->Click();
    EXPECT_EQ(d.e_file->Text(), OpenFileAnswer);
    EXPECT_EQ(d.bk->DataFile(), OpenFileAnswer);
    OpenFileAnswer.clear();  // cancelled: the name stays
    d.btn_file->Click();
    EXPECT_EQ(d.e_file->Text(), PathOf("chosen.txt"));
  });
}

TEST_F(BulkCopyDialog, AFailingCopyRaisesAfterTheCursorIsSetBack) {
  InDialog([&](Tf_bulkcopy& d) {
    d.RadioButton1->WSToggled(true);
    d.e_file->WSTextEdited(PathOf("missing.bcp"));
    // Copying in from a missing file throws out of Click; the cursor is set back before the
    // exception leaves, and the counter shows 0.
    EXPECT_THROW(d.btn_copy->Click(), ECTLibException);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(d.e_cnt->Text(), "0");
  });
  // The failed copy leaves a_rows unchanged.
  EXPECT_EQ(Column1("select count(*) from a_rows"), std::vector<String>{"3"});
}

TEST_F(BulkCopyDialog, EachOpeningStartsFromTheResource) {
  InDialog([&](Tf_bulkcopy& d) {
    d.RadioButton1->WSToggled(true);
    d.e_file->WSTextEdited(PathOf("x.bcp"));
    // None of these changes may last: the next opening must show the resource's own state.
    d.e_cnt->SetText("99");
  });
  InDialog([&](Tf_bulkcopy& d) {
    EXPECT_TRUE(d.RadioButton2->Checked());
    EXPECT_EQ(d.bk->Direction(), bdOut);
    EXPECT_EQ(d.e_file->Text(), "");
    EXPECT_EQ(d.e_cnt->Text(), "");
  });
}

TEST_F(BulkCopyDialog, CloseClosesTheDialog) {
  InDialog([&](Tf_bulkcopy& d) {
    // Close ends the modal loop with mrCancel.
    d.btn_close->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel) << "the modal dialog ends";
  });
}

}  // namespace
}  // namespace demotest
