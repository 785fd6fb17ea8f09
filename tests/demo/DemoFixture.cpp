// The demonstration's fixture: the server, the window and the user's
// answers.
#include "DemoFixture.h"

#include <utility>

#include "CTLibQuery.h"
#include "Dialogs.h"
#include "Menus.h"

namespace demotest {

// The server is started and the answerer installed before the window is made, so any form or box
// the window shows while it is made or shown is already answered.
void DemoTest::SetUp() {
  testsupport::EmbeddedServerOptions options;
  options.SaPassword = kPassword;
  options.Databases = {"demo1"};
  options.Sections = Sections();
  options.InterfacesName = "INI/SQL.INI";
  options.SetSybase = true;
  options.DirectoryPrefix = "quorrin-test";
  Server = std::make_unique<testsupport::EmbeddedServer>(options);
  FDialogs.SetAnswer([this](TDialogRequest& request) { return Answer(request); });
  Form = new Tf_main(Application);
  Form->Show();
}

// The steps run in reverse order: the window goes before the server it is connected to.
void DemoTest::TearDown() {
  delete Form;
  Form = nullptr;
  Server.reset();
}

// Each return value stands for the user's choice: IDOK for every box; 0 cancels an open or save
// dialog when no file is set, and 1 follows putting the file name into it; modal forms get mrOk
// unless the login is to be cancelled.
int DemoTest::Answer(TDialogRequest& request) {
  switch (request.Kind) {
    case dkMessageBox:
      if (WhileMessageBoxShown) WhileMessageBoxShown();
      return IDOK;
    case dkOpenDialog:
    case dkSaveDialog:
      if (OpenFileAnswer.empty()) return 0;
      dynamic_cast<TOpenDialog&>(*request.Dialog).SetFileName(OpenFileAnswer);
      return 1;
    case dkPopupMenu:
      if (PopupAnswer) PopupAnswer(request);
      return 0;
    case dkModalForm:
      if (request.ClassName == "TCTPasswordDlg") return ConfirmLogin ? int(mrOk) : int(mrCancel);
      // Only the dialog the command opened goes to the test; forms it opens
      // in turn (the message window) are confirmed.
      if (auto steps = std::exchange(FInDialog, nullptr)) steps(*request.Form);
      return int(mrOk);
    default:
      return 0;
  }
}

void DemoTest::Connect() {
  Form->e_password->WSTextEdited(kPassword);
  Form->btn_connect->Click();
  // An ASSERT in a helper ends only the helper; the calling test goes on after the failure is
  // recorded.
  ASSERT_TRUE(Form->db->Connected());
}

void DemoTest::Run(const String& sql) {
  TCTLibQuery query(nullptr);
  query.SetDbName("db");
  query.SetSql(sql);
  ASSERT_EQ(query.Execute(), CS_SUCCEED) << sql;
  while (query.FetchNext()) {
  }
}

std::vector<String> DemoTest::Column1(const String& sql) {
  TCTLibQuery query(nullptr);
  query.SetDbName("db");
  query.SetSql(sql);
  // The values come back trimmed, so char columns compare without padding.
  query.SetTrimResults(true);
  query.Execute();
  std::vector<String> values;
  while (query.FetchNext()) values.push_back(query.GetValue(1));
  return values;
}

bool DemoTest::OpenDialog(TMenuItem* command, const std::function<void(TCustomForm&)>& inDialog) {
  bool shown = false;
  // The handler captures locals by reference, so it is cleared once Click returns; a later modal
  // form is then simply confirmed instead of reaching a handler whose locals are gone.
  FInDialog = [&](TCustomForm& form) {
    shown = true;
    inDialog(form);
  };
  command->Click();
  FInDialog = nullptr;
  return shown;
}

TMenuItem* DemoTest::MenuEntry(const String& caption) const {
  // Only top-level entries are searched, and the first with that caption wins.
  TMenuItem* root = Form->MainMenu1->Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == caption) return root->Items(i);
  // The failure is not fatal: the test goes on and the caller gets nullptr.
  ADD_FAILURE() << "no menu entry " << caption;
  return nullptr;
}

std::vector<String> DemoTest::Boxes() const {
  std::vector<String> texts;
  for (const TDialogRecord& record : FDialogs.Records())
    if (record.Kind == dkMessageBox) texts.push_back(record.Box.Text);
  return texts;
}

String ReadText(const String& path) { return testsupport::ReadWholeFile(path); }

}  // namespace demotest
