// The about box and the link label: the label's properties and hint, the
// shell's "open" of its address, the box's layout and its keys.
#include <gtest/gtest.h>

#include "DialogSeam.h"
#include "ShellApi.h"
#include "monitor_fixture.h"
#include "u_vorbiskabout.h"

namespace {

// Replaces the shell seam with one that records each command and reports success, so a click opens
// nothing; the destructor puts back an empty seam so later tests get the default again.
class ShellRecorder {
 public:
  ShellRecorder() {
    SetShellSeam([this](const TShellCommand& command) {
      Commands.push_back(command);
      return true;
    });
  }
  ~ShellRecorder() { SetShellSeam(TShellSeam()); }
  std::vector<TShellCommand> Commands;
};

TEST(FennicURLLabel, StartsBlueWithAHandCursorAndItsAboutText) {
  RegisterFennicURLLabel();
  TFennicURLLabel label(nullptr);
  EXPECT_EQ(label.About(), "Press ... to Display");
  EXPECT_EQ(label.URL(), "");
  EXPECT_EQ(label.Cursor(), crHandPoint);
  EXPECT_EQ(label.Font().Color(), clBlue);
  // This text has 36 characters; About keeps only the first 20.
  label.SetAbout("a text longer than twenty characters");
  EXPECT_EQ(label.About().str().size(), 20u);
}

TEST(FennicURLLabel, AnAddressSetsTheHintAndAnEmptyOneKeepsIt) {
  TFennicURLLabel label(nullptr);
  label.SetHint("own hint");
  label.SetURL("");
  EXPECT_EQ(label.Hint(), "own hint");
  label.SetURL("https://example.org/a b");
  EXPECT_EQ(label.Hint(), "Connect to https://example.org/a b");
  EXPECT_TRUE(label.ShowHint());
  EXPECT_FALSE(label.ParentShowHint());
  // Clearing the address afterwards leaves the last generated hint in place rather than returning
  // to "own hint".
  label.SetURL("");
  EXPECT_EQ(label.URL(), "");
  EXPECT_EQ(label.Hint(), "Connect to https://example.org/a b");
}

TEST(FennicURLLabel, AClickOpensTheAddressAsOneArgument) {
  ShellRecorder shell;
  TFennicURLLabel label(nullptr);
  // The semicolon and blanks must reach the shell seam inside a single argument, the second of
  // exactly two, and not be split into further ones.
  label.SetURL("https://example.org/?q=1;rm -rf x");
  label.Click();
  ASSERT_EQ(shell.Commands.size(), 1u);
  const std::vector<String>& args = shell.Commands[0].Arguments;
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], "https://example.org/?q=1;rm -rf x");
  EXPECT_EQ(shell.Commands[0].Directory, "");
}

TEST(VorbiskAbout, IsBuiltFromItsResource) {
  Tf_vorbiskabout box(nullptr);
  EXPECT_EQ(box.Caption(), "About");
  EXPECT_EQ(box.ClientWidth(), 279);
  EXPECT_EQ(box.ClientHeight(), 178);
  EXPECT_EQ(box.BorderStyle(), bsDialog);
  EXPECT_EQ(box.Position(), poScreenCenter);
  EXPECT_EQ(box.lab_comp_name->Caption(), "Kestrune");
  EXPECT_TRUE(box.lab_comp_name->Font().Style().Contains(fsBold));
  // The version is shown by two labels side by side; only their joined captions are checked.
  EXPECT_EQ(box.lab_txt_comp_version->Caption() + box.lab_comp_version->Caption(), "Version 1.0.0");
  EXPECT_EQ(box.Panel1->Width(), 272);
  EXPECT_EQ(box.Panel1->Height(), 131);
  EXPECT_EQ(box.Image1->Width(), 60);
  EXPECT_EQ(box.Image1->Height(), 57);
  EXPECT_FALSE(box.Image1->Picture().Data().empty());
  EXPECT_FALSE(box.FennicURLLabel1->URL().empty());
  EXPECT_EQ(box.FennicURLLabel1->Caption(), box.FennicURLLabel1->URL());
  // The hint follows the rule of the test above: "Connect to " plus the address the resource
  // gives.
  EXPECT_EQ(box.FennicURLLabel1->Hint(), "Connect to " + box.FennicURLLabel1->URL());
  EXPECT_TRUE(box.btn_ok->Cancel());
}

TEST(VorbiskAbout, TheLinkInTheBoxOpensItsAddress) {
  ShellRecorder shell;
  Tf_vorbiskabout box(nullptr);
  box.FennicURLLabel1->Click();
  ASSERT_EQ(shell.Commands.size(), 1u);
  EXPECT_EQ(shell.Commands[0].Arguments.back(), box.FennicURLLabel1->URL());
}

TEST_F(MonitorWindowTest, AboutShowsTheBoxModallyAndFreesIt) {
  // Each key gets a fresh recorder and a fresh box, so the records and captured values of the
  // first round do not carry into the second.
  for (Word key : {VK_ESCAPE, VK_RETURN}) {
    TDialogRecorder dialogs;
    TComponent* owner = nullptr;
    TModalResult closedWith = mrNone;
    dialogs.SetAnswer([&](TDialogRequest& request) {
      // The answer runs while the box is shown modally, so the owner and the modal result are read
      // before it closes.
      owner = request.Form->Owner();
      // Esc answers through the cancel button, Enter through OK.
      auto* box = dynamic_cast<Tf_vorbiskabout*>(request.Form);
      box->btn_ok->SetFocus();
      SendKey(*box->btn_ok, key);
      closedWith = request.Form->ModalResult();
      return 0;
    });
    Form->About1Click(Form);
    std::vector<TDialogRecord> records = dialogs.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ClassName, "Tf_vorbiskabout");
    EXPECT_EQ(records[0].Caption, "About");
    EXPECT_EQ(owner, Form);
    EXPECT_NE(closedWith, mrNone) << "key " << key;
    // After About1Click returns, both the global pointer and the main form's component list must
    // have dropped the box, showing it was freed and not kept for reuse.
    EXPECT_EQ(f_vorbiskabout, nullptr);
    EXPECT_EQ(Form->FindComponent("f_vorbiskabout"), nullptr);
  }
}

}  // namespace
