// SQLite helpers for the storage: error translation, opening database files
// with the server's settings, prepared statements, and the fault points.
//
// Every database file is in WAL mode with synchronous=FULL: WAL lets readers
// go on while one connection writes, and FULL syncs the log at each commit,
// so a committed transaction survives a power cut and not only a crash of
// the process, which is what a client expects of a server's commit.
#include <signal.h>

#include <cassert>

#include "storage/StorageInt.h"

namespace server::storage {

StorageErrorKind KindOfSqliteResult(int resultCode) {
  switch (resultCode & 0xFF) {
    case SQLITE_BUSY:
      return StorageErrorKind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return StorageErrorKind::Io;
    case SQLITE_AUTH:
      return StorageErrorKind::NotPermitted;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return StorageErrorKind::NotAServer;
    default:
      return StorageErrorKind::Sqlite;
  }
}

}  // namespace server::storage

namespace server::storage::detail {

String LowerCase(std::string_view text) {
  String lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

void ThrowSqlite(sqlite3* db, int rc, const String& context) {
  String message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (!context.empty()) message = context + ": " + message;
  throw StorageError(KindOfSqliteResult(rc), message, db != nullptr ? sqlite3_extended_errcode(db) : rc);
}

void Exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
}

sqlite3* OpenDatabaseFile(const String& path, Threads threads) {
  sqlite3* db = nullptr;
  // A connection one thread uses at a time needs no mutex of SQLite's own:
  // without it, each row read costs a dozen fewer lock and unlock pairs.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE |
                    (threads == Threads::OneAtATime ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const String message = String("Cannot open database file '") + path + "': " +
                           (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw StorageError(KindOfSqliteResult(rc), message, rc);
  }
  try {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Another connection may hold the file's lock for a moment while this one
    // opens it: wait for it rather than fail. A session installs its own busy
    // handler afterwards. The mode is read before it is set, so that opening
    // a file already in WAL mode (every file but a new one) takes no write lock.
    sqlite3_busy_timeout(db, AdminBusyTimeoutMs);
    bool inWal;
    {
      Statement current(db, "PRAGMA journal_mode");
      inWal = current.Step() && LowerCase(current.Text(0)) == "wal";
    }  // finished before the mode may change
    if (!inWal) {
      Statement mode(db, "PRAGMA journal_mode=WAL");
      if (!mode.Step() || LowerCase(mode.Text(0)) != "wal")
        throw StorageError(StorageErrorKind::Io, "Database file '" + path + "' cannot use write-ahead logging.");
    }
    Exec(db, "PRAGMA synchronous=FULL");
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  return db;
}

void CloseDatabaseFile(sqlite3* db) { sqlite3_close_v2(db); }

Statement::Statement(sqlite3* db, const char* sql) : FDb(db) {
  const int rc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
}

Statement::~Statement() { sqlite3_finalize(FStmt); }

Statement& Statement::Bind(int index, std::string_view text) {
  const int rc = sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) ThrowSqlite(FDb, rc);
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(FStmt, index, value);
  if (rc != SQLITE_OK) ThrowSqlite(FDb, rc);
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ThrowSqlite(FDb, rc);
}

String Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
  return text != nullptr ? String(text, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, column))) : String();
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(FStmt, column); }

namespace {
std::atomic<FaultPoint> ArmedFault{FaultPoint::None};
std::atomic<int> ArmedSignal{0};
}

void ArmFault(FaultPoint point, int signal) {
  ArmedSignal.store(signal);
  ArmedFault.store(point);
}

void PassFaultPoint(FaultPoint point) {
  assert(point != FaultPoint::None);
  FaultPoint expected = point;
  if (!ArmedFault.compare_exchange_strong(expected, FaultPoint::None)) return;
  if (const int signal = ArmedSignal.exchange(0); signal != 0) {
    ::raise(signal);
    return;
  }
  throw StorageError(StorageErrorKind::Io, "Injected fault.");
}

}  // namespace server::storage::detail
