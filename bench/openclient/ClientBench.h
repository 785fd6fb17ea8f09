// What the client-library benchmarks share: a server in a temporary
// directory with the database `bench` holding the table `big` of
// BenchTable.h, a context and a connection logged in to it (with
// CS_BULK_LOGIN), and a runner of language batches.
//
// Relies on the client libraries and the embedded server's storage.
#pragma once

#include <string>

#include "BenchTable.h"
#include "LibBlk.h"

namespace bench {

// Throws when a call did not succeed.
void Check(CS_RETCODE rc, const char* what);

// Runs a batch to its end, reading and dropping its rows; false when a
// statement failed.
bool RunBatch(CS_COMMAND* cmd, const std::string& text);

struct ClientFixture {
  std::string Directory;
  std::string DatabaseFile;  // bench's SQLite file, for the peers
  CS_CONTEXT* Context = nullptr;
  CS_CONNECTION* Connection = nullptr;
  CS_COMMAND* Command = nullptr;

  ClientFixture();
  ~ClientFixture();
  ClientFixture(const ClientFixture&) = delete;
  ClientFixture& operator=(const ClientFixture&) = delete;
};

// The fixture of the process, made at its first use.
ClientFixture& SharedClient();

}  // namespace bench
