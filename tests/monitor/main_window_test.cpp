// The monitor window started in-process and fed through the real window
// feed: numbering, trimming, pause, the detail view, the selection, clear,
// stay on top, the layout of the window and a feed from another process.
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include <QApplication>
#include <QAbstractScrollArea>
#include <QImage>
#include <QListView>

#include "DateUtils.h"
#include "Forms.h"
#include "monitor_fixture.h"

namespace {

using ::testing::ElementsAre;

TEST_F(MonitorWindowTest, TheWindowIsFoundByItsClassAndCaptionAndIsLaidOut) {
  EXPECT_EQ(Form->WindowClassName(), "Tf_main");
  EXPECT_EQ(Form->Caption(), "Kestrune");
  EXPECT_EQ(FindWindow("TF_MAIN", "Kestrune"), Window);
  EXPECT_EQ(FindWindow("tf_main", "kestrune"), nullptr);
  EXPECT_EQ(Form->Position(), poScreenCenter);
  // 544 by 375 when not maximised; maximised at start.
  EXPECT_EQ(Form->Width(), 544);
  EXPECT_EQ(Form->Height(), 375);
  EXPECT_EQ(Tf_main(nullptr).WindowState(), wsMaximized);
  EXPECT_EQ(Form->Font().Name(), "MS Sans Serif");
  EXPECT_TRUE(Form->lb_sqlstatement->MultiSelect());
  EXPECT_TRUE(Form->lb_sqlstatement->ExtendedSelect());
  EXPECT_EQ(Form->lb_sqlstatement->TabWidth(), 40);
  EXPECT_EQ(Form->m_sql->Height(), 62);
  EXPECT_TRUE(Form->m_sql->ReadOnly());
  EXPECT_FALSE(Form->m_copy->Visible());
  EXPECT_EQ(Form->Panel1->Height(), 17);
  // Top to bottom: tool bar, panel, list, splitter, detail view.
  EXPECT_LE(Form->Panel1->Top(), Form->lb_sqlstatement->Top());
  EXPECT_LE(Form->lb_sqlstatement->Top() + Form->lb_sqlstatement->Height(), Form->Splitter1->Top());
  EXPECT_LE(Form->Splitter1->Top() + Form->Splitter1->Height(), Form->m_sql->Top());
  // Buttons left to right with their images and hints.
  std::vector<std::pair<TToolButton*, int>> buttons = {
      {Form->btn_exit, 0},      {Form->btn_print, 7},  {Form->btn_save, 1},
      {Form->btn_copy, 2},      {Form->btn_clear, 3},  {Form->btn_stayontop, 4},
      {Form->btn_pause, 5},     {Form->btn_startrecording, 8}, {Form->btn_endrecording, 9}};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].first->ImageIndex(), buttons[i].second);
    if (i > 0) {
      EXPECT_LT(buttons[i - 1].first->Left(), buttons[i].first->Left());
    }
  }
  EXPECT_EQ(Form->btn_pause->Hint(), "Pause");
  EXPECT_EQ(Form->btn_pause->Style(), tbsCheck);
  const TBytes& strip = Form->ImageList1->Bitmap();
  EXPECT_EQ(String(strip.begin(), strip.begin() + std::min<std::size_t>(strip.size(), 9)), "/* XPM */");
  EXPECT_FALSE(Form->Recording());
}

TEST_F(MonitorWindowTest, EntriesAreNumberedFromOneTrimmedAndTimeStamped) {
  EXPECT_THAT(Feed({"  select 1 \r\n", "exec sp_who", ""}), ElementsAre(1, 1, 1));
  std::vector<String> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  std::regex shape(R"(^(\d+)\t(\d\d:\d\d:\d\d)\t(.*)$)");
  for (std::size_t i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(entries[i], m, shape)) << entries[i];
    EXPECT_EQ(m[1], std::to_string(i + 1));
  }
  EXPECT_THAT(Texts(), ElementsAre("select 1", "exec sp_who", ""));
  // The new entry is the current one.
  EXPECT_EQ(Form->lb_sqlstatement->ItemIndex(), 2);
}

