// The string grid's cell store, the filter strings of the file dialogs, the
// open, save and print dialogs answered through the recorder, and plain-text
// print jobs written to PDF files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "DialogSeam.h"
#include "Dialogs.h"
#include "Grids.h"
#include "Printers.h"
#include "gui_fixture.h"

namespace {

// The grid keeps its cells apart from RowCount and ColCount, so text written past the last row
// survives until the counts grow to show it. A write 50,000,000 rows down must not fill every row
// in between, which StoredRows under 1000 shows. Rows written one after another grow a contiguous
// run that takes in a cell held apart once the run reaches it.
TEST(StringGrid, CellsBeyondRowCountAreKeptAndShowLater) {
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetParent(&form);
  form.Show();
  grid.SetRowCount(2);
  grid.SetColCount(3);
  // SetCells takes the column first and then the row, so (1, 2) is column 1 of row 2, while a
  // RowCount of 2 covers only rows 0 and 1.
  grid.SetCells(1, 2, "(2 rows affected)");  // row 2 is one past the last row
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cells(1, 2), "(2 rows affected)");
  grid.SetRowCount(3);
  // Rows(2) returns one string per column, so with ColCount 3 the kept text sits between two empty
  // cells.
  EXPECT_EQ(grid.Rows(2), (std::vector<String>{"", "(2 rows affected)", ""}));
  grid.SetRowCount(1);  // shrinking loses no text
  grid.SetColCount(1);
  grid.SetRowCount(3);
  grid.SetColCount(3);
  EXPECT_EQ(grid.Cells(1, 2), "(2 rows affected)");
  // A cell that was never written reads as an empty string, even far past both counts, instead of
  // throwing.
  EXPECT_EQ(grid.Cells(40, 9000), "");
  // A cell far beyond the rest is kept, and the rows between stay empty.
  grid.SetCells(2, 50000000, "far");
  EXPECT_EQ(grid.Cells(2, 50000000), "far");
  EXPECT_EQ(grid.Cells(2, 49999999), "");
  // StoredRows counts the rows the store holds; staying under 1000 after a write at row 50,000,000
  // shows that the far cell is held on its own rather than by filling the rows before it.
  EXPECT_LT(grid.StoredRows(), 1000);
  // Rows 3 through 69,999 are written in order in column 0, so the contiguous run of stored rows
  // grows one row at a time.
  for (int row = 3; row < 70000; ++row) grid.SetCells(0, row, "r");  // dense rows grow on
  EXPECT_EQ(grid.Cells(0, 69999), "r");
  EXPECT_EQ(grid.Cells(2, 50000000), "far");
  // Row 200,000 lies past the end of the contiguous run, which stops at 69,999 here, so this cell
  // is held apart like the far one.
  grid.SetCells(1, 200000, "ahead");  // far from the dense rows for now
  // Filling rows 70,000 through 200,001 carries the contiguous run through row 200,000, where the
  // cell written ahead already sits.
  for (int row = 70000; row <= 200001; ++row) grid.SetCells(0, row, "r");
  // 200,002 is rows 0 through 200,001, so the cell written ahead is counted once, inside the run.
  EXPECT_EQ(grid.StoredRows(), 200002);  // the dense rows took it in
  EXPECT_EQ(grid.Cells(1, 200000), "ahead");
  EXPECT_EQ(grid.Cells(0, 200000), "r");
  // A negative column throws EStringListError, while indexes that are too large only read as
  // empty.
  EXPECT_THROW(grid.Cells(-1, 0), EStringListError);
  // ClearCells empties the store itself, so even text kept beyond RowCount reads as empty
  // afterwards.
  grid.ClearCells();
  EXPECT_EQ(grid.Cells(1, 2), "");
  form.Hide();
}

TEST(StringGrid, AWholeRowIsWrittenAtOnceAndRowsClearFromOne) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(3);
  grid.SetCells(2, 1, "old");
  // SetRows replaces the whole row: the "old" text in column 2 is dropped, and columns past the
  // given list read as empty.
  grid.SetRows(1, {" ", "a"});  // the row becomes exactly these cells
  EXPECT_EQ(grid.Rows(1), (std::vector<String>{" ", "a", ""}));
  // A whole row can be written far past RowCount (3 here), just as a single cell can.
  grid.SetRows(70000, {"far", "row"});
  EXPECT_EQ(grid.Cells(1, 70000), "row");
  EXPECT_THROW(grid.SetRows(-1, {"x"}), EStringListError);

  grid.SetCells(0, 0, "fixed");
  grid.SetCells(1, 2, "below");
  // ClearRows(1) removes every stored row from 1 on, so StoredRows drops to 1, which is row 0
  // alone.
  grid.ClearRows(1);  // row 0 stays; rows from 1 on go, those beyond RowCount too
  EXPECT_EQ(grid.Cells(0, 0), "fixed");
  EXPECT_EQ(grid.Cells(1, 1), "");
  EXPECT_EQ(grid.Cells(1, 2), "");
  EXPECT_EQ(grid.Cells(1, 70000), "");
  EXPECT_EQ(grid.StoredRows(), 1);
}

