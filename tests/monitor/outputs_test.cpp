// Copy, save, print and the recording file of the monitor window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "Clipbrd.h"
#include "DialogSeam.h"
#include "Printers.h"
#include "monitor_fixture.h"

namespace {

using ::testing::ElementsAre;

String ClipboardBytes();

class MonitorOutputsTest : public MonitorWindowTest {
 protected:
  // Answers the save dialog with `path` (empty: cancels) and notes its settings.
  void AnswerSaveWith(const String& path) {
    FDialogs.SetAnswer([this, path](TDialogRequest& request) {
      if (request.Kind != dkSaveDialog) return 0;
      auto* dialog = dynamic_cast<TSaveDialog*>(request.Dialog);
      SeenTitle = dialog->Title();
      SeenFilter = dialog->Filter();
      SeenOptions = dialog->Options();
      if (path.empty()) return 0;
      dialog->SetFileName(path);
      return 1;
    });
  }
  static int PdfPages(const String& pdf) {
    int count = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != String::npos; at = pdf.find("/Type /Page", at + 1))
      if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
    return count;
  }
  TDialogRecorder FDialogs;
  String SeenTitle, SeenFilter;
  TOpenOptions SeenOptions;
};

TEST_F(MonitorOutputsTest, CopyTakesTheSelectedEntriesInFixedColumns) {
  Feed({"select 1", "select 2", "select 3"});
  UserSelects({2, 0});
  Form->m_sql->SetSelLength(0);
  Form->Copy1Click(Form);
  String copied = Clipboard()->AsText();
  std::vector<String> entries = Entries();
  EXPECT_EQ(copied, CopyLine(entries[0]) + "\r\n" + CopyLine(entries[2]) + "\r\n");
  String first = copied.substr(0, copied.find("\r\n"));
  EXPECT_EQ(first.substr(0, 9), "1        ");
  EXPECT_EQ(first.substr(9, 13), SplitLogEntry(entries[0]).Time + "     ");
  EXPECT_EQ(first.substr(22), "select 1");
}

