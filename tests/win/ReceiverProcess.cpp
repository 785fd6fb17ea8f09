// Starting and driving the test receiver; see ReceiverProcess.h.
#include "ReceiverProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "WindowMessagesInt.h"

// Passed to posix_spawn so that the receiver inherits this process's environment, including the
// windows-directory variable that ScopedWindowsDir sets.
extern char** environ;

#ifndef WIN_TEST_RECEIVER
#error "WIN_TEST_RECEIVER names the receiver program"
#endif

ScopedWindowsDir::ScopedWindowsDir() {
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory with mode 0700; if it
  // fails, FPath stays empty and the variable is set to an empty value.
  String pattern = (std::filesystem::temp_directory_path() / "winfeed-XXXXXX").string();
  if (::mkdtemp(pattern.data())) FPath = pattern;
  const char* old = std::getenv(win_internal::WindowsDirVariable);
  // Records whether the variable existed at all, so that the destructor can tell an unset variable
  // from an empty one and restore whichever it was.
  FHadValue = old != nullptr;
  if (old) FOldValue = old;
  ::setenv(win_internal::WindowsDirVariable, FPath.c_str(), 1);
}

ScopedWindowsDir::~ScopedWindowsDir() {
  if (FHadValue) ::setenv(win_internal::WindowsDirVariable, FOldValue.c_str(), 1);
  else ::unsetenv(win_internal::WindowsDirVariable);
  std::error_code ignored;
  // Removal errors go into the error_code, so the destructor never throws; an empty FPath skips
  // the removal.
  if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
}

std::vector<String> ScopedWindowsDir::Entries() const {
  std::vector<String> names;
  std::error_code ignored;
  // The error_code overload gives an empty range when the directory cannot be opened, so the
  // result is an empty list rather than an exception.
  for (auto& entry : std::filesystem::directory_iterator(FPath, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ReceiverProcess::ReceiverProcess(const String& className, const String& caption, int answer, bool quiet,
                                 ReceiverServing serving) {
  // Both pipes are close-on-exec. Only the ends that are dup2'd onto the child's stdin and stdout
  // survive into the receiver, because dup2 clears that flag on its target.
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    // If a pipe fails, FPid, FIn and FOut stay -1, so Window() is null and the destructor has
    // nothing to close or wait for.
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  // argv points into this buffer, so the buffer must live until posix_spawn returns.
  String answerText = std::to_string(answer);
  std::vector<char*> argv = {const_cast<char*>(WIN_TEST_RECEIVER), const_cast<char*>(className.c_str()),
                             const_cast<char*>(caption.c_str()), answerText.data()};
  if (quiet) argv.push_back(const_cast<char*>("quiet"));
  if (serving == ReceiverServing::EventLoop) argv.push_back(const_cast<char*>("loop"));
  argv.push_back(nullptr);
  if (posix_spawn(&FPid, WIN_TEST_RECEIVER, &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // The parent keeps only the write end of the child's input and the read end of its output. The
  // child's ends were closed just before, so a receiver that exits gives end-of-file on FOut
  // instead of a wait for the timeout.
  FIn = toChild[1];
  FOut = fromChild[0];
  if (FPid < 0) return;
  String line;
  // The first line must be "READY " followed by the window handle in hexadecimal; for example,
  // "READY 1f" gives handle 0x1f. Any other line, or none, leaves FWindow null.
  if (ReadLine(line) && line.rfind("READY ", 0) == 0)
    FWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(line.substr(6), nullptr, 16)));
}

ReceiverProcess::~ReceiverProcess() {
  if (FIn >= 0) ::close(FIn);  // end of input: the receiver quits
  if (FPid > 0 && !FReaped) {
    // Give it the chance to withdraw its window, then make sure it is gone.
    for (int i = 0; i < 200 && Running(); ++i) ::usleep(10000);
    // The loop waits up to about two seconds (200 × 10 ms). Running reaps a receiver that has
    // exited, so Kill runs only for one that is still alive.
    if (!FReaped) Kill();
  }
  if (FOut >= 0) ::close(FOut);
}

bool ReceiverProcess::ReadLine(String& line, int timeoutMs) {
  for (;;) {
    // Lines left over from an earlier read are served first, so one read that brought several
    // lines feeds several calls.
    auto end = FBuffered.find('\n');
    if (end != String::npos) {
      line = FBuffered.substr(0, end);
      FBuffered.erase(0, end + 1);
      return true;
    }
    pollfd p{FOut, POLLIN, 0};
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout or a poll error returns false and keeps any partial line buffered for the next
    // call.
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(FOut, chunk, sizeof chunk);
    // On end-of-file or a read error, an unterminated last line stays in FBuffered and is never
    // returned.
    if (n <= 0) return false;
    FBuffered.append(chunk, static_cast<std::size_t>(n));
  }
}

bool ReceiverProcess::NextMessage(ReceivedMessage& message) {
  String line;
  if (!ReadLine(line) || line.rfind("MSG ", 0) != 0) return false;
  std::istringstream fields(line.substr(4));
  String data;
  fields >> message.Msg >> message.WParam >> message.DwData >> message.CbData >> data;
  // Running out of input only ends the extraction. "MSG 74 0 99 0" has no data field, so data is
  // empty; it still passes the size check below with CbData 0 and yields empty Data.
  if (!fields && !fields.eof()) return false;
  message.NullData = data == "-";
  message.Data.clear();
  if (message.NullData) return true;
  // Each byte takes two hex digits, so "414243" has to come with CbData 3 and gives "ABC".
  if (data.size() != 2 * static_cast<std::size_t>(message.CbData)) return false;
  for (std::size_t i = 0; i < data.size(); i += 2)
    message.Data.push_back(static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16)));
  return true;
}

bool ReceiverProcess::Command(const String& command) {
  String text = command + "\n";
  if (::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  String line;
  // The acknowledgement is "OK " followed by the exact command. Any other line, such as a message
  // report that arrived first, is consumed and gives false.
  return ReadLine(line) && line == "OK " + command;
}

int ReceiverProcess::MessageCount() {
  const String text = "count\n";
  if (::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  String report, ack;
  // The call expects "COUNT n" and then "OK count". A mismatched first line is consumed, and the
  // second line is then not read.
  if (!ReadLine(report) || report.rfind("COUNT ", 0) != 0 || !ReadLine(ack) || ack != "OK count") return -1;
  return std::stoi(report.substr(6));
}

void ReceiverProcess::Kill(bool reap) {
  if (FPid <= 0 || FReaped) return;
  ::kill(FPid, SIGKILL);
  if (reap) {
    Reap();
    return;
  }
  // Waits until it has died (its sockets are closed) but leaves it a zombie,
  // whose process id still exists.
  siginfo_t info{};
  // WNOWAIT waits for the exit without collecting the child, so FReaped stays false and a later
  // Running or Reap still collects it; EINTR restarts the wait.
  while (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

bool ReceiverProcess::Running() {
  if (FPid <= 0 || FReaped) return false;
  int status;
  // waitpid returns 0 while the child runs. Once it returns the pid, the child is collected, and
  // FReaped stops any later wait on that id.
  pid_t r = ::waitpid(FPid, &status, WNOHANG);
  if (r == FPid) FReaped = true;
  return !FReaped;
}

void ReceiverProcess::Reap() {
  int status;
  // The call blocks until the child exits and retries on EINTR; FReaped is set even when waitpid
  // fails for another reason.
  while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
  FReaped = true;
}
