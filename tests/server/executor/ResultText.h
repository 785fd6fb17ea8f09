// Fixtures and text forms shared by the executor's tests: a server in a
// fresh temporary directory with connections on it, and the text of a
// batch's whole result sequence, one result per line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "executor/Engine.h"

// A server created in a new private directory, removed with it.
class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // A new connection on `database`, its session's lock wait limited to
  // `busyMs` milliseconds.
  server::executor::Connection& Connect(const std::string& database = "master", int busyMs = 200);
  std::shared_ptr<server::storage::Server> Server() const { return FServer; }

 private:
  std::string FDirectory;
  std::shared_ptr<server::storage::Server> FServer;
  std::vector<std::unique_ptr<server::storage::Session>> FSessions;
  std::vector<std::unique_ptr<server::executor::Connection>> FConnections;
};

// One line per result:
//   ROW name:TYPE(len)? ...     the columns ('?' nullable, '+' identity)
//   | v | v |                   each row: numbers, 'text', 0xhex, ISO date-time, NULL
//   SUCCEED / FAIL / DONE n
//   STATUS n                    a procedure's return status
//   PARAMS @p:TYPE ...          its output parameters, then their row
//   MSG number severity line n [in proc]: text
std::string ResultText(server::executor::Batch& batch);
std::string ValueText(const server::executor::Value& v, int datatype);
