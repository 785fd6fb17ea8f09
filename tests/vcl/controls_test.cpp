// Controls on the Qt widget set: alignment geometry, colours, list-box
// selection, the memo's line breaks and selection, combo boxes, the tool bar,
// menus, text measuring, the clipboard and the screen cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CheckLst.h"
#include "Clipbrd.h"
#include "DialogSeam.h"
#include "gui_fixture.h"

namespace {

// Shortens the rectangle checks below; the rectangles read as left, top, right and bottom, so {0,
// 29, 400, 46} is a band 17 pixels high.
TRect Bounds(const TControl* c) { return c->BoundsRect(); }

// In the 400 by 300 client area, the top-aligned tool bar and panel stack from the top: 0 to 29,
// then 29 to 46. The bottom-aligned memo takes 238 to 300, and the splitter takes the 5 pixels
// above it. The client-aligned list box fills what is left, 46 to 233.
TEST(Align, TopBottomAndClientShareTheClientArea) {
  Tf_probe_layout form(nullptr);
  form.Show();
  EXPECT_EQ(form.ClientHeight(), 300);
  auto* bar = form.Find<TToolBar>("ToolBar1");
  EXPECT_EQ(Bounds(bar), (TRect{0, 0, 400, 29}));  // sized to its buttons and edges
  EXPECT_EQ(Bounds(form.Find<TPanel>("Panel1")), (TRect{0, 29, 400, 46}));
  EXPECT_EQ(Bounds(form.Find<TMemo>("m_sql")), (TRect{0, 238, 400, 300}));
  EXPECT_EQ(Bounds(form.Find<TSplitter>("Splitter1")), (TRect{0, 233, 400, 238}));
  EXPECT_EQ(Bounds(form.Find<TListBox>("lb")), (TRect{0, 46, 400, 233}));

  // Growing the client by 100 down and 100 across keeps every top and bottom height. The memo
  // stays 62 high at 338 to 400, and the list box alone absorbs the extra height: 233 + 100 = 333.
  form.SetClientHeight(400);
  form.SetClientWidth(500);
  EXPECT_EQ(Bounds(form.Find<TMemo>("m_sql")), (TRect{0, 338, 500, 400}));
  EXPECT_EQ(Bounds(form.Find<TListBox>("lb")), (TRect{0, 46, 500, 333}));

  // Dragging the splitter up by 20 pixels gives the memo 20 more.
  form.Find<TSplitter>("Splitter1")->WSDragged(-20);
  // The memo grows from 62 to 82 pixels, and the list box's bottom moves up the same 20, from 333
  // to 313.
  EXPECT_EQ(form.Find<TMemo>("m_sql")->Height(), 82);
  EXPECT_EQ(Bounds(form.Find<TListBox>("lb")), (TRect{0, 46, 500, 313}));

  form.Find<TPanel>("Panel1")->Hide();
  // A hidden control drops out of alignment, so the list box moves up to meet the tool bar's
  // bottom edge at 29.
  EXPECT_EQ(form.Find<TListBox>("lb")->Top(), 29);
  form.Hide();
}

TEST(Align, APanelKeepsItsBevelOutOfItsChildrensArea) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetBorderWidth(2);
  auto* inner = new TPanel(&form);
  inner->SetParent(panel);
  inner->SetAlign(alClient);
  // Each side is inset by 2 + 1 = 3, so the 200 by 100 panel leaves 3 to 197 across and 3 to 97
  // down.
  EXPECT_EQ(Bounds(inner), (TRect{3, 3, 197, 97}));  // border 2, raised bevel 1
}

