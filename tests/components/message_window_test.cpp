// The message window: its resource, and its handlers while it is shown
// modally as message reporting shows it (close on deactivation, OK, Escape
// and the close box, copy with and without a selection, select all, the
// text area handing the focus on, printing to a PDF file), answered through
// the dialog seam on the offscreen platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "Clipbrd.h"
#include "DialogSeam.h"
#include "Printers.h"
#include "u_ctlib_message.h"

namespace {

// Three lines split by CR LF; the copy cases take their offsets from this text, where offset 4
// starts "208" and offset 19 starts "State 1".
const String kText = "Msg 208, Level 16, State 1\r\nServer 'SYBASE', Line 1\r\n#missing not found";

// The form is built with no owner, so these are the resource's values, including a wired
// deactivation handler.
TEST(MessageWindowResource, FormHasTheDialogsFrame) {
  Tf_ctlib_message form(nullptr);
  EXPECT_EQ(form.Caption(), "CT-Library message");
  EXPECT_EQ(form.BorderStyle(), bsDialog);
  EXPECT_EQ(form.Position(), poScreenCenter);
  EXPECT_EQ(form.ClientWidth(), 393);
  EXPECT_EQ(form.ClientHeight(), 252);
  EXPECT_EQ(form.Color(), clBtnFace);
  EXPECT_EQ(form.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(form.Font().Size(), 8);
  EXPECT_TRUE(form.OnDeactivate);
}

// The toolbar takes the top 29 pixels and the panel the bottom 36 (216 to 252), so the
// client-aligned text gets 29 to 216 of the 252-pixel-high client area.
TEST(MessageWindowResource, ToolBarPanelAndTextShareTheWindow) {
  Tf_ctlib_message form(nullptr);
  EXPECT_EQ(form.ToolBar1->Align(), alTop);
  EXPECT_EQ(form.ToolBar1->BoundsRect(), (TRect{0, 0, 393, 29}));
  EXPECT_TRUE(form.ToolBar1->Flat());
  EXPECT_EQ(form.ToolBar1->EdgeBorders(), (TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom}));
  EXPECT_EQ(form.ToolBar1->EdgeInner(), esRaised);
  EXPECT_EQ(form.ToolBar1->EdgeOuter(), esRaised);
  EXPECT_EQ(form.ToolBar1->Images(), form.il_msgs);

  EXPECT_EQ(form.pn_bottom->Align(), alBottom);
  EXPECT_EQ(form.pn_bottom->BoundsRect(), (TRect{0, 216, 393, 252}));
  EXPECT_EQ(form.pn_bottom->BevelOuter(), bvNone);
  EXPECT_EQ(form.pn_bottom->BevelInner(), bvNone);
  EXPECT_EQ(form.btn_close->Parent(), form.pn_bottom);
  EXPECT_EQ(form.btn_close->BoundsRect(), (TRect{159, 7, 234, 32}));
  EXPECT_EQ(form.btn_close->Caption(), "OK");
  // The close button is the cancel button yet carries mrOk, so Escape also ends the window with
  // OK.
  EXPECT_TRUE(form.btn_close->Cancel());
  EXPECT_EQ(form.btn_close->ModalResult(), mrOk);

  // The text fills what the bars leave.
  EXPECT_EQ(form.m_message->Align(), alClient);
  EXPECT_EQ(form.m_message->BoundsRect(), (TRect{0, 29, 393, 216}));
  EXPECT_EQ(form.m_message->Cursor(), crArrow);
  // The text area is no tab stop, and its OnEnter handler passes the focus to the OK button, as
  // TheTextAreaHandsTheFocusToOk shows.
  EXPECT_FALSE(form.m_message->TabStop());
  EXPECT_EQ(form.m_message->Font().Name(), "Courier New");
  EXPECT_EQ(form.m_message->Font().Size(), 9);
  EXPECT_EQ(form.m_message->Font().Charset(), ANSI_CHARSET);
  EXPECT_EQ(form.m_message->ScrollBars(), ssBoth);
  EXPECT_FALSE(form.m_message->WordWrap());
  EXPECT_TRUE(form.m_message->OnEnter);
}

struct ButtonCase {
  const char* name;
  const char* hint;
  int image;
};

// Buttons are checked in toolbar order, each with its hint, picture index and click handler.
TEST(MessageWindowResource, ToolButtonsShowTheirHintsAndPictures) {
  const ButtonCase cases[] = {{"btn_copy", "Copy", 4}, {"btn_selectall", "Select all", 2}, {"btn_print", "Print", 1}};
  Tf_ctlib_message form(nullptr);
  ASSERT_EQ(form.ToolBar1->ButtonCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    TToolButton* button = form.ToolBar1->Buttons(i);
    EXPECT_EQ(button->Name(), cases[i].name);
    EXPECT_EQ(button->Hint(), cases[i].hint);
    EXPECT_TRUE(button->ShowHint());
    EXPECT_EQ(button->ImageIndex(), cases[i].image);
    EXPECT_TRUE(button->OnClick);
  }
  // One picture for each index a button names: the strip is a PNG whose
  // width, in the header's first field, holds that many Width-wide images.
  const TBytes& strip = form.il_msgs->Bitmap();
  // 24 bytes cover the 8-byte signature, the first chunk's length and type, and its width and
  // height fields.
  ASSERT_GE(strip.size(), 24u);
  ASSERT_EQ(std::string(strip.begin() + 12, strip.begin() + 16), "IHDR");
  // PNG stores width and height as four-byte big-endian numbers at offsets 16 and 20.
  const int stripWidth = (strip[16] << 24) | (strip[17] << 16) | (strip[18] << 8) | strip[19];
  const int stripHeight = (strip[20] << 24) | (strip[21] << 16) | (strip[22] << 8) | strip[23];
  EXPECT_EQ(stripHeight, form.il_msgs->Height());
  ASSERT_GT(form.il_msgs->Width(), 0);
  // Integer division counts only whole pictures; a strip five Widths wide gives 5, enough for
  // index 4, the highest one named.
  const int pictures = stripWidth / form.il_msgs->Width();
  for (const ButtonCase& c : cases) EXPECT_LT(c.image, pictures) << c.name << " names a picture the strip lacks";
}

// The window as the reporter shows it, with a test standing in for the user.
class MessageWindow : public ::testing::Test {
 protected:
  using TUser = std::function<int(Tf_ctlib_message& form)>;

