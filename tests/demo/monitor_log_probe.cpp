// The SQL monitor's window as Vorbisk runs it, in a process of its own,
// for the tests of what reaches the monitor: it logs the feed exactly as
// the program does and, when an end signal comes, writes the text of each
// log entry (one a line) to the file named by its argument, then ends.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Forms.h"
#include "Thread.h"
#include "u_main.h"

namespace {

int SignalPipe[2] = {-1, -1};

void OnEndSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string out = argv[1];
  Application->Initialize();
  Application->CreateForm(f_main);
  if (::pipe2(SignalPipe, O_CLOEXEC) != 0) return 3;
  std::thread([out] {
    char byte;
    while (::read(SignalPipe[0], &byte, 1) < 0) {
    }
    TThread::Synchronize(nullptr, [out] {
      std::ofstream file(out, std::ios::binary);
      for (const String& entry : f_main->lb_sqlstatement->ItemsStrings()) file << SplitLogEntry(entry).Text << "\n";
      Application->Terminate();
    });
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  Application->Run();
  return 0;
}
