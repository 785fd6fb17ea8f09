// A program that ends with its forms still owned by the application object,
// shown, with a menu and a grid: it must end cleanly (exit code 0).
#include "Forms.h"
#include "Grids.h"
#include "Menus.h"
#include "StdCtrls.h"

class Tf_exit_probe : public TForm {
 public:
  using TForm::TForm;
};

int main() {
  Application->Initialize();
  Tf_exit_probe* form = nullptr;
  Application->CreateForm(form);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  auto* menu = new TMainMenu(form);
  auto* item = new TMenuItem(form);
  item->SetCaption("&File");
  menu->Items()->Add(item);
  form->SetMenu(menu);
  form->Show();
  Application->ProcessMessages();
  return 0;
}