TEST(StringGrid, ColumnWidthsFollowColCount) {
  TStringGrid grid(nullptr);
  grid.SetColCount(2);
  grid.SetColWidths(0, 14);
  grid.SetColWidths(1, 200);
  grid.SetColCount(4);
  // A column added by raising ColCount starts at width 64, not at any width set before.
  EXPECT_EQ(grid.ColWidths(2), 64);
  grid.SetColWidths(3, 99);
  // Widths are kept per column and cut along with ColCount, so column 3 loses its 99 and comes
  // back at 64 when the count grows again.
  grid.SetColCount(2);  // columns 0 and 1 keep their widths, the rest go
  grid.SetColCount(4);
  EXPECT_EQ(grid.ColWidths(0), 14);
  EXPECT_EQ(grid.ColWidths(1), 200);
  EXPECT_EQ(grid.ColWidths(3), 64);
  // With ColCount 4 the columns run from 0 to 3, so column 4 is out of range and throws.
  EXPECT_THROW(grid.SetColWidths(4, 10), EStringListError);
  grid.SetDefaultRowHeight(20);
  // Row 1 has no height of its own, so it takes the default row height.
  EXPECT_EQ(grid.RowHeights(1), 20);
  // A new grid has one fixed row and one fixed column.
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.FixedCols(), 1);
}

TEST(StringGrid, ALargeFillOnAShownGridKeepsEveryCell) {
  TForm form(nullptr);
  TStringGrid grid(&form);
  grid.SetParent(&form);
  grid.SetAlign(alClient);
  form.Show();
  constexpr int kRows = 200000;
  grid.SetColCount(3);
  for (int row = 1; row <= kRows; ++row) {
    // RowCount is raised before each row is written, so the shown grid grows 200,000 times while
    // it is on screen; every cell must still be there afterwards.
    grid.SetRowCount(row + 1);
    grid.SetCells(0, row, std::to_string(row));
    grid.SetCells(1, row, "name " + std::to_string(row));
  }
  Application->ProcessMessages();  // the window catches up once
  // Refresh repaints the grid with all 200,001 rows in place before the reads below.
  grid.Refresh();
  EXPECT_EQ(grid.RowCount(), kRows + 1);
  EXPECT_EQ(grid.Cells(1, kRows), "name " + std::to_string(kRows));
  EXPECT_EQ(grid.Cells(0, 12345), "12345");
  form.Hide();
}

// One case of the filter test: a string in the dialogs' "description|patterns|..." form and the
// TFileFilter list that ParseFilter must return for it.
struct FilterCase {
  const char* filter;
  std::vector<TFileFilter> parsed;
};

class FilterStrings : public ::testing::TestWithParam<FilterCase> {};

// Whole vectors are compared, so both the order of the filters and the order of the patterns
// count.
TEST_P(FilterStrings, SplitIntoDescriptionsAndPatterns) { EXPECT_EQ(ParseFilter(GetParam().filter), GetParam().parsed); }

// The parser's rules, case by case: patterns in one slot split on ';' with their spaces dropped,
// an empty pattern slot becomes "*", a description with no slot after it is dropped, and "" or
// "|||" give no filters at all.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterStrings,
    ::testing::Values(
        FilterCase{"Text files (*.txt)|*.txt|All files (*.*)|*.*",
                   {{"Text files (*.txt)", {"*.txt"}}, {"All files (*.*)", {"*.*"}}}},
        FilterCase{"BCP files (*.bcp)|*.bcp|Text files (*.txt)|*.txt|All files (*.*)|*.*",
                   {{"BCP files (*.bcp)", {"*.bcp"}}, {"Text files (*.txt)", {"*.txt"}}, {"All files (*.*)", {"*.*"}}}},
        FilterCase{"Data|*.bcp; *.dat", {{"Data", {"*.bcp", "*.dat"}}}},
        FilterCase{"Anything|", {{"Anything", {"*"}}}},
        FilterCase{"Dangling|*.txt|Trailing", {{"Dangling", {"*.txt"}}}},
        FilterCase{"", {}}, FilterCase{"|||", {}}));