// The detail view shows every line break as one; the copy holds the
// selected characters as they were received, a lone CR or LF included.
TEST_F(MonitorOutputsTest, CopyTakesOnlyTheDetailSelectionWhenThereIsOne) {
  struct {
    const char* Received;
    const char* Copied;
  } cases[] = {
      {"select a\nfrom t", "a\nfro"},
      {"select a\rfrom t", "a\rfro"},
      {"select a\r\nfrom t", "a\r\nfro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Received);
    Form->Clearlog1Click(Form);
    Feed({c.Received, "other"});
    UserSelects({1, 0});
    ASSERT_EQ(Form->m_sql->Text(), "select a\r\nfrom t");
    FeedOne("arrives while it is shown");
    Form->m_sql->SetSelStart(7);
    Form->m_sql->SetSelLength(6);  // "a", the line break, "fro"
    Form->Copy1Click(Form);
    EXPECT_EQ(ClipboardBytes(), c.Copied);
    Form->Selectall1Click(Form);
    Form->Copy1Click(Form);
    EXPECT_EQ(ClipboardBytes(), c.Received);
  }
}

// The log list has no copy key of its own (Qt's would copy the focused
// entry in its own layout): Ctrl+C there leaves the clipboard as it was.
TEST_F(MonitorOutputsTest, CtrlCInTheLogListCopiesNothingOfItsOwn) {
  Feed({"select 1", "select 2"});
  UserSelects({0});
  Clipboard()->SetAsText("before");
  QWidget* list = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* widget : top->findChildren<QWidget*>())
      if (widget->property("vclControl").value<void*>() == Form->lb_sqlstatement) list = widget;
  ASSERT_NE(list, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(list, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(list, &release);
  Application->ProcessMessages();
  EXPECT_EQ(ClipboardBytes(), "before");
}

// The detail view's Qt window, found by the control it shows.
QPlainTextEdit* AreaOf(const TControl* control) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (auto* area : top->findChildren<QPlainTextEdit*>())
      if (area->property("vclControl").value<void*>() == control) return area;
  return nullptr;
}

String ClipboardBytes() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  QByteArray bytes = data ? data->data("text/plain") : QByteArray();
  return String(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Bytes that are not UTF-8 show as replacement characters; copy and save
// hand on the bytes received.
TEST_F(MonitorOutputsTest, CopyAndSaveKeepTheBytesReceived) {
  const String received = "select '\xE9t\xE9' from t\xFF\xC3\xA9";
  Feed({received, "select 2"});
  ASSERT_EQ(Texts()[0], received);

  UserSelects({0});
  Form->m_sql->SetSelLength(0);
  Form->Copy1Click(Form);
  EXPECT_EQ(ClipboardBytes(), CopyLine(Entries()[0]) + "\r\n");
  EXPECT_NE(ClipboardBytes().find(received), String::npos);

  // The user selects "\xE9t\xE9" in the detail view, shown as three characters.
  QPlainTextEdit* area = AreaOf(Form->m_sql);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->toPlainText().mid(8, 3), QString(QChar(0xFFFD)) + "t" + QChar(0xFFFD));
  QTextCursor cursor = area->textCursor();
  cursor.setPosition(8);
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  area->setTextCursor(cursor);
  Form->Copy1Click(Form);
  EXPECT_EQ(ClipboardBytes(), "\xE9t\xE9");
  cursor.setPosition(19);
  cursor.setPosition(21, QTextCursor::KeepAnchor);
  area->setTextCursor(cursor);
  Form->Copy1Click(Form);
  EXPECT_EQ(ClipboardBytes(), "\xFF\xC3\xA9");

  String path = PathOf("bytes.txt");
  AnswerSaveWith(path);
  Form->Savelog1Click(Form);
  EXPECT_EQ(ReadFile(path), SaveLine(Entries()[0]) + "\r\n" + SaveLine(Entries()[1]) + "\r\n");
  EXPECT_NE(ReadFile(path).find(received), String::npos);
}

TEST_F(MonitorOutputsTest, CopyWithNothingSelectedLeavesTheClipboard) {
  FeedOne("x");
  Form->lb_sqlstatement->ClearSelection();
  Clipboard()->SetAsText("before");
  Form->Copy1Click(Form);
  EXPECT_EQ(Clipboard()->AsText(), "before");
}

TEST_F(MonitorOutputsTest, SaveWritesTheWholeLogWhateverIsSelected) {
  Feed({"select 1", "", "select\n2"});
  UserSelects({1});
  String path = PathOf("log.txt");
  AnswerSaveWith(path);
  Form->Savelog1Click(Form);
  std::vector<String> entries = Entries();
  EXPECT_EQ(ReadFile(path), SaveLine(entries[0]) + "\r\n" + SaveLine(entries[1]) + "\r\n" + SaveLine(entries[2]) + "\r\n");
  EXPECT_EQ(SeenTitle, "Save Log As");
  EXPECT_EQ(SeenFilter, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
  EXPECT_TRUE(SeenOptions.Contains(ofOverwritePrompt));
  EXPECT_TRUE(SeenOptions.Contains(ofHideReadOnly));
  EXPECT_TRUE(SeenOptions.Contains(ofEnableSizing));
  EXPECT_EQ(Form->dl_save->DefaultExt(), "");
  // The dialog proposes the name chosen last.
  EXPECT_EQ(Form->dl_save->FileName(), path);
}

TEST_F(MonitorOutputsTest, AnEmptyLogSavesAnEmptyFileAndCancelWritesNothing) {
  String path = PathOf("empty.txt");
  AnswerSaveWith(path);
  Form->Savelog1Click(Form);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path), "");
  AnswerSaveWith("");
  FeedOne("x");
  Form->Savelog1Click(Form);
  EXPECT_EQ(ReadFile(path), "");
}