TEST(Colors, ResourceValuesAndIdentifiers) {
  Tf_probe_layout form(nullptr);
  EXPECT_EQ(form.Color(), 0x00390699);
  // The red value sits in the low byte: 0x99 is 153, 0x06 is 6 and 0x39 is 57, read from low byte
  // to high.
  EXPECT_EQ(GetRValue(form.Color()), 153);
  EXPECT_EQ(GetGValue(form.Color()), 6);
  EXPECT_EQ(GetBValue(form.Color()), 57);
  // Children that follow their parent's colour take it.
  EXPECT_EQ(form.Find<TPanel>("Panel1")->Color(), 0x00390699);
  // The list box does not follow its parent's colour, so it keeps its own window colour.
  EXPECT_EQ(form.Find<TListBox>("lb")->Color(), clWindow);
  form.Find<TPanel>("Panel1")->SetColor(clBtnFace);
  // A colour that has a name reads back through the property system as that identifier, not as a
  // number.
  EXPECT_EQ(std::get<TIdentValue>(GetPropValue(*form.Find<TPanel>("Panel1"), "Color")).Name, "clBtnFace");
  // ColorToRGB resolves a system colour to a concrete value. Plain colours keep their low-byte-red
  // layout, so red is 0x0000FF.
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  // An identifier that names no colour is refused with EPropertyError. The known name on the next
  // line is accepted and applied.
  EXPECT_THROW(SetPropValue(*form.Find<TPanel>("Panel1"), "Color", TIdentValue{"clNoSuchColour"}),
               EPropertyError);
  SetPropValue(*form.Find<TPanel>("Panel1"), "Color", TIdentValue{"clWindow"});
  EXPECT_EQ(form.Find<TPanel>("Panel1")->Color(), clWindow);
}

TEST(ListBox, SingleSelectionFollowsItemIndex) {
  TForm form(nullptr);
  TListBox list(&form);
  list.SetParent(&form);
  form.Show();
  list.Items().SetText("a\nb\nc");
  list.SetItemIndex(1);
  EXPECT_TRUE(list.Selected(1));
  list.SetItemIndex(2);
  EXPECT_FALSE(list.Selected(1));
  EXPECT_TRUE(list.Selected(2));
  // In single-selection mode SelCount reports -1 rather than a count.
  EXPECT_EQ(list.SelCount(), -1);
  list.Items().Delete(0);
  // Deleting an item before the current one shifts the index down with it, from 2 to 1, so it
  // still points at "c".
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(list.Items()[list.ItemIndex()], "c");
  // Asking about an index past the last item throws EStringListError instead of returning false.
  EXPECT_THROW(list.Selected(5), EStringListError);
  form.Hide();
}

TEST(ListBox, ExtendedSelectionKeepsTheSelectionWhileTheCurrentItemMoves) {
  Tf_probe_layout form(nullptr);
  form.Show();
  auto* list = form.Find<TListBox>("lb");
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  for (const char* line : {"1\t14:05:09\tselect 1", "2\t14:05:10\tselect 2", "3\t14:05:11\tselect 3"})
    list->Items().Add(line);
  // WSSelectionChanged stands for the user's own action, so it fires OnClick once. Setting
  // ItemIndex from code afterwards moves only the current item and leaves both the selection and
  // the click count as they were.
  list->WSSelectionChanged({0, 2}, 2);  // the user's Ctrl-click
  EXPECT_EQ(clicks, 1);
  list->Items().Add("4\t14:05:12\tselect 4");
  list->SetItemIndex(3);  // the new entry becomes the current one
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(2));
  EXPECT_FALSE(list->Selected(3));
  EXPECT_EQ(clicks, 1);
  // Tab stops every 40 dialog units: ten average characters.
  EXPECT_EQ(list->TabStopPixels(), 40 * list->Canvas().TextWidth("x") / 4);
  list->Items().Clear();
  // Clearing the items also clears the selection, so the count falls to 0.
  EXPECT_EQ(list->SelCount(), 0);
  form.Hide();
}