TEST_F(MonitorWindowTest, NumberingRestartsAfterClear) {
  Feed({"a", "b"});
  Form->m_sql->SetText("shown");
  Form->Clearlog1Click(Form);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Form->m_sql->Text(), "");
  FeedOne("c");
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(SplitLogEntry(Entries()[0]).Number, "1");
}

TEST_F(MonitorWindowTest, APausedLogAnswersZeroAndKeepsNothing) {
  FeedOne("one");
  Form->btn_pause->Click();
  ASSERT_TRUE(Form->btn_pause->Down());
  EXPECT_EQ(FeedOne("lost"), 0);
  EXPECT_EQ(Entries().size(), 1u);
  Form->btn_pause->Click();
  EXPECT_EQ(FeedOne("two"), 1);
  EXPECT_THAT(Texts(), ElementsAre("one", "two"));
  EXPECT_EQ(SplitLogEntry(Entries()[1]).Number, "2");
}

TEST_F(MonitorWindowTest, TheDetailViewShowsTheWholeTextWithTabsAndLineBreaks) {
  Feed({"select a,\tb\tc", "select 1\nfrom t\r\nwhere x = 1"});
  UserSelects({0});
  EXPECT_EQ(Form->m_sql->Text(), "select a,\tb\tc");
  UserSelects({1});
  EXPECT_THAT(Form->m_sql->LinesStrings(), ElementsAre("select 1", "from t", "where x = 1"));
}

TEST_F(MonitorWindowTest, ArrivingEntriesKeepTheSelectionAndTheDetailView) {
  Feed({"first", "second", "third"});
  UserSelects({0, 2});
  EXPECT_EQ(Form->m_sql->Text(), "third");
  FeedOne("fourth");
  TListBox* list = Form->lb_sqlstatement;
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(2));
  EXPECT_FALSE(list->Selected(3));
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(Form->m_sql->Text(), "third");
}

// The list's Qt view, found by the control it shows.
QListView* ViewOf(const TControl* control) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QListView* view : top->findChildren<QListView*>())
      if (view->property("vclControl").value<void*>() == control) return view;
  return nullptr;
}

bool InSight(QListView* view, int row) {
  return view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0)));
}

TEST_F(MonitorWindowTest, EachEntryIsTheCurrentOneAsItArrivesAndTheViewFollows) {
  TListBox* list = Form->lb_sqlstatement;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(FeedOne("line " + std::to_string(i)), 1);
    ASSERT_EQ(list->Count(), i + 1);
    ASSERT_EQ(list->ItemIndex(), i) << "the new entry is not the current one";
  }
  EXPECT_EQ(SplitLogEntry(Entries()[299]).Number, "300");
  EXPECT_EQ(list->SelCount(), 0);
  // The window shows the newest entry, fully, with the focus mark on it,
  // without being told anything more.
  QListView* view = ViewOf(list);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(RunEventsUntil([&] { return InSight(view, 299); }));
  EXPECT_EQ(view->currentIndex().row(), 299);
  EXPECT_FALSE(InSight(view, 0));
  EXPECT_EQ(view->model()->rowCount(), 300);
}

TEST_F(MonitorWindowTest, TheWindowGoesWhileItsListWaitsToBeDrawn) {
  FeedOne("a");
  FeedOne("b");
  delete Form;
  Form = nullptr;
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), nullptr);
  Application->ProcessMessages();
}

TEST_F(MonitorWindowTest, ATextIsReadWithinItsByteCountOnly) {
  char block[] = {'s', 'e', 'l', 'e', 'c', 't', 'Z', 'Z'};
  EXPECT_EQ(SendFromThread(Window, {99, 6, block}), 1);
  EXPECT_EQ(SendFromThread(Window, {7, 0, nullptr}), 1);  // no data, any marker
  char cut[] = {'a', '\0', 'b', '\0'};
  EXPECT_EQ(SendFromThread(Window, {99, 4, cut}), 1);
  EXPECT_THAT(Texts(), ElementsAre("select", "", "a"));
}

