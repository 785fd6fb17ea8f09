// Vorbisk, the SQL monitor: one window (Tf_main, "Kestrune") that logs the
// trace lines the components send through the monitor feed. It keeps no
// settings, opens nothing at start and sends nothing anywhere. SIGTERM and
// SIGINT end it as its Exit command does: a running recording is closed
// with every line on disk, and its window is withdrawn.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "Forms.h"
#include "Thread.h"
#include "u_main.h"

namespace {

int SignalPipe[2] = {-1, -1};

void OnEndSignal(int) {
  // Only what a signal handler may do: the byte wakes the thread below.
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// The program ends on the user-interface thread, in its own turn, when an
// end signal has come.
void EndOnSignals() {
  if (::pipe2(SignalPipe, O_CLOEXEC) != 0) return;
  std::thread([] {
    char byte;
    while (::read(SignalPipe[0], &byte, 1) < 0) {
    }
    TThread::Synchronize(nullptr, [] { Application->Terminate(); });
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main() {
  Application->Initialize();
  Application->SetTitle("Vorbisk");
  Application->CreateForm(f_main);
  EndOnSignals();
  Application->Run();
  // A recording still running ends here, so that every line reaches the
  // disk; a file that takes no more ends the program with status 1.
  return f_main->EndRecordingAtExit() ? 0 : 1;
}