TEST(ListBox, HorizontalExtentMessages) {
  TListBox list(nullptr);
  // The extent set by message is stored and read back unchanged.
  list.Perform(LB_SETHORIZONTALEXTENT, 250, 0);
  EXPECT_EQ(list.Perform(LB_GETHORIZONTALEXTENT, 0, 0), 250);
  // WSScrolled stands for the user scrolling to 40, and SB_LEFT then brings the position back to
  // 0.
  list.WSScrolled(0, 40);
  list.Perform(WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(list.HorizontalPosition(), 0);
  list.Perform(LB_SETHORIZONTALEXTENT, 0, 0);
  EXPECT_EQ(list.HorizontalExtent(), 0);
}

TEST(CheckListBox, ChecksByItem) {
  TCheckListBox list(nullptr);
  list.Items().SetText("sysobjects\nmytable");
  int checks = 0;
  list.OnClickCheck = [&](TObject*) { ++checks; };
  // WSCheckToggled stands for the user clicking a box, so it fires OnClickCheck exactly once.
  list.WSCheckToggled(1, true);
  EXPECT_FALSE(list.Checked(0));
  EXPECT_TRUE(list.Checked(1));
  EXPECT_EQ(checks, 1);
  EXPECT_THROW(list.Checked(2), EStringListError);
  // The check stays with its item when items come and go before it.
  list.Items().Insert(0, "first");
  // Inserting "first" at 0 moves "mytable" and its check from index 1 to 2. Deleting two items
  // from the front then brings both back to 0.
  EXPECT_TRUE(list.Checked(2));
  EXPECT_FALSE(list.Checked(1));
  list.Items().Delete(0);
  list.Items().Delete(0);
  EXPECT_TRUE(list.Checked(0));
  EXPECT_EQ(list.Items()[0], "mytable");
}

// The text given to the memo, and the lines it must split into.
struct BreakCase {
  const char* text;
  std::vector<String> lines;
};

class MemoLineBreaks : public ::testing::TestWithParam<BreakCase> {};

// CR, LF and CR LF each end a line, and "\n\r" counts as two breaks, giving an empty line between.
// A final break adds no empty last line.
TEST_P(MemoLineBreaks, CrLfAndCrLfAllBreakAndTextJoinsWithCrLf) {
  TForm form(nullptr);
  TRichEdit memo(&form);
  memo.SetParent(&form);
  form.Show();
  memo.SetText(GetParam().text);
  EXPECT_EQ(memo.LinesStrings(), GetParam().lines);
  String joined;
  // Builds the expected Text: the lines joined by CR LF with none after the last. Lines().Text()
  // adds one trailing CR LF, unless there are no lines.
  for (std::size_t i = 0; i < GetParam().lines.size(); ++i) joined += (i ? "\r\n" : "") + GetParam().lines[i];
  EXPECT_EQ(memo.Text(), joined);
  EXPECT_EQ(memo.Lines().Text(), joined.empty() ? "" : joined + "\r\n");
  // What the window shows comes back whole through the clipboard.
  memo.SelectAll();
  Clipboard()->SetAsText("before");
  memo.CopyToClipboard();
  // With no text the selection is empty, and copying an empty selection leaves the clipboard as it
  // was.
  EXPECT_EQ(Clipboard()->AsText(), joined.empty() ? "before" : joined);
  form.Hide();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MemoLineBreaks,
    ::testing::Values(BreakCase{"one", {"one"}}, BreakCase{"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      BreakCase{"a\r\n\r\nb", {"a", "", "b"}}, BreakCase{"a\n\rb", {"a", "", "b"}},
                      BreakCase{"Msg 208, Level 16\r\nInvalid object name 'x'.\r\n",
                                {"Msg 208, Level 16", "Invalid object name 'x'."}},
                      BreakCase{"", {}}, BreakCase{"\xC3\xA9t\xC3\xA9\rsuite", {"\xC3\xA9t\xC3\xA9", "suite"}}));

TEST(Memo, SelectionCountsCharactersWithCrLfBreaks) {
  TForm form(nullptr);
  TMemo memo(&form);
  memo.SetParent(&form);
  form.Show();
  // Positions count characters, not bytes. Each "é" is two bytes of UTF-8 but one position, and
  // the break becomes CR LF, which counts as two.
  memo.SetText("\xC3\xA9t\xC3\xA9\nline two");
  memo.SetSelStart(5);  // after "été" and the CR LF
  memo.SetSelLength(4);
  EXPECT_EQ(memo.SelText(), "line");
  Clipboard()->SetAsText("kept");
  memo.SetSelLength(0);
  memo.CopyToClipboard();  // nothing selected: nothing copied
  EXPECT_EQ(Clipboard()->AsText(), "kept");
  int changes = 0;
  memo.OnChange = [&](TObject*) { ++changes; };
  // Adding a line fires OnChange exactly once, and the new line is joined with CR LF like the
  // others.
  memo.Lines().Add("three");
  EXPECT_EQ(memo.Text(), "\xC3\xA9t\xC3\xA9\r\nline two\r\nthree");
  EXPECT_EQ(changes, 1);
  form.Hide();
}

TEST(Memo, SelectAllAndCopyByMessage) {
  TRichEdit edit(nullptr);
  edit.SetText("Msg 2601\nduplicate key");
  Clipboard()->SetAsText("kept");
  edit.Perform(WM_COPY, 0, 0);  // nothing selected yet
  EXPECT_EQ(Clipboard()->AsText(), "kept");
  // A start of 0 and an end of -1 selects the whole text, CR LF included.
  edit.Perform(EM_SETSEL, 0, -1);
  EXPECT_EQ(edit.SelLength(), edit.TextLength());
  edit.Perform(WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "Msg 2601\r\nduplicate key");
  edit.Perform(EM_SETSEL, 14, 8);  // ends given the wrong way round
  // The ends are swapped into 8 to 14. "Msg 2601" is 8 characters, so those 6 positions are the CR
  // LF and "dupl".
  EXPECT_EQ(edit.SelText(), "\r\ndupl");
  edit.Perform(EM_SETSEL, 1000, 2000);
  // A range lying wholly past the text leaves an empty selection.
  EXPECT_EQ(edit.SelLength(), 0);
}

TEST(Edit, APasswordIsNeverCopied) {
  TEdit edit(nullptr);
  edit.SetPasswordChar('*');
  edit.SetText("secret");
  edit.SelectAll();
  Clipboard()->SetAsText("kept");
  // With a password character set, copying does nothing, so the clipboard keeps "kept".
  edit.CopyToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), "kept");
}

