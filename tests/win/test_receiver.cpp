// A receiving process for the window-feed tests: registers one top-level
// window and reports every WM_COPYDATA it gets on standard output, one line
// each, before answering. It has no toolkit: its main thread serves rtl's
// Synchronize queue, which is where the listener hands the messages over.
//
//   test_receiver CLASS CAPTION [ANSWER [quiet]]
//
// Prints "READY <handle in hex>" once the window is published, then per
// message "MSG <msg> <wParam> <dwData> <cbData> <data in hex, or ->" (quiet:
// nothing per message). Commands on standard input, one a line:
// "answer N", "caption TEXT", "hang" (the next message is reported and then
// never answered), "count" (prints "COUNT <messages so far>"), "quit".
// End of input quits too.
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "Thread.h"
#include "WindowMessages.h"

namespace {

LRESULT Answer = 1;
bool Quiet = false;
bool Hang = false;
bool Quit = false;
std::uint64_t Count = 0;

void Say(const std::string& line) {
  std::string out = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, out.data(), out.size());
}

LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  ++Count;
  const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!Quiet) {
    char head[128];
    std::snprintf(head, sizeof head, "MSG %u %" PRIuPTR " %" PRIuPTR " %u ", msg, wParam, record->dwData,
                  record->cbData);
    std::string line = head;
    if (!record->lpData) {
      line += "-";
    } else {
      static const char digits[] = "0123456789abcdef";
      const auto* bytes = static_cast<const unsigned char*>(record->lpData);
      for (DWORD i = 0; i < record->cbData; ++i) {
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 15];
      }
    }
    Say(line);
  }
  if (Hang) {
    for (;;) ::pause();
  }
  return Answer;
}

void Apply(const std::string& command, HWND window) {
  if (command.rfind("answer ", 0) == 0) Answer = std::atoi(command.c_str() + 7);
  else if (command.rfind("caption ", 0) == 0) SetWindowCaption(window, command.substr(8));
  else if (command == "hang") Hang = true;
  else if (command == "count") Say("COUNT " + std::to_string(Count));
  else if (command == "quit") Quit = true;
  Say("OK " + command);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CLASS CAPTION [ANSWER [quiet]]\n", argv[0]);
    return 2;
  }
  if (argc > 3) Answer = std::atoi(argv[3]);
  Quiet = argc > 4 && std::string(argv[4]) == "quiet";
  HWND window = AllocateWindowHandle();
  if (!RegisterTopLevelWindow(window, argv[1], argv[2], OnMessage)) {
    std::fprintf(stderr, "the window could not be published\n");
    return 1;
  }
  char ready[64];
  std::snprintf(ready, sizeof ready, "READY %" PRIxPTR, reinterpret_cast<std::uintptr_t>(window));
  Say(ready);

  std::thread([window] {
    std::string line;
    while (std::getline(std::cin, line)) TThread::Synchronize(nullptr, [&] { Apply(line, window); });
    TThread::Synchronize(nullptr, [] { Quit = true; });
  }).detach();

  while (!Quit) CheckSynchronize(1000);
  UnregisterTopLevelWindow(window);
  return 0;
}
