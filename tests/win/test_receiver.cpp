// A receiving process for the window-feed tests: registers one top-level
// window and reports every WM_COPYDATA it gets on standard output, one line
// each, before answering. It has no toolkit. By default its main thread
// serves rtl's Synchronize queue, which is where the listener hands the
// messages over; with "loop" it runs an event loop of its own instead, which
// watches the window's connections and reads them itself, as a program with
// a toolkit's event loop does.
//
//   test_receiver CLASS CAPTION [ANSWER [quiet] [loop]]
//
// Prints "READY <handle in hex>" once the window is published, then per
// message "MSG <msg> <wParam> <dwData> <cbData> <data in hex, or ->" (quiet:
// nothing per message). Commands on standard input, one a line:
// "answer N", "caption TEXT", "hang" (the next message is reported and then
// never answered), "slow N" (each message from then on takes N
// microseconds before it is answered), "count" (prints "COUNT <messages so
// far>"), "quit".
// End of input quits too.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Thread.h"
#include "WindowMessages.h"

namespace {

LRESULT Answer = 1;
bool Quiet = false;
bool Hang = false;
bool Quit = false;
long SlowMicros = 0;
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
  if (SlowMicros > 0) ::usleep(static_cast<useconds_t>(SlowMicros));
  return Answer;
}

void Apply(const std::string& command, HWND window) {
  if (command.rfind("answer ", 0) == 0) Answer = std::atoi(command.c_str() + 7);
  else if (command.rfind("caption ", 0) == 0) SetWindowCaption(window, command.substr(8));
  else if (command == "hang") Hang = true;
  else if (command.rfind("slow ", 0) == 0) SlowMicros = std::atol(command.c_str() + 5);
  else if (command == "count") Say("COUNT " + std::to_string(Count));
  else if (command == "quit") Quit = true;
  Say("OK " + command);
}

// The connections the listener hands over, waiting for the loop to take
// them up, and the pipe that wakes the loop for them.
struct HandedConnections {
  std::mutex Mutex;
  std::vector<std::pair<TWindowConnection*, int>> Waiting;
  int WakeRead = -1;
  int WakeWrite = -1;
};

HandedConnections& Handed() {
  static auto* handed = new HandedConnections;  // the listener may use it while the process ends
  return *handed;
}

void WatchConnectionsInTheLoop() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) std::exit(1);
  Handed().WakeRead = fds[0];
  Handed().WakeWrite = fds[1];
  SetWindowConnectionWatch([](TWindowConnection* connection, int fd) {
    {
      std::lock_guard<std::mutex> lock(Handed().Mutex);
      Handed().Waiting.emplace_back(connection, fd);
    }
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(Handed().WakeWrite, &byte, 1);
  });
}

// The event loop of "loop": standard input, the wake-up pipe and every
// connection handed over, each served when it can be read.
void RunLoop(HWND window) {
  std::vector<std::pair<TWindowConnection*, int>> connections;
  std::vector<pollfd> polled;
  std::string input;
  bool inputOpen = true;
  while (!Quit) {
    polled.clear();
    polled.push_back({inputOpen ? STDIN_FILENO : -1, POLLIN, 0});
    polled.push_back({Handed().WakeRead, POLLIN, 0});
    for (auto& c : connections) polled.push_back({c.second, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), -1) < 0) continue;  // EINTR
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (!polled[2 + i].revents) continue;
      if (ServeWindowConnection(connections[i].first)) continue;
      EndWindowConnection(connections[i].first);
      connections[i].first = nullptr;
    }
    std::erase_if(connections, [](const auto& c) { return c.first == nullptr; });
    if (polled[1].revents) {
      char drain[64];
      while (::read(Handed().WakeRead, drain, sizeof drain) > 0) {
      }
      std::lock_guard<std::mutex> lock(Handed().Mutex);
      connections.insert(connections.end(), Handed().Waiting.begin(), Handed().Waiting.end());
      Handed().Waiting.clear();
    }
    if (polled[0].revents) {
      char chunk[4096];
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) {
        inputOpen = false;
        Quit = true;
      } else {
        input.append(chunk, static_cast<std::size_t>(n));
      }
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
        Apply(input.substr(0, end), window);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CLASS CAPTION [ANSWER [quiet] [loop]]\n", argv[0]);
    return 2;
  }
  if (argc > 3) Answer = std::atoi(argv[3]);
  bool loop = false;
  for (int i = 4; i < argc; ++i) {
    Quiet = Quiet || std::string(argv[i]) == "quiet";
    loop = loop || std::string(argv[i]) == "loop";
  }
  if (loop) WatchConnectionsInTheLoop();
  HWND window = AllocateWindowHandle();
  if (!RegisterTopLevelWindow(window, argv[1], argv[2], OnMessage)) {
    std::fprintf(stderr, "the window could not be published\n");
    return 1;
  }
  char ready[64];
  std::snprintf(ready, sizeof ready, "READY %" PRIxPTR, reinterpret_cast<std::uintptr_t>(window));
  Say(ready);

  if (loop) {
    RunLoop(window);
  } else {
    std::thread([window] {
      std::string line;
      while (std::getline(std::cin, line)) TThread::Synchronize(nullptr, [&] { Apply(line, window); });
      TThread::Synchronize(nullptr, [] { Quit = true; });
    }).detach();
    while (!Quit) CheckSynchronize(1000);
  }
  UnregisterTopLevelWindow(window);
  return 0;
}