TEST(ComboBox, ListOnlyAndEditableTexts) {
  Tf_probe_login form(nullptr);
  TComboBox* rdbms = form.rdbms();
  TComboBox* server = form.server();
  int changes = 0;
  // The resource's own handler is kept so that the counting wrapper can pass each change on to it.
  TNotifyEvent bound = server->OnChange;  // serverChange, from the resource
  server->OnChange = [&](TObject* sender) {
    ++changes;
    bound(sender);
  };
  // A list-only box takes only the text of one of its items. Any other text leaves no item chosen
  // and an empty text.
  rdbms->SetText("Oracle");  // not an item of a list-only box
  EXPECT_EQ(rdbms->ItemIndex(), -1);
  EXPECT_EQ(rdbms->Text(), "");
  rdbms->SetItemIndex(1);
  EXPECT_EQ(rdbms->Text(), "SQLAnywhere");

  for (const char* name : {"ZULU", "ALPHA", "MIKE"}) server->Items().Add(name);
  // The server list keeps its items sorted, whatever order they are added in.
  EXPECT_EQ(server->ItemsStrings(), (std::vector<String>{"ALPHA", "MIKE", "ZULU"}));
  server->SetText("NOT_LISTED");
  EXPECT_EQ(server->Text(), "NOT_LISTED");
  EXPECT_EQ(server->ItemIndex(), -1);
  server->SetItemIndex(0);
  EXPECT_EQ(changes, 0);  // changes made by code do not fire OnChange
  // WSTextEdited stands for the user typing. It fires the wrapper, which counts the change and
  // then runs the bound handler that sets the caption.
  server->WSTextEdited("SYB");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form.Caption(), "Login to SYB");
  server->WSTextEdited("");
  // Editing the text down to empty leaves the caption it had.
  EXPECT_EQ(form.Caption(), "Login to SYB");
  server->Clear();
  EXPECT_EQ(server->Items().Count(), 0);
  EXPECT_EQ(server->Text(), "");
}

TEST(ToolBar, ButtonsLineUpAndCheckButtonsToggle) {
  Tf_probe_layout form(nullptr);
  auto* bar = form.Find<TToolBar>("ToolBar1");
  auto* pause = form.Find<TToolButton>("btn_pause");
  // The separator counts as one of the three buttons.
  ASSERT_EQ(bar->ButtonCount(), 3);
  EXPECT_EQ(bar->Buttons(0)->Name(), "btn_exit");
  // Buttons start 2 pixels in from the bar's edges. Each is 23 wide and 25 high, the separator is
  // 15 wide, and the bar is 2 + 25 + 2 = 29 high.
  EXPECT_EQ(form.Find<TToolButton>("btn_exit")->BoundsRect(), (TRect{2, 2, 25, 27}));
  EXPECT_EQ(form.Find<TToolButton>("sep1")->BoundsRect(), (TRect{25, 2, 40, 27}));
  EXPECT_EQ(pause->BoundsRect(), (TRect{40, 2, 63, 27}));
  form.Show();
  int clicks = 0;
  pause->OnClick = [&](TObject*) {
    ++clicks;
    EXPECT_TRUE(pause->Down());  // toggled before the handler runs
  };
  pause->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(pause->Down());
  pause->SetDown(false);
  form.Find<TToolButton>("btn_exit")->Click();
  // Exits counts calls to the form's exit handler, which the button's click reaches.
  EXPECT_EQ(form.Exits, 1);
  form.Hide();
}