  // Prepares the window the way the reporter does, setting its caption, text and panel colour
  // before it is shown.
  void SetUp() override {
    FForm = std::make_unique<Tf_ctlib_message>(Application);
    FForm->SetCaption("CT-Library error");
    FForm->m_message->SetText(kText);
    FForm->pn_bottom->SetColor(static_cast<TColor>(0x00390699));
  }

  // Answers the modal run with the user callback and returns ShowModal's result; the same form
  // serves every Show in a test, as the two runs in OkAndEscapeEndWithOk show.
  int Show(TUser user) {
    FDialogs.SetAnswer([user](TDialogRequest& request) {
      auto* form = dynamic_cast<Tf_ctlib_message*>(request.Form);
      EXPECT_NE(form, nullptr);
      return form ? user(*form) : int(mrCancel);
    });
    return FForm->ShowModal();
  }

  TDialogRecorder FDialogs;
  std::unique_ptr<Tf_ctlib_message> FForm;
};

TEST_F(MessageWindow, ShowsTheReportersCaptionTextAndColour) {
  String caption, shownText;
  TColor panel = 0;
  Show([&](Tf_ctlib_message& form) {
    caption = form.Caption();
    shownText = form.m_message->Text();
    panel = form.pn_bottom->Color();
    return 0;
  });
  EXPECT_EQ(caption, "CT-Library error");
  EXPECT_EQ(shownText, kText);
  EXPECT_EQ(panel, 0x00390699);
  // The two CR LF pairs split kText into three lines.
  EXPECT_EQ(FForm->m_message->Lines().Count(), 3);
}

struct CloseCase {
  const char* name;
  std::function<void(Tf_ctlib_message&)> act;
};

class MessageWindowCloses : public MessageWindow, public ::testing::WithParamInterface<CloseCase> {};

// Each way must end the modal run from inside the window, leaving it hidden and no longer the
// active form.
TEST_P(MessageWindowCloses, EachWayOfLeavingClosesTheWindow) {
  TModalResult ended = mrNone;
  Show([this, &ended](Tf_ctlib_message& form) {
    GetParam().act(form);
    ended = form.ModalResult();
    return 0;
  });
  EXPECT_NE(ended, mrNone) << "the modal run was ended by the window itself";
  EXPECT_FALSE(FForm->Visible());
  EXPECT_NE(Screen->ActiveForm(), FForm.get());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MessageWindowCloses,
    ::testing::Values(CloseCase{"OkButton", [](Tf_ctlib_message& f) { f.btn_close->Click(); }},
                      CloseCase{"Escape", [](Tf_ctlib_message& f) { SendKey(*f.btn_close, VK_ESCAPE); }},
                      CloseCase{"Enter", [](Tf_ctlib_message& f) { SendKey(*f.btn_close, VK_RETURN); }},
                      CloseCase{"CloseBox", [](Tf_ctlib_message& f) { f.WSCloseRequested(); }},
                      CloseCase{"Deactivation", [](Tf_ctlib_message& f) { f.WSDeactivated(); }}),
    [](const auto& info) { return String(info.param.name); });

// Escape reaches the cancel button, whose modal result is mrOk, so both ways return the same
// value.
TEST_F(MessageWindow, OkAndEscapeEndWithOk) {
  EXPECT_EQ(Show([](Tf_ctlib_message& f) {
              SendKey(*f.btn_close, VK_ESCAPE);
              return 0;
            }),
            mrOk);
  EXPECT_EQ(Show([](Tf_ctlib_message& f) {
              f.btn_close->Click();
              return 0;
            }),
            mrOk);
}

TEST_F(MessageWindow, SwitchingToAnotherWindowClosesIt) {
  // Another visible form is needed so that, when the message window loses activation, there is a
  // form to take it back.
  TForm other(nullptr);
  other.SetCaption("Another window");
  other.Show();
  int deactivations = 0;
  // The wrapper counts calls but still runs the window's own FormDeactivate, so the closing
  // behaviour stays the same.
  FForm->OnDeactivate = [&](TObject* sender) {
    ++deactivations;
    FForm->FormDeactivate(sender);
  };
  bool activeWhileShown = false;
  Show([&](Tf_ctlib_message& form) {
    activeWhileShown = form.Active();
    form.WSDeactivated();
    EXPECT_NE(form.ModalResult(), mrNone);
    return 0;
  });
  EXPECT_TRUE(activeWhileShown);
  // At least one call is required, since the handler may run more than once while the window
  // closes.
  EXPECT_GE(deactivations, 1);
  EXPECT_FALSE(FForm->Visible());
  EXPECT_EQ(Screen->ActiveForm(), &other) << "the window active before is active again";
  // The other form lives on the stack and is hidden here.
  other.Hide();
}

TEST_F(MessageWindow, TheTextAreaHandsTheFocusToOk) {
  String focusAtStart, focusAfterEnter;
  Show([&](Tf_ctlib_message& form) {
    focusAtStart = form.ActiveControl() ? form.ActiveControl()->Name() : String("(none)");
    form.m_message->SetFocus();
    focusAfterEnter = form.ActiveControl() ? form.ActiveControl()->Name() : String("(none)");
    EXPECT_TRUE(form.btn_close->Focused());
    return 0;
  });
  // The text area is no tab stop, so the OK button holds the focus from the start.
  EXPECT_EQ(focusAtStart, "btn_close") << "the text area is no tab stop";
  EXPECT_EQ(focusAfterEnter, "btn_close");
}

struct CopyCase {
  const char* name;
  int selStart, selLength;  // -1: select all through its button
  // For SelectAll this is kText itself, since that is what the window shows.
  String expected;          // what the clipboard holds afterwards
};

class MessageWindowCopy : public MessageWindow, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(MessageWindowCopy, CopyTakesTheSelectionOnly) {
  const CopyCase& c = GetParam();
  // The clipboard is seeded first, so an empty selection can be seen to leave it untouched.
  Clipboard()->SetAsText("held before");
  Show([&](Tf_ctlib_message& form) {
    if (c.selStart < 0) {
      form.btn_selectall->Click();
      EXPECT_EQ(form.m_message->SelStart(), 0);
      EXPECT_EQ(form.m_message->SelLength(), form.m_message->TextLength());
    } else {
      form.m_message->SetSelStart(c.selStart);
      form.m_message->SetSelLength(c.selLength);
    }
    form.btn_copy->Click();
    EXPECT_TRUE(form.Visible()) << "copying leaves the window open";
    return 0;
  });
  EXPECT_EQ(Clipboard()->AsText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageWindowCopy,
    ::testing::Values(CopyCase{"NothingSelected", 5, 0, "held before"},
                      CopyCase{"PartOfALine", 4, 3, "208"},
                      CopyCase{"AcrossALineBreak", 19, 14, "State 1\r\nServe"},
                      CopyCase{"SelectAll", -1, 0, kText}),
    [](const auto& info) { return String(info.param.name); });

TEST_F(MessageWindow, AnyTextAServerSendsIsShownCopiedAndKept) {
  // Bytes that are no UTF-8, a zero byte and a line far wider than the window.
  const String text = String("bad \xFF\xFE bytes ") + String(1, '\0') + " zero " + String(100000, 'w');
  // The text has bytes that are not valid UTF-8, an embedded zero and a 100000-character line;
  // only the leading plain text of the copy is compared.
  FForm->m_message->SetText(text);
  Clipboard()->SetAsText("held before");
  Show([](Tf_ctlib_message& form) {
    form.btn_selectall->Click();
    form.btn_copy->Click();
    return 0;
  });
  EXPECT_EQ(FForm->m_message->Text(), text) << "the text is kept as given";
  EXPECT_EQ(FForm->m_message->SelLength(), FForm->m_message->TextLength());
  String copied = Clipboard()->AsText();
  EXPECT_NE(copied, "held before");
  EXPECT_EQ(copied.substr(0, 4), "bad ");
}

// Printing writes a PDF file in place of a printer.
class MessageWindowPrint : public MessageWindow {
 protected:
  void SetUp() override {
    MessageWindow::SetUp();
    // The process id in the name keeps separate test processes apart, and any leftover file is
    // removed so the checks read only this run's output.
    FFile = std::filesystem::temp_directory_path() / ("ctlib_message_" + std::to_string(::getpid()) + ".pdf");
    std::filesystem::remove(FFile);
    Printer()->SetOutputFile(FFile.string());
  }
  void TearDown() override {
    // Clearing the output file restores normal printing for later tests; the removal ignores
    // errors, so a missing file is no failure.
    Printer()->SetOutputFile(String());
    std::error_code ignored;
    std::filesystem::remove(FFile, ignored);
  }
  String PrintedFile() const {
    std::ifstream in(FFile, std::ios::binary);
    // Reads the whole file as raw bytes.
    return String(std::istreambuf_iterator<char>(in), {});
  }
  static int Pages(const String& pdf) {
    int pages = 0;
    // The line break after "/Type /Page" excludes "/Type /Pages", so only page objects are
    // counted; each search resumes one byte past the last hit.
    for (std::size_t at = pdf.find("/Type /Page\n"); at != String::npos; at = pdf.find("/Type /Page\n", at + 1))
      ++pages;
    return pages;
  }
  // The document title a PDF file carries: UTF-16 with its byte-order mark.
  static String PdfTitle(const char* ascii) {
    String title = "/Title (\xFE\xFF";
    // Each ASCII character becomes a zero byte followed by itself, its big-endian UTF-16 form; "A"
    // becomes 00 41.
    for (const char* c = ascii; *c; ++c) title += String(1, '\0') + *c;
    return title + ")";
  }
  std::filesystem::path FFile;
};

TEST_F(MessageWindowPrint, PrintWritesTheTextAsTheTitledJob) {
  Show([](Tf_ctlib_message& form) {
    form.btn_print->Click();
    EXPECT_TRUE(form.Visible()) << "printing leaves the window open";
    return 0;
  });
  // The job carries a fixed title, and no job is still printing once the click returns.
  EXPECT_EQ(Printer()->Title(), "Halvetta - CT-Library message");
  EXPECT_FALSE(Printer()->Printing());
  String pdf = PrintedFile();
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find(PdfTitle("Halvetta - CT-Library message")), String::npos) << "the job's title";
  EXPECT_EQ(Pages(pdf), 1);
}

TEST_F(MessageWindowPrint, ALongTextPagesItself) {
  String text;
  // 300 lines are more than one page holds, so the output must run over several pages.
  for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i) + "\r\n";
  FForm->m_message->SetText(text);
  Show([](Tf_ctlib_message& form) {
    form.btn_print->Click();
    return 0;
  });
  EXPECT_GT(Pages(PrintedFile()), 1);
}

TEST_F(MessageWindowPrint, APrintThatCannotBeWrittenFailsClearly) {
  // A folder that does not exist makes the file impossible to create; the click must raise
  // EInOutError inside the callback and leave no job open.
  Printer()->SetOutputFile((FFile.parent_path() / "no such folder" / "x.pdf").string());
  bool raised = false;
  Show([&](Tf_ctlib_message& form) {
    try {
      form.btn_print->Click();
    } catch (const EInOutError&) {
      raised = true;
    }
    return 0;
  });
  EXPECT_TRUE(raised);
  EXPECT_FALSE(Printer()->Printing()) << "no job is left open";
}

}  // namespace
