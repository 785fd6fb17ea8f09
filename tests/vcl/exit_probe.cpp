// A program that ends with its forms still owned by the application object,
// shown, with a menu, a grid and a list: it must end cleanly (exit code 0),
// its form's window published in the window directory while it runs (exit
// code 3 otherwise) and withdrawn when the form goes at exit.
#include <cstdlib>
#include <filesystem>

#include "Forms.h"
#include "Grids.h"
#include "Menus.h"
#include "StdCtrls.h"

#include <unistd.h>

// Destroyed by the application object at exit: the publisher that withdraws
// its window must still be there then (exit code 4 otherwise).
class Tf_exit_probe : public TForm {
 public:
  using TForm::TForm;
  ~Tf_exit_probe() override {
    TTopLevelWindowObserver* observer = SetTopLevelWindowObserver(nullptr);
    SetTopLevelWindowObserver(observer);
    if (observer == nullptr) ::_exit(4);
  }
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
  auto* list = new TListBox(form);
  list->SetParent(form);
  form->SetCaption("exit probe");
  form->Show();
  Application->ProcessMessages();
  const char* windows = std::getenv("CTLIB_WINDOWS_DIR");
  if (windows && std::filesystem::is_empty(windows)) return 3;
  return 0;
}