TEST(Menus, ItemsNestAndClick) {
  Tf_probe_layout form(nullptr);
  form.Show();
  TMainMenu* menu = form.Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items()->Count(), 1);
  TMenuItem* file = menu->Items()->Items(0);
  EXPECT_EQ(StripHotkey(file->Caption()), "File");
  ASSERT_EQ(file->Count(), 1);
  EXPECT_EQ(StripHotkey(file->Items(0)->Caption()), "Exit");
  file->Items(0)->Click();
  EXPECT_EQ(form.Exits, 1);
  EXPECT_EQ(form.Find<TListBox>("lb")->PopupMenu(), form.Find<TPopupMenu>("PopupMenu1"));
  EXPECT_EQ(StripHotkey("Save && Print"), "Save & Print");
  // An item freed by code leaves its menu.
  delete file->Items(0);
  EXPECT_EQ(file->Count(), 0);
  form.Hide();
}

TEST(Canvas, MeasuresInTheControlsFont) {
  TLabel label(nullptr);
  label.Font().SetName("Courier New");
  label.Font().SetHeight(-12);
  int one = label.Canvas().TextWidth("x");
  EXPECT_GT(one, 0);
  // A fixed pitch: every character as wide as the next.
  EXPECT_EQ(label.Canvas().TextWidth("xxxxxxxxxx"), label.Canvas().TextWidth("iiiiiiiiii"));
  // The allowance of 1 pixel lets the run's width round differently from ten single widths.
  EXPECT_GE(label.Canvas().TextWidth("xxxxxxxxxx"), 10 * one - 1);
  label.Font().SetName("MS Sans Serif");
  EXPECT_LT(label.Canvas().TextWidth("iiiiiiiiii"), label.Canvas().TextWidth("mmmmmmmmmm"));
  label.Font().SetName("Courier New");
  label.Font().SetHeight(-24);
  EXPECT_GT(label.Canvas().TextWidth("x"), one);
  label.SetCaption("&Server");
  // The label sizes itself to its caption without the hotkey marker.
  EXPECT_EQ(label.Width(), label.Canvas().TextWidth("Server"));  // sized to its text
}

// The quick range of a text's width holds the measure, in proportional and
// fixed fonts: kerned pairs, runs ending on either side of a tab stop, empty
// runs, Latin letters beyond ASCII; other characters get the measure itself.
TEST(Canvas, TheQuickWidthRangeHoldsTheMeasure) {
  const String texts[] = {"",
                          "x",
                          "Te AV yo WAVE ffi",
                          "\t",
                          "\t\t",
                          "a\tb",
                          "iiiiiiiiiiii\tX",
                          "iiiiiiiiiiiii\tX",
                          "WWWWWWWWW\tWWWWWWWWWW\tX",
                          "1\tname 1\t1.5\tJan  1 2000 12:00:01:000AMX",
                          "caf\xc3\xa9 \xc5\x93uvre\tna\xc3\xafve",
                          "\xd0\x9f\xd1\x80\xd0\xb8\tx",
                          "line\nbreak",
                          "\xff broken"};
  for (const char* name : {"MS Sans Serif", "Courier New", "Arial"}) {
    TCanvas canvas;
    canvas.Font().SetName(name);
    canvas.Font().SetHeight(-13);
    for (const String& text : texts) {
      // Low and High must bracket the exact width. Their spread is capped at max(16, width / 4) +
      // 80, so a text 200 wide may have a spread of at most 50 + 80 = 130.
      const TTextWidthRange range = canvas.TextWidthRange(text);
      const int width = canvas.TextWidth(text);
      EXPECT_LE(range.Low, width) << name << " [" << text << "]";
      EXPECT_GE(range.High, width) << name << " [" << text << "]";
      // Narrow enough to choose by: a run that may end on either side of a
      // tab stop adds that stop's distance.
      EXPECT_LE(range.High - range.Low, std::max(16, width / 4) + 80) << name << " [" << text << "]";
    }
  }
}