TEST_F(MonitorWindowTest, AnElevenCharacterTimeIsKeptWhole) {
  TFormatSettings saved = FormatSettings;
  FormatSettings.LongTimeFormat = "hh:nn:ss ampm";
  FeedOne("x");
  FormatSettings = saved;
  String time = SplitLogEntry(Entries().at(0)).Time;
  EXPECT_EQ(time.size(), 11u);
  EXPECT_EQ(CopyLine(Entries()[0]).substr(9, 11), time);
  EXPECT_EQ(CopyLine(Entries()[0]).substr(22), "x");
}

TEST_F(MonitorWindowTest, StayOnTopFollowsTheButton) {
  Form->btn_stayontop->Click();
  EXPECT_EQ(Form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(FindWindow("tf_main", "Kestrune"), Window);
  Form->btn_stayontop->Click();
  EXPECT_EQ(Form->FormStyle(), fsNormal);
}

TEST_F(MonitorWindowTest, SelectAllSelectsTheDetailView) {
  FeedOne("select 1");
  UserSelects({0});
  Form->Selectall1Click(Form);
  EXPECT_EQ(Form->m_sql->SelText(), "select 1");
}

TEST_F(MonitorWindowTest, AnotherProcessFeedsTheWindow) {
  std::atomic<bool> done{false};
  String output;
  int status = -1;
  std::thread runner([&] {
    String command = String(FEED_SENDER_PATH) + " '  from another process ' 'second line'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[64];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      status = pclose(pipe);
    }
    done = true;
    WidgetSet().WakeUp();
  });
  WidgetSet().RunUntil([&] { return done.load(); });
  runner.join();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output, "1\n1\n");
  EXPECT_THAT(Texts(), ElementsAre("from another process", "second line"));
}

}  // namespace

namespace {

// The processor time this thread has used, in milliseconds: what a window
// run by this thread spends, however busy the machine is.
double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Showing an entry keeps the window answering: a long line without blanks
// (the "SQL Data Out" line of an image column) is shown, and left, within
// 100 ms of the window's time, so that a message sent meanwhile is answered
// within that; before, Qt's wrapping of such a line took seconds. The best
// of three rounds is taken, so that neither a first use of the font nor a
// busy machine decides. A text of 10 MB is copied a few times on its way
// into the memo, which a loaded machine makes slow: it is given more room.
TEST_F(MonitorWindowTest, ALongLineInTheDetailViewKeepsTheWindowAnswering) {
  struct {
    std::size_t Size;
    double Limit;  // milliseconds
  } cases[] = {{std::size_t{300} * 1024, 100}, {std::size_t{10} << 20, 250}};
  for (const auto& [size, limit] : cases) {
    SCOPED_TRACE(size);
    Form->Clearlog1Click(Form);
    const String line = "SQL Data Out: Column = 1, Name = picture, Type = image, Precision = 0, Scale = 0, Data = 0x" +
                        String(size, 'A');
    Feed({line, "select 1"});
    double best[2] = {1e9, 1e9};  // showing the line, leaving it
    for (int round = 0; round < 3; ++round) {
      for (int row : {0, 1}) {
        const double start = ThreadMilliseconds();
        UserSelects({row});
        // The message waits for the view's layout and painting.
        EXPECT_EQ(FeedOne("ping"), 1);
        best[row] = std::min(best[row], ThreadMilliseconds() - start);
      }
    }
    EXPECT_LT(best[0], limit) << "showing the long line";
    EXPECT_LT(best[1], limit) << "leaving it";
    EXPECT_EQ(Form->m_sql->Text(), "select 1");
  }
}

}  // namespace

namespace {

// The Qt window of a control.
QWidget* WidgetOf(const TControl* control) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->property("vclControl").value<void*>() == control) return top;
    for (QWidget* widget : top->findChildren<QWidget*>())
      if (widget->property("vclControl").value<void*>() == control) return widget;
  }
  return nullptr;
}

