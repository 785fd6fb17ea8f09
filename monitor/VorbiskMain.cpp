// Vorbisk, the SQL monitor: one window (Tf_main, "Kestrune") that logs the
// trace lines the components send through the monitor feed. It keeps no
// settings, opens nothing at start and sends nothing anywhere.
#include "Forms.h"
#include "u_main.h"

int main() {
  Application->Initialize();
  Application->SetTitle("Vorbisk");
  Application->CreateForm(f_main);
  Application->Run();
  // A recording still running ends here, so that every line reaches the disk.
  f_main->btn_endrecordingClick(f_main);
  return 0;
}