// The widest of many texts is the one measuring them all gives, whatever
// their number, order and shape.
TEST(Canvas, TheWidestTextIsTheOneEveryMeasureGives) {
  struct Case {
    const char* What;
    std::vector<String> Texts;
  };
  std::vector<Case> cases = {
      {"none", {}},
      {"one", {"abc"}},
      {"wide glyphs beat many narrow ones", {"iiiiiiiiiiiiiiiiiiii", "WWWWWWW", "lllllllllllll"}},
      {"a run past a tab stop", {"iiiiiiiiiiii\tX", "iiiiiiiiiiiii\tX", "WWWWWWWWWWWWWWW"}},
  };
  // There are 500 varied texts plus one final widest text. For example, i = 1 gives "Te 919\tAVW":
  // 7919 mod 1000 is 919, 1 mod 3 is not zero, and one W follows.
  Case many{"more texts than are kept", {}};
  for (int i = 0; i < 500; ++i)
    many.Texts.push_back("Te " + std::to_string(i * 7919 % 1000) + (i % 3 ? "\tAV" : "\tyo") + String(i % 7, 'W'));
  many.Texts.push_back("WWWWWWW\tWWWWWWWWWWWWWW");
  cases.push_back(many);
  TCanvas canvas;
  canvas.Font().SetName("MS Sans Serif");
  canvas.Font().SetHeight(-11);
  for (const Case& c : cases) {
    // Each text offered is measured with the suffix "X" after it, which is why the expected width
    // measures text + "X". With no texts offered, Widest must be 0.
    TWidestText widest(canvas.Font(), "X");
    int expected = 0;
    for (const String& text : c.Texts) {
      widest.Offer(text);
      expected = std::max(expected, canvas.TextWidth(text + "X"));
    }
    EXPECT_EQ(widest.Widest(), expected) << c.What;
  }
}

TEST(Hints, ShowHintPassesToChildrenThatFollowTheirParent) {
  Tf_probe_layout form(nullptr);
  auto* bar = form.Find<TToolBar>("ToolBar1");
  auto* pause = form.Find<TToolButton>("btn_pause");
  auto* exit = form.Find<TToolButton>("btn_exit");
  // Setting ShowHint directly stops the button following its parent until SetParentShowHint turns
  // that back on.
  exit->SetShowHint(false);  // a control of its own mind
  bar->SetShowHint(true);
  EXPECT_TRUE(pause->ShowHint());
  EXPECT_FALSE(exit->ShowHint());
  EXPECT_EQ(pause->Hint(), "Pause");
  form.SetShowHint(false);
  // Once the bar has its own setting, the form's setting no longer reaches the bar's buttons.
  EXPECT_TRUE(pause->ShowHint());  // the bar's own setting stands
  exit->SetParentShowHint(true);
  EXPECT_TRUE(exit->ShowHint());
}

TEST(Screen, CursorIsKeptAndRestored) {
  // Each test must leave the cursor at crDefault, because this check reads it first.
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Screen->SetCursor(crSQLWait);
  EXPECT_EQ(Screen->Cursor(), crSQLWait);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST(Screen, ACursorSetOnAWorkerChangesOnTheUserInterfaceThread) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Screen->SetCursor(crHourGlass);
    done = true;
  });
  // RunUntil keeps the event loop running until the worker has finished, so the cursor change made
  // from the worker can take effect on the user interface thread.
  WidgetSet().RunUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  // Puts the default cursor back for the tests that follow.
  Screen->SetCursor(crDefault);
}

TEST(Clipboard, RoundTripOfUtf8Text) {
  // Multi-byte UTF-8 and a trailing CR LF must both come back byte for byte.
  Clipboard()->SetAsText("1    14:05:09     select \xE2\x82\xAC\r\n");
  EXPECT_EQ(Clipboard()->AsText(), "1    14:05:09     select \xE2\x82\xAC\r\n");
}

TEST(RadioButtons, CheckingOneClearsItsSiblings) {
  TForm form(nullptr);
  auto* group = new TGroupBox(&form);
  group->SetParent(&form);
  auto* in = new TRadioButton(&form);
  auto* out = new TRadioButton(&form);
  auto* elsewhere = new TRadioButton(&form);
  in->SetParent(group);
  out->SetParent(group);
  elsewhere->SetParent(&form);
  out->SetChecked(true);
  elsewhere->SetChecked(true);
  int clicks = 0;
  in->OnClick = [&](TObject*) { ++clicks; };
  // Checking from code still fires OnClick once. It clears only the siblings under the same
  // parent, so "elsewhere", a child of the form, stays checked.
  in->SetChecked(true);
  EXPECT_TRUE(in->Checked());
  EXPECT_FALSE(out->Checked());
  EXPECT_TRUE(elsewhere->Checked());  // another parent, another group
  EXPECT_EQ(clicks, 1);
}

}  // namespace