// The error a file command raises names the file and the cause.
TEST_F(MonitorOutputsTest, ASaveThatFailsRaisesAnInOutErrorNamingTheFileAndTheCause) {
  struct {
    String File;
    String Message;
  } cases[] = {
      {PathOf("no/such/dir/log.txt"),
       "Cannot create file \"" + PathOf("no/such/dir/log.txt") + "\". The folder does not exist."},
      {PathOf("full.txt"), "Cannot write file \"" + PathOf("full.txt") + "\". Disk full."},
  };
  FeedOne(String(5000, 'x'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    AnswerSaveWith(c.File);
    TFileSizeLimit fullDisk(1000);
    try {
      Form->Savelog1Click(Form);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  AnswerSaveWith(PathOf("no/such/dir/r.txt"));
  try {
    Form->btn_startrecording->Click();
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + PathOf("no/such/dir/r.txt") + "\". The folder does not exist.");
  }
}

TEST_F(MonitorOutputsTest, ARecordingHoldsExactlyTheReceivedTextsAndTheLogNone) {
  FeedOne("logged");
  String path = PathOf("recording.txt");
  AnswerSaveWith(path);
  Form->btn_startrecording->Click();
  ASSERT_TRUE(Form->Recording());
  EXPECT_TRUE(Form->btn_startrecording->Down());
  EXPECT_THAT(Feed({"  select 1  ", "select 2\nfrom t", ""}), ElementsAre(1, 1, 1));
  Form->btn_pause->Click();
  EXPECT_EQ(FeedOne("paused"), 0);
  Form->btn_pause->Click();
  Form->Clearlog1Click(Form);  // does not touch the recording
  EXPECT_TRUE(Form->Recording());
  EXPECT_TRUE(Entries().empty());
  FeedOne("select 3");
  Form->btn_endrecordingClick(Form);
  EXPECT_FALSE(Form->Recording());
  EXPECT_FALSE(Form->btn_startrecording->Down());
  EXPECT_EQ(ReadFile(path), "select 1\r\nselect 2\nfrom t\r\n\r\nselect 3\r\n");
  // After the recording the numbering goes on from the count of entries.
  FeedOne("after");
  EXPECT_THAT(Texts(), ElementsAre("after"));
  EXPECT_EQ(SplitLogEntry(Entries()[0]).Number, "1");
}

TEST_F(MonitorOutputsTest, EntriesDuringARecordingLeaveNoGapInTheNumbering) {
  Feed({"a", "b"});
  AnswerSaveWith(PathOf("r.txt"));
  Form->btn_startrecording->Click();
  Feed({"r1", "r2", "r3"});
  Form->btn_endrecordingClick(Form);
  FeedOne("c");
  EXPECT_EQ(SplitLogEntry(Entries().at(2)).Number, "3");
}

TEST_F(MonitorOutputsTest, ASecondClickOnStartRecordingEndsIt) {
  AnswerSaveWith(PathOf("r.txt"));
  Form->btn_startrecording->Click();
  ASSERT_TRUE(Form->Recording());
  FeedOne("one");
  Form->btn_startrecording->Click();
  EXPECT_FALSE(Form->Recording());
  EXPECT_FALSE(Form->btn_startrecording->Down());
  EXPECT_EQ(ReadFile(PathOf("r.txt")), "one\r\n");
  Form->btn_endrecordingClick(Form);  // nothing to end
  EXPECT_FALSE(Form->Recording());
}

TEST_F(MonitorOutputsTest, ACancelledOrFailedStartLeavesTheButtonUp) {
  AnswerSaveWith("");
  Form->btn_startrecording->Click();
  EXPECT_FALSE(Form->Recording());
  EXPECT_FALSE(Form->btn_startrecording->Down());
  AnswerSaveWith(PathOf("no/such/dir/r.txt"));
  EXPECT_THROW(Form->btn_startrecording->Click(), EInOutError);
  EXPECT_FALSE(Form->Recording());
  EXPECT_FALSE(Form->btn_startrecording->Down());
  FeedOne("logged");
  EXPECT_THAT(Texts(), ElementsAre("logged"));
}

// A name that is no regular file (a FIFO, with or without a reader, or a
// device) is refused at once: opening a FIFO would hold the window, and
// every sender with it, until some reader came.
TEST_F(MonitorOutputsTest, ANameThatIsNoRegularFileIsRefusedAtOnce) {
  const String fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Should an open wait for a reader, this one comes after a while, so
  // that the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::thread rescuer([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fd >= 0) close(fd);
  });
  struct Case {
    String Name;
    bool Reader;  // a reader holds the FIFO open
  } cases[] = {{fifo, false}, {fifo, true}, {"/dev/null", false}, {"/dev/full", false}};
  FeedOne("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name + (c.Reader ? " with a reader" : ""));
    int reader = c.Reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const String refused = "Cannot create file \"" + c.Name + "\". File access denied.";
    AnswerSaveWith(c.Name);
    for (bool recording : {false, true}) {
      auto start = std::chrono::steady_clock::now();
      try {
        if (recording)
          Form->btn_startrecording->Click();
        else
          Form->Savelog1Click(Form);
        ADD_FAILURE() << "written";
      } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), refused);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the open waited";
      EXPECT_FALSE(Form->Recording());
      EXPECT_FALSE(Form->btn_startrecording->Down());
    }
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << "the FIFO got the log";
      close(reader);
    }
  }
  done = true;
  rescuer.join();
  EXPECT_THAT(Texts(), ElementsAre("x"));
}