TEST(FileDialogs, AnsweredThroughTheRecorder) {
  TDialogRecorder dialogs;
  TSaveDialog save(nullptr);
  save.SetTitle("Save Log As");
  save.SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
  save.SetOptions({ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});
  // The recorder calls this function instead of showing a window; what it returns decides what
  // Execute reports, and changes it makes to the dialog are what the caller reads afterwards.
  dialogs.SetAnswer([](TDialogRequest& request) {
    auto* dialog = dynamic_cast<TSaveDialog*>(request.Dialog);
    // Any request that is not a save dialog gets 0, which cancels it.
    if (!dialog) return 0;
    EXPECT_TRUE(dialog->Options().Contains(ofOverwritePrompt));
    dialog->SetFileName("/tmp/log.txt");
    dialog->SetFilterIndex(2);
    return 1;
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/log.txt");
  EXPECT_EQ(save.FilterIndex(), 2);
  // A canceling answer makes Execute return false and leaves FileName at the last accepted name.
  dialogs.SetAnswer([](TDialogRequest&) { return 0; });
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/log.txt");  // proposed again next time
  // Records holds one entry for each Execute, canceled ones included, with the dialog's kind,
  // caption and result.
  auto records = dialogs.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Kind, dkSaveDialog);
  EXPECT_EQ(records[0].Caption, "Save Log As");
  EXPECT_EQ(records[1].Result, 0);

  TOpenDialog open(nullptr);
  open.SetDefaultExt("bcp");
  dialogs.SetAnswer([](TDialogRequest& request) {
    // The name is given without an extension.
    static_cast<TOpenDialog*>(request.Dialog)->SetFileName("/data/authors");
    return request.Kind == dkOpenDialog ? 1 : 0;
  });
  ASSERT_TRUE(open.Execute());
  // Execute appended DefaultExt with a dot, because the answered name had no extension.
  EXPECT_EQ(open.FileName(), "/data/authors.bcp");
}

TEST(FileDialogs, AWorkersDialogRunsOnTheUserInterfaceThread) {
  TDialogRecorder dialogs;
  TOpenDialog open(nullptr);
  std::thread::id shownOn;
  dialogs.SetAnswer([&](TDialogRequest&) {
    shownOn = std::this_thread::get_id();
    return 1;
  });
  // -1 means the worker has not finished yet; Execute's result then turns it into 1 or 0.
  std::atomic<int> result{-1};
  std::thread worker([&] { result = open.Execute() ? 1 : 0; });
  // This thread keeps its event loop running until the worker has a result, and shownOn shows that
  // the answer ran here rather than on the worker, so the worker's Execute depends on this loop
  // running.
  WidgetSet().RunUntil([&] { return result.load() != -1; });
  worker.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(shownOn, std::this_thread::get_id());
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why pattern.data() is passed and
    // pattern then holds the new directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "vcl_print_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    // Printer() is shared by every test, so each test aims it at job.pdf inside its own fresh
    // directory.
    Printer()->SetOutputFile(FDir + "/job.pdf");
  }
  void TearDown() override {
    // The shared printer's output file is reset before its directory is removed.
    Printer()->SetOutputFile(String());
    // Everything a test printed, whatever its name.
    std::error_code ignored;
    // FDir stays empty when SetUp failed before assigning it, and then nothing is removed; removal
    // errors land in ignored instead of throwing.
    if (!FDir.empty()) std::filesystem::remove_all(FDir, ignored);
  }
  String ReadFile(const String& path) {
    std::ifstream in(path, std::ios::binary);
    return String(std::istreambuf_iterator<char>(in), {});
  }
  // Pages of a PDF file: its page objects.
  static int Pages(const String& pdf) {
    int count = 0;
    // Every "/Type /Page" match is counted except those that begin "/Type /Pages" (12 characters),
    // the page tree node; for example, one "/Type /Pages" and three "/Type /Page" objects count as
    // 3.
    for (std::size_t at = pdf.find("/Type /Page"); at != String::npos; at = pdf.find("/Type /Page", at + 1))
      if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
    return count;
  }
  String FDir;
};

