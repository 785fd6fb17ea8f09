// Quorrin, the demonstration program of the component set: one main
// window, Tf_main, the only window made at start; the dialogs are made
// when their commands are chosen. No connection is made and no thread is
// started at start, and the program keeps no settings of its own.
#include "Forms.h"
#include "u_main.h"

int main() {
  Application->Initialize();
  Application->SetTitle("Quorrin");
  Application->CreateForm(f_main);
  Application->Run();
  return 0;
}