// A recording file that fails (a full disk) ends the recording; the texts
// that may not have reached it and the failing one go to the log, and the
// user is told why by a box that comes only after the sender's answer. It
// names the recording's file, though the dialog has named another since.
// A file that reaches the process's file-size limit fails the same way,
// rather than ending the program.
TEST_F(MonitorOutputsTest, ARecordingFileThatFailsEndsTheRecordingAndLosesNoText) {
  const String path = PathOf("recording.txt");
  AnswerSaveWith(path);
  Form->btn_startrecording->Click();
  ASSERT_TRUE(Form->Recording());
  AnswerSaveWith(PathOf("saved.txt"));
  Form->Savelog1Click(Form);
  TFileSizeLimit fullDisk(1000);
  EXPECT_THAT(Feed({"one", "two"}), ElementsAre(1, 1));  // in the file's buffer
  EXPECT_TRUE(Texts().empty());
  String large(100000, 'x');  // more than the file's buffer: the write itself fails
  EXPECT_EQ(FeedOne(large), 1);
  EXPECT_FALSE(Form->Recording());
  EXPECT_FALSE(Form->btn_startrecording->Down());
  EXPECT_THAT(Texts(), ElementsAre("one", "two", large));
  auto boxes = [&] {
    int count = 0;
    for (const TDialogRecord& r : FDialogs.Records())
      if (r.Kind == dkMessageBox && r.Box.Text.find("Recording stopped") != String::npos &&
          r.Box.Text.find("Disk full") != String::npos && r.Box.Text.find("\"" + path + "\"") != String::npos)
        ++count;
    return count;
  };
  EXPECT_TRUE(RunEventsUntil([&] { return boxes() == 1; })) << "the user was not told";
  FeedOne("after");
  EXPECT_THAT(Texts(), ElementsAre("one", "two", large, "after"));
}

// Every 64 KiB of texts the recording hands its buffer to the system. When
// that fails, after the text that reached the mark was written into the
// buffer, the texts since the last such hand-over go to the log, each once:
// the one that reached the mark is among them, not logged a second time.
TEST_F(MonitorOutputsTest, WhenARecordingsFlushFailsEachTextIsLoggedOnce) {
  const String path = PathOf("recording.txt");
  AnswerSaveWith(path);
  Form->btn_startrecording->Click();
  ASSERT_TRUE(Form->Recording());
  // 65,532 bytes with their line ends: the last write of them leaves 4
  // bytes free in the file's buffer (whose size divides 64 KiB), exactly
  // what the last text "ab" and its line end fill.
  std::vector<String> texts;
  for (int i = 0; i < 15; ++i) texts.push_back(String(4094, static_cast<char>('a' + i)));
  texts.push_back(String(4090, 'z'));
  EXPECT_THAT(Feed(texts), ::testing::Each(1));
  ASSERT_TRUE(Form->Recording());
  ASSERT_TRUE(Texts().empty());
  const auto written = std::filesystem::file_size(path);
  ASSERT_LT(written, 65532u) << "the file's buffer holds nothing";
  TFileSizeLimit fullDisk(written);
  EXPECT_EQ(FeedOne("ab"), 1);
  EXPECT_FALSE(Form->Recording());
  texts.push_back("ab");
  // Compared whole, but told as counts: the texts are 4 KiB each.
  EXPECT_EQ(Texts().size(), texts.size());
  EXPECT_TRUE(Texts() == texts);
  FeedOne("after");
  texts.push_back("after");
  EXPECT_EQ(Texts().size(), texts.size());
  EXPECT_TRUE(Texts() == texts);
}