TEST_F(PrintTest, APlainTextJobPagesItself) {
  TPrinter* printer = Printer();
  printer->SetTitle("Vorbisk log");
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing());
  // A second BeginDoc while a job is open throws EInOutError.
  EXPECT_THROW(printer->BeginDoc(), EInOutError);
  // 150 lines fill more than a page, and the printer starts new pages itself when lines run past
  // the bottom.
  for (int i = 1; i <= 150; ++i) printer->WriteLine(std::to_string(i) + "        14:05:09     select " + std::to_string(i));
  EXPECT_GT(printer->PageNumber(), 1);
  // PageNumber is read before EndDoc, as the number of pages the job used.
  int pages = printer->PageNumber();
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing());
  String pdf = ReadFile(FDir + "/job.pdf");
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // The page objects in the written PDF must number exactly what PageNumber reported.
  EXPECT_EQ(Pages(pdf), pages);
}

// A line wider than the page goes on over the next printed lines instead of
// being cut at the page's edge: one long statement fills more than a page.
TEST_F(PrintTest, ALineWiderThanThePageGoesOnOverTheNextLines) {
  TPrinter* printer = Printer();
  printer->SetTitle("Vorbisk log");
  printer->BeginDoc();
  int perPage = 0;
  // Short lines are written until the printer moves to page 2, counting each one.
  while (printer->PageNumber() == 1) {
    printer->WriteLine("short");
    ++perPage;
  }
  printer->EndDoc();
  --perPage;  // the line that began the second page
  // A page must hold more than ten lines, so the statement built below is long.
  ASSERT_GT(perPage, 10);
  String statement;
  // Each word is a printed line's worth at least a few times over.
  for (int i = 0; i < perPage * 40; ++i) statement += "column" + std::to_string(i) + ", ";
  printer->BeginDoc();
  printer->WriteLine("1        14:05:09     select " + statement + "from titles");
  // A single WriteLine can only reach page 2 if its text carries on over the lines that follow.
  EXPECT_GT(printer->PageNumber(), 1) << "the line was cut at the page's edge";
  printer->EndDoc();
  EXPECT_GT(Pages(ReadFile(FDir + "/job.pdf")), 1);
}

TEST_F(PrintTest, ARichEditPrintsItsLines) {
  TRichEdit edit(nullptr);
  edit.SetText("Msg 208, Level 16, State 1\r\nInvalid object name 'nosuch'.");
  // Print runs a whole job under the given title and writes to the file chosen in SetUp.
  edit.Print("Halvetta - CT-Library message");
  String pdf = ReadFile(FDir + "/job.pdf");
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Both lines fit on one page.
  EXPECT_EQ(Pages(pdf), 1);
  EXPECT_FALSE(Printer()->Printing());
}

TEST_F(PrintTest, AFileThatCannotBeWrittenRaisesAnInputOutputError) {
  Printer()->SetOutputFile(FDir + "/no/such/dir/job.pdf");
  // The directory does not exist, so BeginDoc fails to open the file, throws, and leaves no job
  // open.
  EXPECT_THROW(Printer()->BeginDoc(), EInOutError);
  EXPECT_FALSE(Printer()->Printing());
}

TEST(Printer, TheDefaultFileIsNamedSafelyAfterTheTitle) {
  TPrinter printer;
  printer.SetTitle("../../etc/passwd");
  String file = printer.DefaultOutputFile();
  // Each '/' in the title becomes '_', so the file name stays a single path component:
  // "../../etc/passwd" gives ".._.._etc_passwd.pdf".
  EXPECT_EQ(file.substr(file.rfind('/') + 1), ".._.._etc_passwd.pdf");
  printer.SetTitle("..");
  // A title of ".." alone gives "print.pdf" rather than "...pdf".
  EXPECT_EQ(printer.DefaultOutputFile().substr(printer.DefaultOutputFile().rfind('/') + 1), "print.pdf");
}

TEST(PrintDialog, AnsweredThroughTheRecorder) {
  TDialogRecorder dialogs;
  TPrintDialog dialog(nullptr);
  // Only a print dialog request is accepted.
  dialogs.SetAnswer([](TDialogRequest& request) { return request.Kind == dkPrintDialog ? 1 : 0; });
  EXPECT_TRUE(dialog.Execute());
  dialogs.SetAnswer([](TDialogRequest&) { return 0; });
  EXPECT_FALSE(dialog.Execute());
  // Each Execute, accepted or canceled, adds exactly one record.
  EXPECT_EQ(dialogs.Records().size(), 2u);
}

}  // namespace
