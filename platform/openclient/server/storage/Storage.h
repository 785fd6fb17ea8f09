// The embedded server's storage: data directories, databases, logins and the
// SQLite connection behind each client connection.
//
// A server is a data directory (mode 0700) holding one SQLite file per
// database, all in WAL mode. The file master.db is the database `master`; it
// lists the databases (name, dbid, file, creation date) and the logins
// (name, suid, salted password hash, default database). Passwords are kept
// only as hashes made by crypt_r with the library's preferred method; no
// password ever appears in an error text, a log or a trace.
//
// Each client connection gets a Session: its own sqlite3 connection, opened
// on the file of the database it starts in (schema "main"). The other
// databases are attached on demand under a schema name that SchemaOf()
// gives; when SQLite's limit on attached databases is reached, the database
// used least recently is detached again. `#` tables live in the schema
// "temp", which SQLite keeps per connection and drops at close.
//
// Every SQL text run on a session must name its tables with the schema
// SchemaOf() gives (or TempSchema): after `use` the current database is an
// attached schema, and an unqualified name would reach "main" first.
//
// Relies on the runtime's String and Exception and on SQLite 3.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "SysUtils.h"

struct sqlite3;

namespace server::storage {

enum class StorageErrorKind {
  Busy,              // another connection's lock outlasted the busy timeout
  NotFound,          // no such database, login or server
  AlreadyExists,     // duplicate database or login; a non-empty directory
  InvalidName,       // a database or login name breaks the naming rules
  InvalidPassword,   // an empty password, or one holding a zero byte
  InUse,             // the database is in use by a session
  NotPermitted,      // never allowed: dropping `master`, client SQL on the logins
  NotAServer,        // the directory holds no data directory of this server
  Untrusted,         // the directory or a database file is a link, another user's, or open to others
  TooManyDatabases,  // every attached database is in a transaction
  Io,                // the file system refused
  Sqlite,            // any other failure that SQLite reports
};

class StorageError : public Exception {
 public:
  StorageError(StorageErrorKind kind, String message, int sqliteCode = 0)
      : Exception(std::move(message)), FKind(kind), FSqliteCode(sqliteCode) {}
  StorageErrorKind Kind() const { return FKind; }
  // The extended SQLite result code behind the error, or 0.
  int SqliteCode() const { return FSqliteCode; }

 private:
  StorageErrorKind FKind;
  int FSqliteCode;
};

struct DatabaseInfo {
  String Name;
  int DbId = 0;
  String File;          // the file name inside the data directory
  String CreationDate;  // local time, "YYYY-MM-DD HH:MM:SS.SSS"
};

struct LoginInfo {
  String Name;
  int Suid = 0;
  String DefaultDatabase;
};

// The longest password a login takes, in bytes: what the system's password
// hashing takes (512 bytes with the zero that ends the key).
inline constexpr std::size_t MaxPasswordLength = 511;

// Database and login names: 1 to 30 characters, a letter or '_' first, then
// letters, digits and '_'. Database names match without regard to case,
// login names exactly.
bool IsValidName(std::string_view name);

// Removes what every Create under way in this process has made so far: for
// a signal handler that then ends the process, so that an interrupted
// creation leaves nothing behind. Async-signal-safe.
void RemoveUnfinishedCreations() noexcept;

// Test switch: the next Create in this process raises `signal` in its thread
// once its master database is written and before it is renamed into place,
// as a signal from outside would arrive mid-creation.
void InterruptNextCreate(int signal);

class Session;

class Server : public std::enable_shared_from_this<Server> {
 public:
  // Creates a server in `dataDirectory`, which must not exist or be an empty
  // directory; its parent must exist. The login `sa` (suid 1, default
  // database master) gets `saPassword`. Either the whole server appears or
  // nothing does.
  static void Create(const String& dataDirectory, std::string_view saPassword);

  // Opens a server; within one process every Open of the same directory
  // gives the same object while one is alive.
  static std::shared_ptr<Server> Open(const String& dataDirectory);

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The absolute path of the data directory.
  const String& DataDirectory() const;

  // Databases in dbid order; master has dbid 1, later ones count up and a
  // dbid is never given twice.
  std::vector<DatabaseInfo> Databases() const;
  std::optional<DatabaseInfo> FindDatabase(const String& name) const;
  DatabaseInfo CreateDatabase(const String& name);
  // Refused for master and for a database some session of this process
  // has open; logins whose default it was get master instead.
  void DropDatabase(const String& name);

  // Logins in suid order, without their hashes.
  std::vector<LoginInfo> Logins() const;
  LoginInfo AddLogin(const String& name, std::string_view password,
                     const String& defaultDatabase = "master");
  // The login when name and password match; an unknown name and a wrong
  // password fail alike and take the same time.
  std::optional<LoginInfo> CheckLogin(const String& name, std::string_view password) const;

  // A new session whose current database is `database`.
  std::unique_ptr<Session> OpenSession(const String& database);

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> FImpl;
  friend class Session;
};

// One client connection's view of the server. A session is used by one
// thread at a time.
class Session {
 public:
  static constexpr const char* TempSchema = "temp";
  // No limit on how long a statement waits for another connection's lock.
  static constexpr std::chrono::milliseconds NoTimeLimit = std::chrono::milliseconds::max();

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The SQLite connection. Do not replace its busy handler or authorizer:
  // the session's own keep timeouts and the master tables' protection.
  sqlite3* Handle() const;

  const String& CurrentDatabase() const;
  // Makes `database` current (attaching it if needed); NotFound if missing.
  void Use(const String& database);
  // The schema under which `database` is reachable on Handle(), attaching
  // it first when needed: "main" for the file the session was opened on.
  // NotFound if missing; TooManyDatabases when nothing can be detached.
  String SchemaOf(const String& database);
  // Detaches `database` unless it is current or the session's own file, so
  // that it can be dropped.
  void Detach(const String& database);

  // How long a statement waits for a lock held by another connection
  // before it fails with SQLITE_BUSY (StorageErrorKind::Busy through Check).
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds BusyTimeout() const;
  // Called again and again while a statement waits for a lock, so that the
  // waiting thread can serve other work; empty for none.
  void SetBusyWait(std::function<void()> whileWaiting);
  // Asked while a statement waits for a lock: true ends the wait at once
  // (the statement fails as after a time-out), so that a cancelled
  // statement does not wait out another connection's transaction. Empty for
  // none; set by the connection that runs statements on the session.
  void SetBusyStop(std::function<bool()> stopWaiting);
  // Called with a database's schema each time the session attaches its
  // file, so that the layer above can bring the file of an older server up
  // to date before it is read. Empty for none.
  void SetAttachHook(std::function<void(const String& schema)> hook);

  // Runs SQL statements that return no rows; throws StorageError.
  void Execute(const String& sql);
  // Throws the StorageError for a result code of Handle() unless it is
  // SQLITE_OK, SQLITE_ROW or SQLITE_DONE. Busy is SQLITE_BUSY in any form.
  void Check(int resultCode) const;

  struct Impl;

 private:
  explicit Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> FImpl;
  friend class Server;
};

// The kind of error a SQLite result code stands for.
StorageErrorKind KindOfSqliteResult(int resultCode);

}  // namespace server::storage