// What `run` writes to the standard error stream, read through a pipe: a
// file, as GoogleTest's capture uses, would be cut at the file-size limit a
// test has set (a long temporary folder's name was enough).
template <class Run>
String StandardErrorOf(Run run) {
  int ends[2];
  if (::pipe(ends) != 0) return String();
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  run();  // writes less than the pipe holds
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  String told;
  char block[4096];
  for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) told.append(block, static_cast<std::size_t>(n));
  ::close(ends[0]);
  return told;
}

// The last texts of a recording wait in the file's buffer until it is
// closed; when that write fails, they stay in the log and the error names
// the file. At the program's end the same failure is told, not raised.
TEST_F(MonitorOutputsTest, WhenTheLastWriteOfARecordingFailsItsTextsStayInTheLog) {
  const String path = PathOf("recording.txt");
  const String one(300, '1'), two(300, '2');  // together more than the limit, less than the buffer
  for (bool atExit : {true, false}) {
    SCOPED_TRACE(atExit ? "at the program's end" : "End Recording");
    Form->Clearlog1Click(Form);
    AnswerSaveWith(path);
    Form->btn_startrecording->Click();
    ASSERT_TRUE(Form->Recording());
    TFileSizeLimit fullDisk(100);
    Feed({one, two});
    ASSERT_TRUE(Texts().empty());
    if (atExit) {
      bool ended = true;
      const String told = StandardErrorOf([&] { ended = Form->EndRecordingAtExit(); });
      EXPECT_FALSE(ended);
      EXPECT_NE(told.find("\"" + path + "\""), String::npos) << told;
      EXPECT_NE(told.find("could not be written"), String::npos) << told;
    } else {
      try {
        Form->btn_endrecording->Click();
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Recording stopped: cannot write file \"" + path +
                                   "\". Disk full. The texts since then are in the log.");
      }
    }
    EXPECT_FALSE(Form->Recording());
    EXPECT_FALSE(Form->btn_startrecording->Down());
    EXPECT_THAT(Texts(), ElementsAre(one, two));
  }
  EXPECT_TRUE(Form->EndRecordingAtExit());  // nothing left to end
}

TEST_F(MonitorOutputsTest, TheRecordingReachesTheDiskWhenTheWindowGoes) {
  String path = PathOf("r.txt");
  AnswerSaveWith(path);
  Form->btn_startrecording->Click();
  Feed({"one", "two"});
  delete Form;
  Form = nullptr;
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
}

class MonitorPrintTest : public MonitorOutputsTest {
 protected:
  void SetUp() override {
    MonitorOutputsTest::SetUp();
    Printer()->SetOutputFile(PathOf("print.pdf"));
    FDialogs.SetAnswer([this](TDialogRequest& request) {
      if (request.Kind != dkPrintDialog) return 0;
      ++PrintDialogs;
      return Confirm ? 1 : 0;
    });
    std::vector<String> texts;
    for (int i = 0; i < 150; ++i) texts.push_back("select " + std::to_string(i));
    Feed(texts);
  }
  void TearDown() override {
    Printer()->SetOutputFile(String());
    MonitorOutputsTest::TearDown();
  }
  int Pages() { return PdfPages(ReadFile(PathOf("print.pdf"))); }
  bool Confirm = true;
  int PrintDialogs = 0;
};

TEST_F(MonitorPrintTest, WithoutASelectionEveryEntryIsPrinted) {
  Form->lb_sqlstatement->ClearSelection();
  Form->Print1Click(Form);
  EXPECT_EQ(PrintDialogs, 1);
  EXPECT_EQ(ReadFile(PathOf("print.pdf")).substr(0, 5), "%PDF-");
  EXPECT_GE(Pages(), 2);  // 150 lines fill more than one page
}

TEST_F(MonitorPrintTest, WithASelectionOnlyTheSelectedEntriesArePrinted) {
  UserSelects({140});
  Form->Print1Click(Form);
  EXPECT_EQ(Pages(), 1);
}

TEST_F(MonitorPrintTest, ACancelledPrintDialogPrintsNothing) {
  Confirm = false;
  Form->Print1Click(Form);
  EXPECT_EQ(PrintDialogs, 1);
  EXPECT_FALSE(std::filesystem::exists(PathOf("print.pdf")));
}

}  // namespace
