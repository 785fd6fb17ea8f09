// A fixture with a freshly created server in a temporary directory, and
// small helpers to read single values through a SQLite connection.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "storage/Storage.h"

inline constexpr const char* SaPassword = "Zq8-unmistakable-sa-pw";

class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DataDir = Temp / "server";
    server::storage::Server::Create(DataDir, SaPassword);
    Srv = server::storage::Server::Open(DataDir);
  }

  TempDir Temp;
  std::string DataDir;
  std::shared_ptr<server::storage::Server> Srv;
};

// The first column of the first row, or "<error: ...>" / "<no row>".
std::string QueryText(sqlite3* db, const std::string& sql);

// Runs a statement and returns the SQLite result code of its first step
// (or of its preparation when that fails).
int StepOnce(sqlite3* db, const std::string& sql);

// Expects `action` to throw StorageError of `kind`; returns its message.
template <typename F>
std::string ExpectStorageError(server::storage::StorageErrorKind kind, F&& action) {
  try {
    action();
  } catch (const server::storage::StorageError& e) {
    EXPECT_EQ(static_cast<int>(e.Kind()), static_cast<int>(kind)) << e.Message();
    return e.Message();
  }
  ADD_FAILURE() << "no StorageError was thrown";
  return {};
}
