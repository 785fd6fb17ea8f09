// ShellExecute's "open": builds the opener's argument vector and starts it
// with posix_spawnp, so no command interpreter ever parses the address. The
// child is reaped by a detached thread, leaving no zombie behind and the
// process's signal handling untouched.
#include "ShellApi.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex& SeamLock() {
  static auto* lock = new std::mutex;  // never destroyed: calls may come late in the exit
  return *lock;
}
TShellSeam& Seam() {
  static auto* seam = new TShellSeam;
  return *seam;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); }

bool Spawn(const TShellCommand& command) {
  std::vector<char*> argv;
  for (const auto& a : command.Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = command.Directory.empty() ||
               posix_spawn_file_actions_addchdir_np(&actions, command.Directory.c_str()) == 0;
  pid_t child = 0;
  bool started = ready && posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return false;
  std::thread([child] {
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

void SetShellSeam(TShellSeam seam) {
  std::lock_guard<std::mutex> lock(SeamLock());
  Seam() = std::move(seam);
}

HINSTANCE ShellExecuteA(HWND, const char* lpOperation, const char* lpFile, const char*, const char* lpDirectory,
                        int) {
  if (lpOperation && *lpOperation && std::strcmp(lpOperation, "open") != 0) return Result(SE_ERR_NOASSOC);
  // The opener reads a leading '-' as an option of its own.
  if (!lpFile || !*lpFile || lpFile[0] == '-') return Result(SE_ERR_FNF);
  TShellCommand command;
  command.Arguments = {"xdg-open", lpFile};
  if (lpDirectory) command.Directory = lpDirectory;
  TShellSeam seam;
  {
    std::lock_guard<std::mutex> lock(SeamLock());
    seam = Seam();
  }
  bool started = seam ? seam(command) : Spawn(command);
  return Result(started ? 42 : SE_ERR_OOM);
}
