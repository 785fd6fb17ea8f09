// Support of the tools' tests: a command run as a process with its standard
// streams in files, and a look into a server's database through its engine.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tooltest {

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& text);

struct Outcome {
  int Exit = -1;   // the exit status, or 128 plus the signal that ended it
  int Signal = 0;  // the signal that ended it, 0 when it exited
  bool TimedOut = false;  // killed at the request's time limit
  std::string Out;
  std::string Err;
};

struct ProcessRequest {
  std::string Program;
  std::vector<std::string> Args;
  // The whole environment, "NAME=value" each; empty: this process's own.
  std::vector<std::string> Environment;
  std::string Input;    // standard input, unless InputFd is set
  int InputFd = -1;
  std::string Scratch;  // a directory for the streams' files
  // Killed (SIGKILL) when it runs longer; zero: no limit.
  std::chrono::milliseconds TimeLimit{0};
};

// Starts the program, waits for it to end and gives what it wrote.
Outcome RunProcess(const ProcessRequest& request);

// For a password typed at a pseudo-terminal: waits (up to 20 s) until the
// program has turned echo off on `terminal`, since what is typed before that
// is flushed. False when echo stayed on or the terminal could not be read.
bool WaitForEchoOff(int terminal);
// What the program wrote to the pseudo-terminal's `master` side so far.
std::string ReadTerminal(int master);

// The rows of the first row result of `sql` run as sa on `database` of the
// server in `dataDirectory`, each value as text (NULL as "NULL"). A message
// of severity above 10 fails the calling test and gives no rows, unless
// `errors` is given: then its number goes there and the rows still come.
std::vector<std::vector<std::string>> QueryRows(const std::string& dataDirectory, const std::string& database,
                                                const std::string& sql, std::vector<int>* errors = nullptr);
// The one value of a one-row, one-column result, or "" (the test failed).
std::string QueryValue(const std::string& dataDirectory, const std::string& database, const std::string& sql);

}  // namespace tooltest
