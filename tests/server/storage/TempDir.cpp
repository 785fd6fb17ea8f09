// The storage tests' temporary directory and their SQLite helpers.
#include "TempDir.h"

#include <stdexcept>

TempDir::TempDir() : FDir("storage-test") {
  if (Path().empty()) throw std::runtime_error("mkdtemp failed");
}

// ---------------------------------------------------------------------------
// SQLite helpers of StorageFixture.h

#include "StorageFixture.h"

std::string QueryText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return std::string("<error: ") + sqlite3_errmsg(db) + ">";
  std::string result = "<no row>";
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    result = text ? text : "<null>";
  } else if (rc != SQLITE_DONE) {
    result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
  }
  sqlite3_finalize(stmt);
  return result;
}

int StepOnce(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (prepared != SQLITE_OK) return prepared;
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc;
}
