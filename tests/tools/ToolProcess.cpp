// Processes and engine look-ups for the tools' tests.
#include "ToolProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalog/Types.h"
#include "executor/Engine.h"
#include "storage/Storage.h"

// environ is passed to the child when the request gives no environment of its own.
extern char** environ;

namespace tooltest {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

Outcome RunProcess(const ProcessRequest& request) {
  const std::string in = request.Scratch + "/stdin";
  const std::string out = request.Scratch + "/stdout";
  const std::string err = request.Scratch + "/stderr";
  // The child's standard streams are files in Scratch. The output files are read back once it has
  // ended.
  WriteAll(in, request.Input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // If an input descriptor is given, such as a terminal, it becomes the child's standard input in
  // place of the Input text.
  if (request.InputFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, request.InputFd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv[0] is the program path. posix_spawn takes non-const pointers, and the strings live on
  // until the call returns.
  std::vector<char*> argv{const_cast<char*>(request.Program.c_str())};
  for (const auto& a : request.Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : request.Environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  const int started = posix_spawn(&pid, request.Program.c_str(), &actions, nullptr, argv.data(),
                                  request.Environment.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno, so any nonzero value means the
  // child never started.
  if (started != 0) {
    ADD_FAILURE() << "cannot start " << request.Program;
    return outcome;
  }
  int status = 0;
  // With a time limit, polls every 5 ms. Once the deadline passes, the child is killed with
  // SIGKILL and reaped. With a limit of zero or less, waits for as long as the child runs.
  if (request.TimeLimit.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + request.TimeLimit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        outcome.TimedOut = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    ::waitpid(pid, &status, 0);
  }
  if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
  // A child ended by a signal reports 128 plus the signal number, as a shell does; SIGKILL, signal
  // 9, gives 137.
  outcome.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + outcome.Signal;
  outcome.Out = ReadAll(out);
  outcome.Err = ReadAll(err);
  return outcome;
}

namespace {

std::string Text(const server::executor::Value& v) {
  using Kind = server::executor::Value::Kind;
  switch (v.kind) {
    case Kind::Null: return "NULL";
    case Kind::Int: return std::to_string(v.i);
    case Kind::Money: return server::catalog::MoneyText(v.i, 4);
    // std::to_string prints six decimals, so 1.5 becomes "1.500000".
    case Kind::Float: return std::to_string(v.f);
    case Kind::DateTime: return server::catalog::DateTimeToStored(v.days, v.ticks);
    // Every other kind is returned as its string member.
    default: return v.s;
  }
}

}  // namespace

std::vector<std::vector<std::string>> QueryRows(const std::string& dataDirectory, const std::string& database,
                                                const std::string& sql, std::vector<int>* errors) {
  using server::executor::Result;
  // Each call opens its own server and session on the data directory, so no state is shared
  // between calls.
  auto server = server::storage::Server::Open(dataDirectory);
  auto session = server->OpenSession(database);
  std::vector<std::vector<std::string>> rows;
  bool seenRows = false, failed = false;
  {
    server::executor::Connection connection(server, *session, "sa");
    auto batch = connection.Execute(sql);
    for (Result r; (r = batch->Next()) != Result::End;) {
      // Messages of severity above 10 are errors. If an errors list is given, they are only
      // collected; otherwise each one fails the test, and no rows are returned.
      if (r == Result::Message && batch->Message().severity > 10) {
        if (errors != nullptr) {
          errors->push_back(batch->Message().number);
        } else {
          ADD_FAILURE() << sql << ": " << batch->Message().text;
          failed = true;
        }
      }
      // Only the first result that yields rows is fetched. Row results after it are skipped.
      if (r != Result::Row || seenRows) continue;
      seenRows = true;
      while (batch->Fetch()) {
        rows.emplace_back();
        for (const auto& v : batch->Row()) rows.back().push_back(Text(v));
      }
    }
  }
  if (failed) rows.clear();
  return rows;
}

std::string QueryValue(const std::string& dataDirectory, const std::string& database, const std::string& sql) {
  const auto rows = QueryRows(dataDirectory, database, sql);
  // Exactly one row with one column is required; anything else fails the test and gives "".
  if (rows.size() != 1 || rows[0].size() != 1) {
    ADD_FAILURE() << sql << ": not one value";
    return "";
  }
  return rows[0][0];
}

bool WaitForEchoOff(int terminal) {
  termios state{};
  // Polls up to 200000 times at 100 µs, about 20 s, for the terminal's ECHO flag to be cleared. It
  // returns false if the wait runs out or tcgetattr fails.
  for (int polls = 0; polls < 200000; ++polls) {
    if (::tcgetattr(terminal, &state) != 0) return false;
    if ((state.c_lflag & ECHO) == 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

std::string ReadTerminal(int master) {
  std::string written;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[256];
  // With the descriptor non-blocking, the loop stops at the first read that returns nothing or
  // fails, so it collects only what has already been written.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(n));
  return written;
}

}  // namespace tooltest