// Every tool-bar button but Exit shows its hint, also after Stay on Top
// has made the window again, once and twice: each keeps its hint, and the
// window stays active (Qt shows the hints of an active window only).
TEST_F(MonitorWindowTest, TheToolBarButtonsShowTheirHintsAfterStayOnTop) {
  QWidget* window = WidgetOf(Form);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(RunEventsUntil([&] { return window->isActiveWindow(); }));
  const std::pair<TToolButton*, const char*> hints[] = {
      {Form->btn_print, "Print"},           {Form->btn_save, "Save"},
      {Form->btn_copy, "Copy"},             {Form->btn_clear, "Clear"},
      {Form->btn_stayontop, "Stay on Top"}, {Form->btn_pause, "Pause"},
      {Form->btn_startrecording, "Start Recording"}, {Form->btn_endrecording, "End Recording"}};
  for (int clicks = 0; clicks <= 2; ++clicks) {
    SCOPED_TRACE(clicks);
    if (clicks > 0) Form->btn_stayontop->Click();
    Application->ProcessMessages();
    EXPECT_EQ(Form->FormStyle(), clicks == 1 ? fsStayOnTop : fsNormal);
    EXPECT_TRUE(window->isActiveWindow()) << "the window shows no hints";
    for (const auto& [button, hint] : hints) {
      SCOPED_TRACE(hint);
      EXPECT_EQ(button->Hint(), hint);
      EXPECT_TRUE(button->ShowHint());
      QWidget* widget = WidgetOf(button);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->toolTip().toStdString(), hint);
    }
  }
}

}  // namespace

namespace {

// Where ink begins in each run of a picture's columns, from `top` to
// `bottom`, in widget pixels; runs apart by at least `gap` blank columns.
std::vector<int> InkRuns(QWidget* widget, int top, int bottom, int gap) {
  QImage picture = widget->grab().toImage();
  std::vector<int> starts;
  int blank = gap;
  for (int x = 0; x < picture.width(); ++x) {
    bool ink = false;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height()) && !ink; ++y)
      ink = qGray(picture.pixel(x, y)) < 128;
    if (ink && blank >= gap) starts.push_back(x);
    blank = ink ? 0 : blank + 1;
  }
  return starts;
}

// The headings stand over their columns: "Ref No" over the entry numbers,
// "SQL Statement" over the texts, as the list draws them.
TEST_F(MonitorWindowTest, TheHeadingsStandOverTheirColumns) {
  {
    Tf_main form(Application);
    form.SetWindowState(wsNormal);
    form.Show();
    std::vector<char> text = {'W', 'W', 'W', '\0'};
    ASSERT_EQ(SendFromThread(form.Handle(), {99, 4, text.data()}), 1);
    Application->ProcessMessages();
    QWidget* window = WidgetOf(&form);
    auto* list = static_cast<QAbstractScrollArea*>(WidgetOf(form.lb_sqlstatement));
    QWidget* number = WidgetOf(form.Label1);
    QWidget* heading = WidgetOf(form.Label3);
    ASSERT_TRUE(window && list && number && heading);
    std::vector<int> columns = InkRuns(list->viewport(), 0, form.lb_sqlstatement->ItemHeight(), 8);
    ASSERT_EQ(columns.size(), 3u) << "number, time and text";
    auto inWindow = [&](QWidget* w, int x) { return w->mapTo(window, QPoint(x, 0)).x(); };
    std::vector<int> numberInk = InkRuns(number, 0, number->height(), 8);
    std::vector<int> headingInk = InkRuns(heading, 0, heading->height(), 8);
    ASSERT_FALSE(numberInk.empty());
    ASSERT_FALSE(headingInk.empty());
    EXPECT_NEAR(inWindow(number, numberInk[0]), inWindow(list->viewport(), columns[0]), 2);
    EXPECT_NEAR(inWindow(heading, headingInk[0]), inWindow(list->viewport(), columns[2]), 2);
  }
}

}  // namespace
