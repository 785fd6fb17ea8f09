// Internals of the server's storage shared by its source files: SQLite
// helpers, the state behind Server and Session, and the manager of a
// session's attached databases. Only storage and its tests include this.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "storage/Storage.h"

namespace server::storage::detail {

inline constexpr const char* MasterName = "master";
inline constexpr const char* MasterFile = "master.db";
inline constexpr const char* DatabasesTable = "srv_databases";
inline constexpr const char* LoginsTable = "srv_logins";
// Marks a master.db of this server ("OCSV") and the layout of its tables.
inline constexpr int ApplicationId = 0x4F435356;
inline constexpr int LayoutVersion = 1;
// How long administrative work on master waits for another process's lock.
inline constexpr int AdminBusyTimeoutMs = 10000;

String LowerCase(std::string_view text);

// Throws the StorageError for a failed SQLite call on `db`.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc, const String& context = {});

// Runs statements without rows; throws on failure.
void Exec(sqlite3* db, const char* sql);

// Who calls a connection: any thread at any time (SQLite serialises the
// calls), or one thread at a time, as a session's own lock ensures (SQLite
// then takes no mutex per call; sqlite3_interrupt may still come from any
// thread).
enum class Threads { Any, OneAtATime };

// Opens an existing database file read-write with extended result codes,
// in WAL mode with synchronous=FULL; throws on failure.
sqlite3* OpenDatabaseFile(const String& path, Threads threads = Threads::Any);

// Refuses (Untrusted) a database file that is a symbolic link, is not a
// regular file, belongs to another user or is open to other users: its
// logins and data would be another's to read or change. A missing file
// passes, for SQLite to report.
void CheckPrivateFile(const String& path);

// Closes a connection, whatever statements it still holds.
void CloseDatabaseFile(sqlite3* db);

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t value);
  // True while a row is ready; throws on failure.
  bool Step();
  String Text(int column) const;
  std::int64_t Int(int column) const;

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// Fault points that tests arm to show that a failed operation leaves
// nothing half done. Disarmed, a point costs one atomic load.
enum class FaultPoint { None, CreateServerBeforeRename, CreateDatabaseBeforeCommit };
// Armed with a signal, the point raises that signal in the calling thread
// instead of throwing, as a signal from outside would arrive there.
void ArmFault(FaultPoint point, int signal = 0);
// Throws StorageError (Io), or raises the armed signal, once if `point` is
// armed, then disarms it.
void PassFaultPoint(FaultPoint point);

}  // namespace server::storage::detail

namespace server::storage {

struct Server::Impl {
  String Directory;  // absolute
  sqlite3* Admin = nullptr;
  mutable std::mutex Mutex;  // guards Admin and InUse
  // Lower-case database name -> number of sessions that have it open.
  std::map<String, int> InUse;

  String FilePath(const String& fileName) const { return Directory + "/" + fileName; }
  // Looks the database up and counts one more user of it, atomically with
  // respect to DropDatabase.
  DatabaseInfo Acquire(const String& name);
  void Release(const String& name);
};

struct Session::Impl {
  struct Attached {
    String Name;  // as the catalogue spells it
    String Schema;
    std::uint64_t LastUse = 0;
  };

  std::shared_ptr<Server> Owner;
  sqlite3* Db = nullptr;
  String MainDatabase;     // lower-case name of the file opened as "main"
  String Current;          // the current database, as its catalogue spells it
  String CurrentKey;       // lower-case
  String MasterSchema;     // the schema master has on this connection, if any
  std::map<String, Attached> Databases;  // lower-case name -> schema (main included)
  std::uint64_t UseClock = 0;
  bool Attaching = false;  // lets the authorizer pass the session's own ATTACH/DETACH
  std::chrono::milliseconds Timeout = Session::NoTimeLimit;
  std::chrono::steady_clock::time_point WaitStart;
  std::function<void()> WhileWaiting;
  std::function<bool()> StopWaiting;
  std::function<void(const String&)> AttachHook;

  ~Impl();
  String SchemaOf(const String& name);
  void AttachDatabase(const String& key, const DatabaseInfo& info);
  void KeepServerSettings(const String& schema, const String& name);
  void MakeRoomForOneMore();
  bool TryDetach(const String& key);
};

}  // namespace server::storage
